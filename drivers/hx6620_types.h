// Card driver hx6620_64: constants and function shapes.
#pragma once

#include "hx6500_types.h"
#include "visa_types.h"

#define hx6620_FLUSH_EMPTY 3
#define hx6620_ERROR_MESSAGE_LEN 1024
#define hx6620_REVISION_LEN 256
// Same value as hx6620_cardFacts::gainCount; hx6620_getGainSet takes no count, so this is the
// array size to provide.
#define hx6620_GAIN_COUNT 8
#define hx6620_CHANNELS 4

// Acquisition states reported by hx6620_checkAcquisition.
enum hx6620_state { hx6620_IDLE = 0, hx6620_ARMED, hx6620_SYNCH, hx6620_READY, hx6620_RUNNING, hx6620_STOPPED };

extern "C" {
// These shapes are what hx_api.cpp casts the resolved addresses to. The compiler cannot compare
// them with the library, so a wrong width or order of arguments here shows only at run time.
typedef ViStatus (*hx6620_init_t)(const char *resource, ViUInt16 card, ViUInt16 flagA, ViUInt16 flagB,
                                  ViSession *vi);
typedef ViStatus (*hx6620_close_t)(ViSession vi);
typedef ViStatus (*hx6620_reset_t)(ViSession vi);
typedef ViStatus (*hx6620_error_message_t)(ViSession vi, ViStatus status, char *buffer);
typedef ViStatus (*hx6620_revision_query_t)(ViSession vi, char *driverRev, char *instrRev);
typedef ViStatus (*hx6620_getGainSet_t)(ViSession vi, ViUInt16 *gains);
typedef ViStatus (*hx6620_calibrate_t)(ViSession vi);
typedef ViStatus (*hx6620_getChanConfig_t)(ViSession vi, ViUInt16 chan, ViInt16 *source, ViInt16 *coupling,
                                           ViUInt16 *gain, ViReal64 *offset, ViInt16 *termination);
// The widths differ from hx6620_getChanConfig: source is read as 16 bits but set as 32, and
// coupling and termination are read signed but set unsigned.
typedef ViStatus (*hx6620_setChanConfig_t)(ViSession vi, ViUInt16 chan, ViInt32 source, ViUInt16 coupling,
                                           ViUInt16 gain, ViReal64 offset, ViUInt16 termination);
typedef ViStatus (*hx6620_getFEconf_t)(ViSession vi, ViInt16 *clkTerm, ViReal64 *clkOffset, ViInt16 *synchTerm,
                                       ViReal64 *synchOffset);
typedef ViStatus (*hx6620_setFEconf_t)(ViSession vi, ViUInt16 clkTerm, ViReal64 clkOffset, ViUInt16 synchTerm,
                                       ViReal64 synchOffset);
// Bit i stands for channel i+1, so pattern 5 (binary 101) selects channels 1 and 3.
typedef ViStatus (*hx6620_setChanPattern_t)(ViSession vi, ViUInt16 pattern);
typedef ViStatus (*hx6620_setNScans_t)(ViSession vi, ViInt32 scans);
typedef ViStatus (*hx6620_setITRI_t)(ViSession vi, ViUInt16 source);
typedef ViStatus (*hx6620_setSynchSrc_t)(ViSession vi, ViInt32 source);
typedef ViStatus (*hx6620_setClockSrc_t)(ViSession vi, ViInt32 source);
typedef ViStatus (*hx6620_setDAQmode_t)(ViSession vi, ViInt32 mode, ViUInt16 a, ViUInt16 b);
typedef ViStatus (*hx6620_setDecimFactor_t)(ViSession vi, ViInt32 exponent);
typedef ViStatus (*hx6620_startDAQ_t)(ViSession vi);
typedef ViStatus (*hx6620_stopDAQ_t)(ViSession vi);
typedef ViStatus (*hx6620_pulseITRI_t)(ViSession vi, ViUInt16 line);
// The acquisition's error comes through a pointer, apart from the status of the call itself.
typedef ViStatus (*hx6620_checkAcquisition_t)(ViSession vi, ViInt16 *state, ViInt32 *error, ViInt32 *scans);
typedef ViStatus (*hx6620_readAcquisition_t)(ViSession vi, ViInt32 flush, ViInt32 a, ViInt32 b, void *reserved,
                                             ViInt32 *scans, ViReal64 *buffer);
}

// Instrument environment kept by the card driver in the session's user data.
struct hx6620_instEnv {
    // Being first, the head shares its address with the whole record.
    hx6500_head head;                      // 0
    // Fills up to byte 520 whatever the size of the head: with 8-byte pointers the head takes 56
    // bytes, which leaves 464 here.
    unsigned char opaque[520 - sizeof(hx6500_head)];
    ViReal64 baseFreq;                     // 520
};
static_assert(offsetof(hx6620_instEnv, head) == 0, "inst: head");
// The record is read by byte offset, so a shifted field must stop the build rather than give a
// wrong frequency.
static_assert(offsetof(hx6620_instEnv, baseFreq) == 520, "inst: baseFreq");

