/*
 * Gives the program ordinary functions for VISA, the card driver and the carrier's common library.
 * Each wrapper asks bound() for the entry point of the same name, then forwards its arguments
 * unchanged and returns the library's status, or returns VI_ERROR_LIBRARY_NFOUND when there is no
 * entry point. The wrappers keep no state and check no arguments, so the order of calls, such as
 * opening a session before using it, is up to the caller.
 */
#include "hx_api.h"

#include "hx_binding.h"

namespace {
// Turns the address found for name into a function pointer of type F, null when it was not
// resolved. Nothing ties F to name: a wrapper that pairs one function's type with another's name
// still compiles, and then calls with the wrong arguments. Keep the type, the text and the
// wrapper's own name in step when adding one.
template <typename F> F bound(hx_binding::Library lib, const char *name)
{
    return reinterpret_cast<F>(hx_binding::resolve(lib, name));
}
} // namespace

// First VISA call of a program: the session it writes is the rm that viFindRsrc and viOpen take.
ViStatus viOpenDefaultRM(ViSession *rm)
{
    auto fn = bound<viOpenDefaultRM_t>(hx_binding::Visa, "viOpenDefaultRM");
    return fn ? fn(rm) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc)
{
    auto fn = bound<viFindRsrc_t>(hx_binding::Visa, "viFindRsrc");
    return fn ? fn(rm, expr, list, count, desc) : VI_ERROR_LIBRARY_NFOUND;
}

// viFindRsrc already delivers the first match, so a count of 3 calls for two calls of this.
ViStatus viFindNext(ViFindList list, char *desc)
{
    auto fn = bound<viFindNext_t>(hx_binding::Visa, "viFindNext");
    return fn ? fn(list, desc) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus viOpen(ViSession rm, const char *name, ViAccessMode mode, ViUInt32 timeout, ViSession *vi)
{
    auto fn = bound<viOpen_t>(hx_binding::Visa, "viOpen");
    // VISA can return this same code itself when a library it needs is absent, so the code alone
    // does not tell which of the two failed.
    return fn ? fn(rm, name, mode, timeout, vi) : VI_ERROR_LIBRARY_NFOUND;
}

// Takes a ViObject rather than a ViSession because VISA closes find lists through it as well as
// sessions.
ViStatus viClose(ViObject obj)
{
    auto fn = bound<viClose_t>(hx_binding::Visa, "viClose");
    return fn ? fn(obj) : VI_ERROR_LIBRARY_NFOUND;
}

// The attribute decides how many bytes are written through value, and the void pointer hides a
// mismatch from the compiler: the variable must have the type VISA gives for that attribute.
ViStatus viGetAttribute(ViObject obj, ViAttr attr, void *value)
{
    auto fn = bound<viGetAttribute_t>(hx_binding::Visa, "viGetAttribute");
    return fn ? fn(obj, attr, value) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_init(const char *resource, ViUInt16 card, ViUInt16 flagA, ViUInt16 flagB, ViSession *vi)
{
    auto fn = bound<hx6620_init_t>(hx_binding::Driver, "hx6620_init");
    return fn ? fn(resource, card, flagA, flagB, vi) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_close(ViSession vi)
{
    auto fn = bound<hx6620_close_t>(hx_binding::Driver, "hx6620_close");
    return fn ? fn(vi) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_reset(ViSession vi)
{
    auto fn = bound<hx6620_reset_t>(hx_binding::Driver, "hx6620_reset");
    return fn ? fn(vi) : VI_ERROR_LIBRARY_NFOUND;
}

// With the driver unresolved the buffer stays as it was, so a caller that prints it after any
// status should set it to an empty text first.
ViStatus hx6620_error_message(ViSession vi, ViStatus status, char *buffer)
{
    auto fn = bound<hx6620_error_message_t>(hx_binding::Driver, "hx6620_error_message");
    return fn ? fn(vi, status, buffer) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_revision_query(ViSession vi, char *driverRev, char *instrRev)
{
    auto fn = bound<hx6620_revision_query_t>(hx_binding::Driver, "hx6620_revision_query");
    return fn ? fn(vi, driverRev, instrRev) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_getGainSet(ViSession vi, ViUInt16 *gains)
{
    auto fn = bound<hx6620_getGainSet_t>(hx_binding::Driver, "hx6620_getGainSet");
    return fn ? fn(vi, gains) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_calibrate(ViSession vi)
{
    auto fn = bound<hx6620_calibrate_t>(hx_binding::Driver, "hx6620_calibrate");
    return fn ? fn(vi) : VI_ERROR_LIBRARY_NFOUND;
}

// All five results stay untouched when the driver is unresolved; check the status before using
// them.
ViStatus hx6620_getChanConfig(ViSession vi, ViUInt16 chan, ViInt16 *source, ViInt16 *coupling, ViUInt16 *gain, ViReal64 *offset, ViInt16 *termination)
{
    auto fn = bound<hx6620_getChanConfig_t>(hx_binding::Driver, "hx6620_getChanConfig");
    return fn ? fn(vi, chan, source, coupling, gain, offset, termination) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_setChanConfig(ViSession vi, ViUInt16 chan, ViInt32 source, ViUInt16 coupling, ViUInt16 gain, ViReal64 offset, ViUInt16 termination)
{
    auto fn = bound<hx6620_setChanConfig_t>(hx_binding::Driver, "hx6620_setChanConfig");
    return fn ? fn(vi, chan, source, coupling, gain, offset, termination) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_getFEconf(ViSession vi, ViInt16 *clkTerm, ViReal64 *clkOffset, ViInt16 *synchTerm, ViReal64 *synchOffset)
{
    auto fn = bound<hx6620_getFEconf_t>(hx_binding::Driver, "hx6620_getFEconf");
    return fn ? fn(vi, clkTerm, clkOffset, synchTerm, synchOffset) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_setFEconf(ViSession vi, ViUInt16 clkTerm, ViReal64 clkOffset, ViUInt16 synchTerm, ViReal64 synchOffset)
{
    auto fn = bound<hx6620_setFEconf_t>(hx_binding::Driver, "hx6620_setFEconf");
    return fn ? fn(vi, clkTerm, clkOffset, synchTerm, synchOffset) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_setChanPattern(ViSession vi, ViUInt16 pattern)
{
    auto fn = bound<hx6620_setChanPattern_t>(hx_binding::Driver, "hx6620_setChanPattern");
    return fn ? fn(vi, pattern) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_setNScans(ViSession vi, ViInt32 scans)
{
    auto fn = bound<hx6620_setNScans_t>(hx_binding::Driver, "hx6620_setNScans");
    return fn ? fn(vi, scans) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_setITRI(ViSession vi, ViUInt16 source)
{
    auto fn = bound<hx6620_setITRI_t>(hx_binding::Driver, "hx6620_setITRI");
    return fn ? fn(vi, source) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_setSynchSrc(ViSession vi, ViInt32 source)
{
    auto fn = bound<hx6620_setSynchSrc_t>(hx_binding::Driver, "hx6620_setSynchSrc");
    return fn ? fn(vi, source) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_setClockSrc(ViSession vi, ViInt32 source)
{
    auto fn = bound<hx6620_setClockSrc_t>(hx_binding::Driver, "hx6620_setClockSrc");
    return fn ? fn(vi, source) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_setDAQmode(ViSession vi, ViInt32 mode, ViUInt16 a, ViUInt16 b)
{
    auto fn = bound<hx6620_setDAQmode_t>(hx_binding::Driver, "hx6620_setDAQmode");
    return fn ? fn(vi, mode, a, b) : VI_ERROR_LIBRARY_NFOUND;
}

// The argument is the exponent N, not the divisor: 3 divides the base frequency by 8, so 625000 Hz
// becomes 78125 Hz.
ViStatus hx6620_setDecimFactor(ViSession vi, ViInt32 exponent)
{
    auto fn = bound<hx6620_setDecimFactor_t>(hx_binding::Driver, "hx6620_setDecimFactor");
    return fn ? fn(vi, exponent) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_startDAQ(ViSession vi)
{
    auto fn = bound<hx6620_startDAQ_t>(hx_binding::Driver, "hx6620_startDAQ");
    return fn ? fn(vi) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_stopDAQ(ViSession vi)
{
    auto fn = bound<hx6620_stopDAQ_t>(hx_binding::Driver, "hx6620_stopDAQ");
    return fn ? fn(vi) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6620_pulseITRI(ViSession vi, ViUInt16 line)
{
    auto fn = bound<hx6620_pulseITRI_t>(hx_binding::Driver, "hx6620_pulseITRI");
    return fn ? fn(vi, line) : VI_ERROR_LIBRARY_NFOUND;
}

// A polling loop has to look at the returned status as well as the state, since an unresolved
// driver leaves the state at its old value and the loop would never see it change.
ViStatus hx6620_checkAcquisition(ViSession vi, ViInt16 *state, ViInt32 *error, ViInt32 *scans)
{
    auto fn = bound<hx6620_checkAcquisition_t>(hx_binding::Driver, "hx6620_checkAcquisition");
    return fn ? fn(vi, state, error, scans) : VI_ERROR_LIBRARY_NFOUND;
}

// On an unresolved driver scans keeps the value it had, so a count left from an earlier read could
// pass for a new record if the status were ignored.
ViStatus hx6620_readAcquisition(ViSession vi, ViInt32 flush, ViInt32 a, ViInt32 b, void *reserved, ViInt32 *scans, ViReal64 *buffer)
{
    auto fn = bound<hx6620_readAcquisition_t>(hx_binding::Driver, "hx6620_readAcquisition");
    return fn ? fn(vi, flush, a, b, reserved, scans, buffer) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6500_getRevision(char *buffer)
{
    auto fn = bound<hx6500_getRevision_t>(hx_binding::Common, "hx6500_getRevision");
    return fn ? fn(buffer) : VI_ERROR_LIBRARY_NFOUND;
}

// Fills in the caller's head, which hx6500_closeEnv takes back later; the head therefore has to
// outlive the environment.
ViStatus hx6500_openEnv(ViSession vi, hx6500_head *head)
{
    auto fn = bound<hx6500_openEnv_t>(hx_binding::Common, "hx6500_openEnv");
    return fn ? fn(vi, head) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6500_closeEnv(hx6500_head *head)
{
    auto fn = bound<hx6500_closeEnv_t>(hx_binding::Common, "hx6500_closeEnv");
    return fn ? fn(head) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus hx6500_errorMessage(ViStatus status, char *buffer)
{
    auto fn = bound<hx6500_errorMessage_t>(hx_binding::Common, "hx6500_errorMessage");
    return fn ? fn(status, buffer) : VI_ERROR_LIBRARY_NFOUND;
}

// Without the common library this returns at once instead of waiting, so a loop paced by it would
// spin unless it checks the status.
ViStatus hx6500_delay(ViReal64 ms)
{
    auto fn = bound<hx6500_delay_t>(hx_binding::Common, "hx6500_delay");
    return fn ? fn(ms) : VI_ERROR_LIBRARY_NFOUND;
}
