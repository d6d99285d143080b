/*
 * Answers a program's instrument library calls with results drawn from a byte stream.
 * hostileCard_feed() sets the stream and resets the one shared Card; after that an entry point
 * names itself with enter() and, where its result varies, takes bytes through status(), real(),
 * count(), text() or flag(). What a byte means depends on the reads before it, so adding or moving
 * a read changes what existing inputs do. Small bytes choose the usual result, so the zeros past
 * the end give plain answers. An accepted scan count and channel pattern carry over into the later
 * acquisition calls.
 */
#include "hostileCard.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <limits>
#include <memory>
#include <vector>

#include "hx6500_types.h"
#include "hx6620_cardFacts.h"
#include "hx6620_types.h"
#include "visa_types.h"

namespace {

const int32_t maxRecordScans = hx6620_cardFacts::maxScans;

struct Card {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    int32_t scansSet = maxRecordScans;
    // One bit per channel, bit 0 first; 0xF has four channels on.
    uint16_t patternSet = 0xF;
    // Records handed out through the session's user data; they live until the next feed.
    hx6620_instEnv inst;
    // instrumentEnv() links these records by pointer from inst, so they must stay at fixed
    // addresses while a caller holds the user data.
    hx6500_env env;
    hx6500_carrierDesc carrier;
    hx6500_ifVref vref;
    int32_t vrefCount = 0;
    std::vector<double> vrefValues;
    // With HOSTILE_CARD_TRACE naming a file, every field's first byte is listed there as
    // "position call ordinal field" (the encoder places its bytes by it).
    std::FILE *trace = nullptr;
    const char *call = "";
    int ordinal = 0;
    std::map<std::string, int> calls;
};

Card &card()
{
    static Card c;
    return c;
}

// Past the end the stream reads as zeros; the position still counts on, for the trace.
uint8_t byte()
{
    Card &c = card();
    const size_t at = c.pos++;
    return at < c.size ? c.data[at] : 0;
}

// Opens a call of the stand-in libraries.
void enter(const char *call)
{
    Card &c = card();
    c.call = call;
    // Ordinals start at 1 for each name after a feed. enter() must run before the first read of a
    // call, because field() prints the name and ordinal stored here.
    c.ordinal = ++c.calls[call];
}

// Names the field whose first byte comes next.
void field(const char *name)
{
    Card &c = card();
    // c.pos is still the position of the byte about to be taken, so field() has to come before
    // byte().
    if (c.trace)
        std::fprintf(c.trace, "%zu %s %d %s\n", c.pos, c.call, c.ordinal, name);
}

// A byte that chooses something.
uint8_t flag(const char *name)
{
    field(name);
    return byte();
}

template <typename T> T raw()
{
    // The bytes are taken in the machine's own order: 01 02 read as uint16_t is 0x0201 on a
    // little-endian machine. Bytes missing at the end of the stream become zeros.
    unsigned char b[sizeof(T)];
    for (unsigned char &x : b)
        x = byte();
    T v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

// Mostly success; now and then an error, a warning or an odd value.
ViStatus status()
{
    field("status");
    static const ViStatus odd[] = {VI_ERROR_TMO, ViStatus(0xBFFC0001), ViStatus(0xBFFF0015), -1,
                                   std::numeric_limits<ViStatus>::min(), ViStatus(0x3FFF0085), 1,
                                   std::numeric_limits<ViStatus>::max()};
    const uint8_t b = byte();
    if (b < 224)
        return VI_SUCCESS;
    // Bytes 224 to 255 run through the eight entries four times, as 224 is a multiple of 8: 224
    // gives VI_ERROR_TMO, 230 gives 1. Positive entries count as accepted in the setters that test
    // s >= 0.
    return odd[b % (sizeof odd / sizeof odd[0])];
}

// A double that is often one of the values that break arithmetic.
double real(double usual, const char *name)
{
    field(name);
    static const double special[] = {0.0, -0.0, 1.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max(),
                                     -std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                     std::numeric_limits<double>::denorm_min(), 1e-310, 1e300, 10.24, -10.24,
                                     625000.0, 1000000.0};
    const uint8_t b = byte();
    if (b < 128)
        return usual;
    // The table has 17 entries, so bytes 128 to 144 pick one: 132 gives NaN.
    if (b < 128 + sizeof special / sizeof special[0])
        return special[b - 128];
    // Bytes 145 to 239 take two more bytes for a moderate value between -512 and just under 512: a
    // raw 100 gives 1.5625. Higher bytes take eight more for an arbitrary bit pattern.
    if (b < 240)
        return double(raw<int16_t>()) / 64.0;
    return raw<double>();
}

// A count that is often at or beyond a limit.
int32_t count(int32_t usual, const char *name)
{
    field(name);
    static const int32_t special[] = {0, 1, 2, -1, maxRecordScans, maxRecordScans + 1, 70000,
                                      std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    const uint8_t b = byte();
    if (b < 128)
        return usual;
    // Nine entries, so bytes 128 to 136 pick one: 133 gives one scan more than the largest record.
    // Above that, four raw bytes make the count. Callers that cast to 16 bits wrap it: 70000
    // becomes 4464.
    if (b < 128 + sizeof special / sizeof special[0])
        return special[b - 128];
    return raw<int32_t>();
}

// Text of up to limit bytes (without terminator when it fills the buffer).
void text(char *buffer, size_t limit, const char *usual, const char *name)
{
    field(name);
    const uint8_t b = byte();
    if (b < 192) {
        std::strncpy(buffer, usual, limit);
        // strncpy leaves no terminator when the usual text is as long as the buffer.
        buffer[limit - 1] = '\0';
        return;
    }
    // 255 fills the whole buffer with raw bytes; 192 to 254 take a length from the next byte, held
    // to limit. A length of 0 gives an empty text.
    const size_t n = b == 255 ? limit : std::min<size_t>(byte(), limit);
    for (size_t i = 0; i < n; ++i)
        buffer[i] = char(byte());
    if (n < limit)
        buffer[n] = '\0';
}

// Does not call enter(), so its status is traced under whichever library call was opened last.
ViStatus setVoltRefOutput(hx6500_env *, ViReal64)
{
    return status();
}

void *getInterface(hx6500_env *, ViInt32, ViInt32)
{
    return nullptr;
}

// Fills the records the session's user data points at.
hx6620_instEnv *instrumentEnv()
{
    Card &c = card();
    // Clearing first removes what an earlier query left, so members not set below are zero or
    // null. A repeated query rewrites the same records in place.
    std::memset(&c.inst, 0, sizeof c.inst);
    std::memset(&c.env, 0, sizeof c.env);
    std::memset(&c.carrier, 0, sizeof c.carrier);
    c.carrier.positionCount = count(1, "positionCount");
    c.carrier.carrierModel = 0x6500;
    c.carrier.moduleCode[0] = 0x6620;
    c.env.carrier = &c.carrier;
    c.env.getInterface = getInterface;
    c.inst.head.libEnv = &c.env;
    c.inst.baseFreq = real(1000000.0, "baseFreq");
    // One byte decides which link is missing: from 240 the whole ifVref, 224 to 239 its count, 208
    // to 223 its values, 200 to 207 its function. Below 200 the record is complete.
    const uint8_t shape = flag("vrefShape");
    if (shape >= 240) {
        c.inst.head.ifVref = nullptr;
        return &c.inst;
    }
    c.vrefCount = count(9, "vrefCount");
    // The values hold as many entries as the count names (within reason).
    const size_t n = size_t(std::min<int64_t>(std::max<int32_t>(c.vrefCount, 0), 4096));
    // n is the count held to 0..4096: a negative count gives no entries, and 2147483647 does not
    // ask for gigabytes.
    c.vrefValues.assign(n, 0.0);
    // Only the first 32 values take bytes, usually 4.5, 2.25, 1.5 and so on; later ones stay 0.0.
    for (size_t i = 0; i < n && i < 32; ++i)
        c.vrefValues[i] = real(4.5 / double(i + 1), "vrefValue");
    c.vref.reserved = nullptr;
    c.vref.count = shape >= 224 ? nullptr : &c.vrefCount;
    c.vref.values = shape >= 208 && shape < 224 ? nullptr : c.vrefValues.data();
    c.vref.setVoltRefOutput = shape >= 200 && shape < 208 ? nullptr : setVoltRefOutput;
    c.inst.head.ifVref = &c.vref;
    return &c.inst;
}

} // namespace

extern "C" {

void hostileCard_feed(const uint8_t *data, size_t size)
{
    Card &c = card();
    c.data = data;
    c.size = size;
    c.pos = 0;
    // A card fresh from an earlier session: it holds its largest record until told otherwise.
    c.scansSet = maxRecordScans;
    c.patternSet = 0xF;
    c.vrefValues.clear();
    // clear() keeps the storage and this asks for its release, so pointers to the values from
    // before the feed must not be used again.
    c.vrefValues.shrink_to_fit();
    c.calls.clear();
    if (c.trace)
        std::fclose(c.trace);
    c.trace = nullptr;
    const char *tracePath = std::getenv("HOSTILE_CARD_TRACE");
    // Null data closes the trace without opening a new one; it needs size 0, since byte() checks
    // only the size. Each traced feed starts the file afresh.
    if (data && tracePath && *tracePath)
        c.trace = std::fopen(tracePath, "w");
}

size_t hostileCard_remaining()
{
    const Card &c = card();
    // pos can run past size, and the unsigned subtraction would then wrap to a huge number.
    return c.pos < c.size ? c.size - c.pos : 0;
}

int32_t hostileCard_lastScans()
{
    // hx6620_setNScans does not check the range, so this may be negative or above the largest
    // record.
    return card().scansSet;
}

// VISA

ViStatus viOpenDefaultRM(ViSession *rm)
{
    enter("viOpenDefaultRM");
    *rm = 1;
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession, const char *, ViFindList *list, ViUInt32 *n, char *desc)
{
    enter("viFindRsrc");
    *list = 0;
    *n = 0;
    // Callers get a terminated empty text along with the "not found" status; the search takes no
    // bytes.
    desc[0] = '\0';
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus viFindNext(ViFindList, char *desc)
{
    enter("viFindNext");
    desc[0] = '\0';
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus viOpen(ViSession, const char *, ViAccessMode, ViUInt32, ViSession *vi)
{
    enter("viOpen");
    *vi = 2;
    return VI_SUCCESS;
}

ViStatus viClose(ViObject)
{
    enter("viClose");
    return VI_SUCCESS;
}

ViStatus viGetAttribute(ViObject, ViAttr attr, void *value)
{
    // The name is chosen in a switch of its own because enter() must precede status(), while the
    // value's bytes follow the status.
    switch (attr) {
    case VI_ATTR_SLOT: enter("viGetAttribute/slot"); break;
    case VI_ATTR_USER_DATA: enter("viGetAttribute/userData"); break;
    case VI_ATTR_TCPIP_DEVICE_NAME: enter("viGetAttribute/deviceName"); break;
    case VI_ATTR_TCPIP_HOSTNAME: enter("viGetAttribute/hostName"); break;
    case VI_ATTR_TCPIP_ADDR: enter("viGetAttribute/address"); break;
    default: enter("viGetAttribute"); break;
    }
    // The value is written below even when this is an error, so a caller can see a failure with
    // filled output.
    const ViStatus s = status();
    switch (attr) {
    case VI_ATTR_SLOT: {
        const ViInt16 slot = ViInt16(count(3, "slot"));
        // The attribute decides the type behind value; a slot is written as a ViInt16, two bytes.
        std::memcpy(value, &slot, sizeof slot);
        break;
    }
    case VI_ATTR_USER_DATA: {
        hx6620_instEnv *env = flag("env") >= 248 ? nullptr : instrumentEnv();
        std::memcpy(value, &env, sizeof env);
        break;
    }
    case VI_ATTR_TCPIP_DEVICE_NAME:
        // The caller's buffer must hold 256 bytes, as text() may fill it to the end.
        text(static_cast<char *>(value), 256, "inst0", "text");
        break;
    case VI_ATTR_TCPIP_HOSTNAME:
        text(static_cast<char *>(value), 256, "lab7", "text");
        break;
    case VI_ATTR_TCPIP_ADDR:
        text(static_cast<char *>(value), 256, "10.0.0.7", "text");
        break;
    default:
        break;
    }
    return s;
}

// card driver

ViStatus hx6620_init(const char *, ViUInt16, ViUInt16, ViUInt16, ViSession *vi)
{
    enter("hx6620_init");
    // The connection flow would only ask again: the session always opens.
    *vi = 3;
    return VI_SUCCESS;
}

ViStatus hx6620_close(ViSession)
{
    enter("hx6620_close");
    return status();
}

ViStatus hx6620_reset(ViSession)
{
    // Leaves the scan count and channel pattern as they were; only a feed restores them.
    enter("hx6620_reset");
    return status();
}

ViStatus hx6620_error_message(ViSession, ViStatus, char *buffer)
{
    enter("hx6620_error_message");
    const ViStatus s = status();
    text(buffer, hx6620_ERROR_MESSAGE_LEN, "Hostile card error.", "text");
    return s;
}

ViStatus hx6620_revision_query(ViSession, char *driverRev, char *instrRev)
{
    enter("hx6620_revision_query");
    const ViStatus s = status();
    // A null buffer is skipped and takes no bytes, so the following reads then start earlier in
    // the stream.
    if (driverRev)
        text(driverRev, hx6620_REVISION_LEN, "1.0.0", "driverRev");
    if (instrRev)
        text(instrRev, hx6620_REVISION_LEN, "2.0.0", "instrRev");
    return s;
}

ViStatus hx6620_getGainSet(ViSession, ViUInt16 *gains)
{
    enter("hx6620_getGainSet");
    const ViStatus s = status();
    static const ViUInt16 usual[hx6620_GAIN_COUNT] = {1, 2, 5, 10, 20, 50, 100, 1000};
    // From 160 on, the whole list is replaced by raw values, two bytes each, and zero gains are
    // possible.
    const bool fuzzed = flag("gains") >= 160;
    for (int i = 0; i < hx6620_GAIN_COUNT; ++i)
        gains[i] = fuzzed ? raw<ViUInt16>() : usual[i];
    return s;
}

ViStatus hx6620_calibrate(ViSession)
{
    enter("hx6620_calibrate");
    return status();
}

ViStatus hx6620_getChanConfig(ViSession, ViUInt16, ViInt16 *source, ViInt16 *coupling, ViUInt16 *gain,
                              ViReal64 *offset, ViInt16 *termination)
{
    enter("hx6620_getChanConfig");
    // The outputs are filled whatever the status. The casts wrap: a count of -1 becomes a gain of
    // 65535.
    const ViStatus s = status();
    *source = ViInt16(count(0, "source"));
    *coupling = ViInt16(count(0, "coupling"));
    *gain = ViUInt16(count(1, "gain"));
    *offset = real(0.0, "offset");
    *termination = ViInt16(count(0, "termination"));
    return s;
}

ViStatus hx6620_setChanConfig(ViSession, ViUInt16, ViInt32, ViUInt16, ViUInt16, ViReal64, ViUInt16)
{
    // The settings are dropped; hx6620_getChanConfig draws its answer without regard to them.
    enter("hx6620_setChanConfig");
    return status();
}

ViStatus hx6620_getFEconf(ViSession, ViInt16 *clkTerm, ViReal64 *clkOffset, ViInt16 *synchTerm,
                          ViReal64 *synchOffset)
{
    enter("hx6620_getFEconf");
    const ViStatus s = status();
    *clkTerm = ViInt16(count(0, "clkTerm"));
    *clkOffset = real(0.0, "clkOffset");
    *synchTerm = ViInt16(count(0, "synchTerm"));
    *synchOffset = real(0.0, "synchOffset");
    return s;
}

ViStatus hx6620_setFEconf(ViSession, ViUInt16, ViReal64, ViUInt16, ViReal64)
{
    enter("hx6620_setFEconf");
    return status();
}

ViStatus hx6620_setChanPattern(ViSession, ViUInt16 pattern)
{
    enter("hx6620_setChanPattern");
    const ViStatus s = status();
    // Warnings are positive and so store the pattern too; hx6620_readAcquisition counts its
    // channels from it.
    if (s >= 0)
        card().patternSet = pattern;
    return s;
}

ViStatus hx6620_setNScans(ViSession, ViInt32 scans)
{
    enter("hx6620_setNScans");
    const ViStatus s = status();
    // A refused count leaves the card with the one it had.
    if (s >= 0)
        card().scansSet = scans;
    return s;
}

ViStatus hx6620_setITRI(ViSession, ViUInt16)
{
    enter("hx6620_setITRI");
    return status();
}

ViStatus hx6620_setSynchSrc(ViSession, ViInt32)
{
    enter("hx6620_setSynchSrc");
    return status();
}

ViStatus hx6620_setClockSrc(ViSession, ViInt32)
{
    enter("hx6620_setClockSrc");
    return status();
}

ViStatus hx6620_setDAQmode(ViSession, ViInt32, ViUInt16, ViUInt16)
{
    enter("hx6620_setDAQmode");
    return status();
}

ViStatus hx6620_setDecimFactor(ViSession, ViInt32)
{
    enter("hx6620_setDecimFactor");
    return status();
}

ViStatus hx6620_startDAQ(ViSession)
{
    // Keeps no running state: hx6620_checkAcquisition answers the same way whether or not an
    // acquisition was started.
    enter("hx6620_startDAQ");
    return status();
}

ViStatus hx6620_stopDAQ(ViSession)
{
    enter("hx6620_stopDAQ");
    return status();
}

ViStatus hx6620_pulseITRI(ViSession, ViUInt16)
{
    enter("hx6620_pulseITRI");
    return status();
}

ViStatus hx6620_checkAcquisition(ViSession, ViInt16 *state, ViInt32 *error, ViInt32 *scans)
{
    enter("hx6620_checkAcquisition");
    const ViStatus s = status();
    // Bytes 1 to 199 give the states 0 to 5 by remainder, so 7 gives 1; from 200 on, two raw bytes
    // give any 16-bit value.
    const uint8_t b = flag("state");
    // Out of bytes: stopped.
    *state = b == 0 ? ViInt16(hx6620_STOPPED) : (b < 200 ? ViInt16(b % 6) : raw<ViInt16>());
    *error = count(0, "error");
    *scans = count(card().scansSet, "scans");
    return s;
}

ViStatus hx6620_readAcquisition(ViSession, ViInt32, ViInt32, ViInt32, void *, ViInt32 *scans, ViReal64 *buffer)
{
    enter("hx6620_readAcquisition");
    Card &c = card();
    const ViStatus s = status();
    // What the card holds: the scans it was set to, or another count it kept, never more than
    // its largest record; one block per channel of the pattern it has.
    int32_t held = count(c.scansSet, "held");
    held = std::max<int32_t>(0, std::min(held, maxRecordScans));
    // Pattern 0x5 has two channels, so 1000 held scans make n = 2000. The requested range plays no
    // part, and the buffer must have room for n samples.
    int channels = 0;
    for (int i = 0; i < hx6620_CHANNELS; ++i)
        channels += (c.patternSet >> i) & 1;
    const size_t n = size_t(held) * size_t(channels);
    // A few chosen samples, then a ramp with chosen non-finite values at chosen places.
    const size_t chosen = std::min<size_t>(n, flag("chosen"));
    for (size_t i = 0; i < chosen; ++i)
        buffer[i] = real(std::sin(double(i)), "sample");
    // The ramp takes no bytes, so a short input can fill a large record. It climbs from -5.0 to
    // 5.235 and repeats every 2048 samples.
    for (size_t i = chosen; i < n; ++i)
        buffer[i] = double(i % 2048) / 200.0 - 5.0;
    // At most seven samples are spoiled, NaN being the usual value. n > 0 keeps the remainder from
    // dividing by zero when nothing is held.
    for (int k = flag("spoiled") % 8; k > 0 && n > 0; --k)
        buffer[raw<uint32_t>() % n] = real(std::numeric_limits<double>::quiet_NaN(), "spoiledValue");
    *scans = count(held, "scans");
    // The reported count is drawn separately from held, so it may disagree with the samples
    // written.
    return s;
}

// common library

ViStatus hx6500_getRevision(char *buffer)
{
    enter("hx6500_getRevision");
    const ViStatus s = status();
    text(buffer, hx6500_REVISION_LEN, "3.0.0", "text");
    return s;
}

ViStatus hx6500_openEnv(ViSession, hx6500_head *)
{
    enter("hx6500_openEnv");
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus hx6500_closeEnv(hx6500_head *)
{
    enter("hx6500_closeEnv");
    return VI_SUCCESS;
}

ViStatus hx6500_errorMessage(ViStatus, char *buffer)
{
    enter("hx6500_errorMessage");
    const ViStatus s = status();
    text(buffer, hx6500_ERROR_MESSAGE_LEN, "Hostile carrier error.", "text");
    return s;
}

ViStatus hx6500_delay(ViReal64)
{
    // Returns at once, so waits in the program cost a run no time.
    enter("hx6500_delay");
    return VI_SUCCESS;
}

} // extern "C"
