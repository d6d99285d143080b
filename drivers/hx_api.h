// Calls into the outside libraries, resolved at run time through hx_binding.
// A library or function that cannot be resolved gives VI_ERROR_LIBRARY_NFOUND and writes nothing.
#pragma once

#include "hx6500_types.h"
#include "hx6620_types.h"
#include "visa_types.h"

// VISA
ViStatus viOpenDefaultRM(ViSession *rm);
// desc receives the first match; VISA expects room for 256 characters there, and the same for
// viFindNext.
ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc);
ViStatus viFindNext(ViFindList list, char *desc);
// Close the session with viClose; one from hx6620_init goes to hx6620_close instead.
ViStatus viOpen(ViSession rm, const char *name, ViAccessMode mode, ViUInt32 timeout, ViSession *vi);
ViStatus viClose(ViObject obj);
ViStatus viGetAttribute(ViObject obj, ViAttr attr, void *value);

// card driver hx6620_64
ViStatus hx6620_init(const char *resource, ViUInt16 card, ViUInt16 flagA, ViUInt16 flagB, ViSession *vi);
ViStatus hx6620_close(ViSession vi);
ViStatus hx6620_reset(ViSession vi);
// No length is passed, so the buffer needs hx6620_ERROR_MESSAGE_LEN characters.
ViStatus hx6620_error_message(ViSession vi, ViStatus status, char *buffer);
// Two separate buffers, each of hx6620_REVISION_LEN characters.
ViStatus hx6620_revision_query(ViSession vi, char *driverRev, char *instrRev);
ViStatus hx6620_getGainSet(ViSession vi, ViUInt16 *gains);
ViStatus hx6620_calibrate(ViSession vi);
ViStatus hx6620_getChanConfig(ViSession vi, ViUInt16 chan, ViInt16 *source, ViInt16 *coupling, ViUInt16 *gain, ViReal64 *offset, ViInt16 *termination);
ViStatus hx6620_setChanConfig(ViSession vi, ViUInt16 chan, ViInt32 source, ViUInt16 coupling, ViUInt16 gain, ViReal64 offset, ViUInt16 termination);
ViStatus hx6620_getFEconf(ViSession vi, ViInt16 *clkTerm, ViReal64 *clkOffset, ViInt16 *synchTerm, ViReal64 *synchOffset);
ViStatus hx6620_setFEconf(ViSession vi, ViUInt16 clkTerm, ViReal64 clkOffset, ViUInt16 synchTerm, ViReal64 synchOffset);
ViStatus hx6620_setChanPattern(ViSession vi, ViUInt16 pattern);
// The acquisition settings accept at most 65534 scans (maxScanSetting), slightly fewer than the
// 65536 a record can hold.
ViStatus hx6620_setNScans(ViSession vi, ViInt32 scans);
ViStatus hx6620_setITRI(ViSession vi, ViUInt16 source);
ViStatus hx6620_setSynchSrc(ViSession vi, ViInt32 source);
ViStatus hx6620_setClockSrc(ViSession vi, ViInt32 source);
ViStatus hx6620_setDAQmode(ViSession vi, ViInt32 mode, ViUInt16 a, ViUInt16 b);
ViStatus hx6620_setDecimFactor(ViSession vi, ViInt32 exponent);
ViStatus hx6620_startDAQ(ViSession vi);
ViStatus hx6620_stopDAQ(ViSession vi);
ViStatus hx6620_pulseITRI(ViSession vi, ViUInt16 line);
ViStatus hx6620_checkAcquisition(ViSession vi, ViInt16 *state, ViInt32 *error, ViInt32 *scans);
// The buffer's capacity is not passed, so it must be sized beforehand for the largest read, up to
// 65536 scans per channel.
ViStatus hx6620_readAcquisition(ViSession vi, ViInt32 flush, ViInt32 a, ViInt32 b, void *reserved, ViInt32 *scans, ViReal64 *buffer);

// common library hx6500_64
ViStatus hx6500_getRevision(char *buffer);
// Set rm and the zero fields of the head before the call; libEnv is written by the library.
ViStatus hx6500_openEnv(ViSession vi, hx6500_head *head);
ViStatus hx6500_closeEnv(hx6500_head *head);
// The buffer needs hx6500_ERROR_MESSAGE_LEN characters. No session is needed, unlike
// hx6620_error_message.
ViStatus hx6500_errorMessage(ViStatus status, char *buffer);
ViStatus hx6500_delay(ViReal64 ms);
