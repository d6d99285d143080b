// Carrier common library hx6500_64: records read by byte offset, and function shapes.
#pragma once

#include <cstddef>

#include "visa_types.h"

#define hx6500_REVISION_LEN 40
#define hx6500_ERROR_MESSAGE_LEN 1024
// Card positions the carrier description can hold.
#define hx6500_MAX_POSITIONS 8
#define hx6500_REG_VARIANT 0xFC

struct hx6500_env;

extern "C" {
// Interface 1 register read: (environment, card number 1-based, register offset, out value).
typedef ViStatus (*hx6500_readReg_t)(hx6500_env *env, ViInt32 card, ViInt32 reg, ViUInt16 *value);
// Environment interface lookup: (environment, index, 1) -> interface record or null.
typedef void *(*hx6500_getInterface_t)(hx6500_env *env, ViInt32 index, ViInt32 flag);
typedef ViStatus (*hx6500_setVoltRefOutput_t)(hx6500_env *env, ViReal64 value);
}

struct hx6500_carrierDesc {
    unsigned char opaque[256];
    ViInt32 positionCount;                       // 256
    ViUInt16 carrierModel;                       // 260
    ViUInt16 moduleCode[hx6500_MAX_POSITIONS];   // 262
};
static_assert(offsetof(hx6500_carrierDesc, positionCount) == 256, "carrier: count");
static_assert(offsetof(hx6500_carrierDesc, carrierModel) == 260, "carrier: model");
static_assert(offsetof(hx6500_carrierDesc, moduleCode) == 262, "carrier: codes");

struct hx6500_env {
    hx6500_carrierDesc *carrier;           // 0
    unsigned char opaque[56];
    hx6500_getInterface_t getInterface;    // 64
};
static_assert(offsetof(hx6500_env, carrier) == 0, "env: carrier");
static_assert(offsetof(hx6500_env, getInterface) == 64, "env: getInterface");

struct hx6500_interface1 {
    unsigned char opaque[32];
    hx6500_readReg_t readReg;              // 32
};
static_assert(offsetof(hx6500_interface1, readReg) == 32, "if1: readReg");

struct hx6500_ifVref {
    void *reserved;                        // 0
    ViInt32 *count;                        // 8
    ViReal64 *values;                      // 16
    hx6500_setVoltRefOutput_t setVoltRefOutput; // 24
};
static_assert(offsetof(hx6500_ifVref, count) == 8, "vref: count");
static_assert(offsetof(hx6500_ifVref, values) == 16, "vref: values");
static_assert(offsetof(hx6500_ifVref, setVoltRefOutput) == 24, "vref: set");

// Head record: the caller of hx6500_openEnv fills rm and zeros; the library writes libEnv.
// The driver keeps a head of this shape at the start of its instrument environment.
struct hx6500_head {
    hx6500_env *libEnv;                    // 0
    ViUInt16 zero8;                        // 8
    ViSession rm;                          // 12
    ViInt32 zero16;                        // 16
    ViUInt16 zero20;                       // 20
    unsigned char opaque[24];
    hx6500_ifVref *ifVref;                 // 48
};
static_assert(offsetof(hx6500_head, libEnv) == 0, "head: env");
static_assert(offsetof(hx6500_head, zero8) == 8, "head: 8");
static_assert(offsetof(hx6500_head, rm) == 12, "head: rm");
static_assert(offsetof(hx6500_head, zero16) == 16, "head: 16");
static_assert(offsetof(hx6500_head, zero20) == 20, "head: 20");
static_assert(offsetof(hx6500_head, ifVref) == 48, "head: ifVref");

extern "C" {
typedef ViStatus (*hx6500_getRevision_t)(char *buffer);
typedef ViStatus (*hx6500_openEnv_t)(ViSession vi, hx6500_head *head);
typedef ViStatus (*hx6500_closeEnv_t)(hx6500_head *head);
typedef ViStatus (*hx6500_errorMessage_t)(ViStatus status, char *buffer);
typedef ViStatus (*hx6500_delay_t)(ViReal64 ms);
}
