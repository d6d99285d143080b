// The subset of VISA the panel uses: types, numeric constants, function shapes.
#pragma once

#include <cstdint>

// Signed, so that the error codes below come out negative and a caller can test for status < 0.
typedef int32_t ViStatus;
typedef uint32_t ViUInt32;
typedef int32_t ViInt32;
typedef uint16_t ViUInt16;
typedef int16_t ViInt16;
typedef double ViReal64;
typedef char ViChar;
// Sessions and find lists are both ViObject, which is why viClose_t takes either.
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViObject ViFindList;
typedef ViUInt32 ViAttr;
typedef ViUInt32 ViAccessMode;

#define VI_NULL 0
#define VI_SUCCESS ((ViStatus)0)
#define VI_NO_LOCK ((ViAccessMode)0)
#define VI_FIND_BUFLEN 256

// Error codes (negative as ViStatus).
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000EUL)
// The constant exceeds the int32_t range and the cast wraps it: 0xBFFF0011 is 3221159953, which
// becomes -1073807343.
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011UL)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015UL)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001DUL)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012UL)
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000UL)
#define VI_ERROR_LIBRARY_NFOUND ((ViStatus)0xBFFF009EUL)
#define VI_ERROR_INV_PARAMETER ((ViStatus)0xBFFF0078UL)

// Attributes.
#define VI_ATTR_USER_DATA_32 ((ViAttr)0x3FFF0007UL)
#define VI_ATTR_USER_DATA_64 ((ViAttr)0x3FFF000AUL)
// Selects the 64-bit form, so the variable that receives this attribute must be 8 bytes wide.
#define VI_ATTR_USER_DATA VI_ATTR_USER_DATA_64
#define VI_ATTR_SLOT ((ViAttr)0x3FFF00E8UL)
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171UL)
#define VI_ATTR_TCPIP_ADDR ((ViAttr)0xBFFF0195UL)
#define VI_ATTR_TCPIP_HOSTNAME ((ViAttr)0xBFFF0196UL)
#define VI_ATTR_TCPIP_DEVICE_NAME ((ViAttr)0xBFFF0199UL)

// Interface types (values of VI_ATTR_INTF_TYPE).
#define VI_INTF_GPIB 1
#define VI_INTF_VXI 2
#define VI_INTF_GPIB_VXI 3
#define VI_INTF_ASRL 4
#define VI_INTF_PXI 5
#define VI_INTF_TCPIP 6
#define VI_INTF_USB 7

extern "C" {
typedef ViStatus (*viOpenDefaultRM_t)(ViSession *rm);
// The array bound in desc is not checked by the compiler, since the parameter is a plain pointer;
// the caller must supply VI_FIND_BUFLEN characters.
typedef ViStatus (*viFindRsrc_t)(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count,
                                 char desc[VI_FIND_BUFLEN]);
typedef ViStatus (*viFindNext_t)(ViFindList list, char desc[VI_FIND_BUFLEN]);
typedef ViStatus (*viOpen_t)(ViSession rm, const char *name, ViAccessMode mode, ViUInt32 timeout,
                             ViSession *vi);
typedef ViStatus (*viClose_t)(ViObject obj);
// The attribute decides how much is written through value: a ViInt16 for VI_ATTR_SLOT, a string
// for VI_ATTR_TCPIP_ADDR.
typedef ViStatus (*viGetAttribute_t)(ViObject obj, ViAttr attr, void *value);
}
