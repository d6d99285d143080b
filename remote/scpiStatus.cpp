/*
 * Maps error codes to event bits and derives the status byte from the registers and the error
 * queue's state; takeEsr() clears what it reads, stb() changes nothing.
 */
#include "scpiStatus.h"

int scpiStatus::eventOf(int errorCode)
{
    // By hundreds: -113 gives 0x20, -222 gives 0x10, -350 gives 0x08, -410 gives 0x04.
    if (errorCode <= -100 && errorCode > -200)
        return CommandErr;
    if (errorCode <= -200 && errorCode > -300)
        return ExecutionErr;
    if (errorCode <= -300 && errorCode > -400)
        return DeviceError;
    if (errorCode <= -400 && errorCode > -500)
        return QueryError;
    return 0;
}

int scpiStatus::takeEsr()
{
    const int v = esr;
    esr = 0;
    return v;
}

int scpiStatus::stb(bool errorsQueued) const
{
    int v = errorsQueued ? ErrorAvailable : 0;
    if (esr & ese)
        v |= EventSummary;
    // Bit 0x40 in sre is masked out, so the summary cannot enable itself. With an error queued and
    // sre 0x04 the result is 0x44.
    if (v & sre & ~MasterSummary)
        v |= MasterSummary;
    return v;
}
