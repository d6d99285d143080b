// IEEE 488.2 status of one client: the standard event status register (ESR) with its enable
// mask (ESE), and the service request enable mask (SRE) over the status byte (STB).
#pragma once

class scpiStatus
{
public:
    // ESR bits.
    enum Event {
        OperationComplete = 0x01,
        QueryError = 0x04,
        DeviceError = 0x08,
        ExecutionErr = 0x10,
        CommandErr = 0x20,
        PowerOn = 0x80,
    };
    // STB bits.
    enum Summary {
        ErrorAvailable = 0x04,
        EventSummary = 0x20,
        MasterSummary = 0x40,
    };

    int esr = PowerOn;
    int ese = 0;
    int sre = 0;

    // The ESR bit an error code sets (0 for none).
    static int eventOf(int errorCode);
    // Reads and clears the ESR.
    int takeEsr();
    // The status byte, given whether the error queue holds entries.
    int stb(bool errorsQueued) const;
};
