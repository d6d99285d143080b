// The exported functions of the simulated instrument: the VISA subset, the card driver,
// the common library and the control functions for tests (hxsim_*).

#include <QByteArray>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "hx6500_types.h"
#include "hx6620_types.h"
#include "hxsim_registry.h"
#include "visa_types.h"

// C linkage keeps the plain names by which a loader looks the functions up, and the visibility
// attribute exports them even when the library is built with hidden symbols.
#define HXSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Lock = std::unique_lock<std::mutex>;

// The one registry behind every exported call that needs state. Callers lock R.mutex right after
// fetching it and hold it for the whole call, except while a simulated delay runs.
hxsim_registry &reg()
{
    return hxsim_registry::instance();
}

// Argument texts for hxsim_lastArgs: inputs after the session, ", "-separated.
void appendArg(QByteArray &out, const char *s)
{
    // A null pointer is written as the word null, so a test can tell it from an empty string.
    out += s ? QByteArray(s) : QByteArray("null");
}
// Shortest text that reads back as the same double, so 0.1 is recorded as 0.1 and not with
// trailing digits.
void appendArg(QByteArray &out, double v)
{
    out += QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
}
// Takes the integer types of any width and is disabled for the rest, so a double cannot slip in
// here and lose its fraction.
template <typename T>
typename std::enable_if<std::is_integral<T>::value>::type appendArg(QByteArray &out, T v)
{
    out += QByteArray::number(qlonglong(v));
}

// Ends the recursion of the template below, and serves functions that record no arguments.
QByteArray args()
{
    return QByteArray();
}
template <typename T, typename... Rest>
QByteArray args(T first, Rest... rest)
{
    QByteArray out;
    appendArg(out, first);
    const QByteArray tail = args(rest...);
    // The separator depends on the number of arguments left, not on the tail's text, so an empty
    // last string still shows as "x, ". For example args("a", 1, 2) gives "a, 1, 2".
    if (sizeof...(rest) > 0) {
        out += ", ";
        out += tail;
    }
    return out;
}

// Fixed width of eight digits: 10 becomes 0x0000000A. viGetAttribute records attributes in this
// form.
QByteArray hexText(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return QByteArray(buf);
}

// Cuts the text to size - 1 bytes and ends it with a zero byte. A null dst is skipped, which lets
// callers pass optional outputs straight through.
void copyText(char *dst, size_t size, const QByteArray &text)
{
    if (dst && size)
        std::snprintf(dst, size, "%s", text.constData());
}

// The text for status, or an empty text and false when the table has none.
bool writeMessage(const QMap<int32_t, QByteArray> &table, ViStatus status, char *buffer, size_t size)
{
    // A null QByteArray in the table counts as no text, whereas an empty but non-null one is a
    // valid message. The buffer is written in both cases, so callers check it for null first.
    auto it = table.constFind(status);
    if (it == table.constEnd() || it.value().isNull()) {
        buffer[0] = '\0';
        return false;
    }
    copyText(buffer, size, it.value());
    return true;
}

// The key under which a session's calls are handed to R.enter(). Sessions without a resource, such
// as a resource manager, and a null session give an empty key.
QByteArray resourceKeyOf(hxsim_registry &R, const hxsim_session *s)
{
    if (!s)
        return QByteArray();
    int r = s->resource;
    if (r >= 0 && r < int(R.cfg.resources.size()))
        return R.cfg.resources[size_t(r)].key;
    return QByteArray();
}

// One call of a card-driver function on a session.
struct DriverCall {
    // Bare pointers into the registry, good while the lock is held; after an unlock they have to
    // be looked up again by handle.
    hxsim_session *s = nullptr;
    hxsim_card *card = nullptr;
    bool fired = false;
    // Has a meaning just when fired is true. Negative is an error that ends the call before its
    // work, positive is a warning handed out by finish().
    int32_t fault = 0;
    bool done = false;     // status is the result
    ViStatus status = VI_SUCCESS;

    // The status to return after the work: a positive injected status replaces success.
    ViStatus finish(ViStatus st) const { return (st == VI_SUCCESS && fired) ? fault : st; }
    // p is what the card's setters return: 0 for accepted, otherwise the position of the refused
    // argument in the exported function, counted from 1 with the session as 1.
    ViStatus param(int p) const { return finish(p ? hxsim_ERROR_PARAMETER(p) : VI_SUCCESS); }
};

DriverCall driverCall(hxsim_registry &R, const char *fn, ViSession vi, const QByteArray &a)
{
    DriverCall c;
    c.s = R.session(vi);
    // A handle of another kind, such as one from viOpen, is treated like an unknown one.
    if (c.s && c.s->kind != hxsim_session::Driver)
        c.s = nullptr;
    // Runs before the handle is judged, so a call with a bad handle is reported too, and an
    // injected error wins over VI_ERROR_INV_OBJECT.
    c.fired = R.enter(fn, a, resourceKeyOf(R, c.s), -1, c.fault);
    if (c.fired && c.fault < 0) {
        c.done = true;
        c.status = c.fault;
        return c;
    }
    if (!c.s) {
        c.done = true;
        c.status = VI_ERROR_INV_OBJECT;
        return c;
    }
    c.card = R.card(c.s->carrier, c.s->position);
    if (!c.card) {
        c.done = true;
        c.status = VI_ERROR_INV_OBJECT;
    }
    return c;
}

// One call of a function without a session (VISA or common library).
struct PlainCall {
    // Same rule as in DriverCall: a negative injected status ends the call through failNow(), a
    // positive one waits for finish() and replaces nothing but plain success.
    bool fired = false;
    int32_t fault = 0;
    bool failNow() const { return fired && fault < 0; }
    ViStatus finish(ViStatus st) const { return (st == VI_SUCCESS && fired) ? fault : st; }
};

// The key is the resource concerned, empty when there is none; attr stays -1 except for
// viGetAttribute.
PlainCall plainCall(hxsim_registry &R, const char *fn, const QByteArray &a, const QByteArray &key = QByteArray(),
                    int64_t attr = -1)
{
    PlainCall c;
    c.fired = R.enter(fn, a, key, attr, c.fault);
    return c;
}

bool globMatch(const char *pat, const char *s)
{
    // '?' one character, '*' any run; letters compared without case.
    if (!*pat)
        return !*s;
    // Tries the empty run first, then lets '*' take one more character. "V*R" on "VXR": '*' as
    // empty compares "R" with "XR" and fails, then it takes the X and "R" meets "R".
    if (*pat == '*')
        return globMatch(pat + 1, s) || (*s && globMatch(pat, s + 1));
    if (!*s)
        return false;
    // Characters other than '?' and '*', brackets included, stand for themselves. The cast to
    // uchar is needed because toupper() is undefined for negative values.
    if (*pat == '?' || std::toupper(uchar(*pat)) == std::toupper(uchar(*s)))
        return globMatch(pat + 1, s + 1);
    return false;
}

// Opens the resource named by name for a caller that waits its latency: viOpen and hx6620_init.
// Returns the status; on success (>= 0) *index is the resource's index.
ViStatus openResource(hxsim_registry &R, Lock &lock, const char *name, int *index)
{
    // An unknown or null name fails at once, without waiting a latency.
    const hxsim_resourceDesc *r = name ? R.resourceByName(name) : nullptr;
    if (!r)
        return VI_ERROR_RSRC_NFOUND;
    // Index, latency, status and generation are copied before the unlock, because r points into
    // the configuration, which may be replaced while the lock is released.
    const int idx = int(r - R.cfg.resources.data());
    const double latency = R.realMs(r->latencyMs);
    const ViStatus openStatus = r->openStatus;
    const int gen = R.generation;
    // Counts the opens that are waiting at the same moment. The highest value is what
    // hxsim_maxConcurrentOpens() returns, so a test can see whether opens ran in parallel.
    ++R.sleepingOpens;
    R.maxSleepingOpens = std::max(R.maxSleepingOpens, R.sleepingOpens);
    // The wait runs unlocked, so calls from other threads go on meanwhile; holding the lock would
    // turn parallel opens into a queue.
    lock.unlock();
    hxsim_registry::sleepReal(latency);
    lock.lock();
    --R.sleepingOpens;
    // A changed generation means that idx may belong to another configuration, so the open fails
    // instead of using it.
    if (gen != R.generation)
        return VI_ERROR_RSRC_NFOUND;
    *index = idx;
    // May be negative, in which case the failure comes after the full latency. *index is set even
    // then, so callers test the status first.
    return openStatus;
}

} // namespace

// ---------------------------------------------------------------- VISA

HXSIM_EXPORT ViStatus viOpenDefaultRM(ViSession *rm)
{
    // The pattern of the functions here: lock, report the call, let an injected error end it,
    // check the arguments, do the work, return through finish(). Nothing is changed by a call that
    // an injected error ends.
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const PlainCall c = plainCall(R, "viOpenDefaultRM", args());
    if (c.failNow())
        return c.fault;
    if (!rm)
        return VI_ERROR_INV_PARAMETER;
    const ViSession vi = R.newHandle();
    std::unique_ptr<hxsim_session> s(new hxsim_session);
    s->kind = hxsim_session::Rm;
    R.sessions[vi] = std::move(s);
    *rm = vi;
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count,
                                 char desc[VI_FIND_BUFLEN])
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const PlainCall c = plainCall(R, "viFindRsrc", args(expr));
    if (c.failNow())
        return c.fault;
    hxsim_session *s = R.session(rm);
    if (!s || s->kind != hxsim_session::Rm)
        return VI_ERROR_INV_OBJECT;
    if (!expr)
        return VI_ERROR_INV_PARAMETER;
    std::vector<QByteArray> found;
    for (const hxsim_resourceDesc &r : R.cfg.resources)
        if (globMatch(expr, r.name.constData()))
            found.push_back(r.name);
    // Written before the empty case is handled, so a search without a match reports 0 along with
    // VI_ERROR_RSRC_NFOUND.
    if (count)
        *count = ViUInt32(found.size());
    if (found.empty()) {
        if (list)
            *list = VI_NULL;
        if (desc)
            desc[0] = '\0';
        return VI_ERROR_RSRC_NFOUND;
    }
    copyText(desc, VI_FIND_BUFLEN, found[0]);
    const ViSession vi = R.newHandle();
    std::unique_ptr<hxsim_session> f(new hxsim_session);
    f->kind = hxsim_session::Find;
    f->parent = rm;
    // The find session keeps its own copy of the names, so later calls do not search again. next
    // starts at 1 because entry 0 has gone out through desc.
    f->found = found;
    f->next = 1;
    R.sessions[vi] = std::move(f);
    // Without a place for the handle the caller could not close the list, so the session is closed
    // right away. The first name and the count are still delivered.
    if (list)
        *list = vi;
    else
        R.closeSession(vi);
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus viFindNext(ViFindList list, char desc[VI_FIND_BUFLEN])
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const PlainCall c = plainCall(R, "viFindNext", args());
    if (c.failNow())
        return c.fault;
    hxsim_session *s = R.session(list);
    if (!s || s->kind != hxsim_session::Find)
        return VI_ERROR_INV_OBJECT;
    // With three matches, viFindRsrc delivers the first, two calls here deliver the others, and
    // the third call gets the error. next stays at the end, so further calls give the same answer.
    if (s->next >= s->found.size()) {
        if (desc)
            desc[0] = '\0';
        return VI_ERROR_RSRC_NFOUND;
    }
    copyText(desc, VI_FIND_BUFLEN, s->found[s->next++]);
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus viOpen(ViSession rm, const char *name, ViAccessMode mode, ViUInt32 timeout, ViSession *vi)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    // Normalised before the call is reported, so different spellings that normalise alike share
    // one key. The recorded arguments keep the spelling the caller used.
    const QByteArray key = name ? hxsim_config::normaliseName(name) : QByteArray();
    const PlainCall c = plainCall(R, "viOpen", args(name, mode, timeout), key);
    if (c.failNow())
        return c.fault;
    // Checked before the latency is spent, and again after it, since openResource() releases the
    // lock. The pointer m must not be used across that call. mode and timeout are recorded but
    // have no effect on the open.
    hxsim_session *m = R.session(rm);
    if (!m || m->kind != hxsim_session::Rm)
        return VI_ERROR_INV_OBJECT;
    if (!vi)
        return VI_ERROR_INV_PARAMETER;
    int index = -1;
    const ViStatus st = openResource(R, lock, name, &index);
    if (st < 0)
        return st;
    // The resource manager may have been closed meanwhile.
    m = R.session(rm);
    if (!m || m->kind != hxsim_session::Rm)
        return VI_ERROR_INV_OBJECT;
    const ViSession h = R.newHandle();
    std::unique_ptr<hxsim_session> s(new hxsim_session);
    s->kind = hxsim_session::Resource;
    s->parent = rm;
    s->resource = index;
    R.sessions[h] = std::move(s);
    *vi = h;
    // A positive openStatus of the resource is returned as it is; an injected warning shows just
    // when st is VI_SUCCESS.
    return c.finish(st);
}

HXSIM_EXPORT ViStatus viClose(ViObject obj)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    // Looked up before the call is reported, because the key comes from the session that is about
    // to go.
    hxsim_session *s = R.session(obj);
    const PlainCall c = plainCall(R, "viClose", args(), resourceKeyOf(R, s));
    if (c.failNow())
        return c.fault;
    // Closing VI_NULL gives a warning, not an error. Any other unknown handle is an error, so a
    // second close of the same handle is noticed.
    if (obj == VI_NULL)
        return hxsim_WARN_NULL_OBJECT;
    if (!s)
        return VI_ERROR_INV_OBJECT;
    // Takes sessions of every kind: resource manager, find list, resource and driver.
    R.closeSession(obj);
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus viGetAttribute(ViObject obj, ViAttr attr, void *value)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    hxsim_session *s = R.session(obj);
    // The attribute goes along twice: as hex text for the recorded arguments and as a number for
    // R.enter().
    const PlainCall c = plainCall(R, "viGetAttribute", hexText(attr), resourceKeyOf(R, s), int64_t(attr));
    if (c.failNow())
        return c.fault;
    if (!s || (s->kind != hxsim_session::Resource && s->kind != hxsim_session::Driver))
        return VI_ERROR_INV_OBJECT;
    if (!value)
        return VI_ERROR_INV_PARAMETER;
    if (s->resource < 0 || s->resource >= int(R.cfg.resources.size()))
        return VI_ERROR_INV_OBJECT;
    const hxsim_resourceDesc &r = R.cfg.resources[size_t(s->resource)];
    const bool lxi = r.kind == hxsim_resourceDesc::Lxi;
    // value is untyped, and the attribute decides how many bytes are written: a 16-bit integer, a
    // text of up to 256 bytes with its end, or a pointer. The caller's variable must have that
    // type.
    switch (attr) {
    case VI_ATTR_INTF_TYPE: {
        // The local variable fixes the width to what the caller expects, and memcpy makes no
        // demand on the alignment of value.
        const ViUInt16 t = r.intfType;
        std::memcpy(value, &t, sizeof t);
        return c.finish(VI_SUCCESS);
    }
    case VI_ATTR_SLOT: {
        // A slot exists for Vxi resources alone; the TCPIP texts below exist for Lxi ones alone.
        if (r.kind != hxsim_resourceDesc::Vxi)
            return VI_ERROR_NSUP_ATTR;
        const ViInt16 slot = r.slot;
        std::memcpy(value, &slot, sizeof slot);
        return c.finish(VI_SUCCESS);
    }
    case VI_ATTR_TCPIP_ADDR:
    case VI_ATTR_TCPIP_HOSTNAME:
    case VI_ATTR_TCPIP_DEVICE_NAME: {
        if (!lxi)
            return VI_ERROR_NSUP_ATTR;
        const QByteArray &t = attr == VI_ATTR_TCPIP_ADDR ? r.address
                              : attr == VI_ATTR_TCPIP_HOSTNAME ? r.hostname : r.deviceName;
        copyText(static_cast<char *>(value), 256, t);
        return c.finish(VI_SUCCESS);
    }
    case VI_ATTR_USER_DATA_64: {
        if (s->kind != hxsim_session::Driver)
            return VI_ERROR_NSUP_ATTR;
        // The address of the instrument record that hx6620_init filled. The session owns the
        // record, so the pointer ends with the session.
        void *p = s->inst.get();
        std::memcpy(value, &p, sizeof p);
        return c.finish(VI_SUCCESS);
    }
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

// ---------------------------------------------------------------- card driver

HXSIM_EXPORT ViStatus hx6620_init(const char *resource, ViUInt16 card, ViUInt16 flagA, ViUInt16 flagB, ViSession *vi)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const QByteArray key = resource ? hxsim_config::normaliseName(resource) : QByteArray();
    const PlainCall c = plainCall(R, "hx6620_init", args(resource, card, flagA, flagB), key);
    if (c.failNow())
        return c.fault;
    // Error numbers name the argument by position from 1; vi is the fifth.
    if (!vi)
        return hxsim_ERROR_PARAMETER(5);
    *vi = VI_NULL;
    int index = -1;
    const ViStatus st = openResource(R, lock, resource, &index);
    if (st < 0)
        return st;
    // Safe to index again: openResource() has retaken the lock and found the generation unchanged.
    const hxsim_resourceDesc &r = R.cfg.resources[size_t(index)];
    if (r.carrier < 0)
        return hxsim_ERROR_NOT_CARRIER;
    const hxsim_carrierDesc &cd = R.cfg.carriers[size_t(r.carrier)];
    // card counts from 1, positions from 0. On a carrier with 4 positions, card 4 reads
    // positions[3], and 0 and 5 are refused.
    if (card < 1 || size_t(card) > cd.positions.size())
        return hxsim_ERROR_PARAMETER(2);
    // Three cases are told apart: no such position, a position with code 0 that holds no card, and
    // a card for which the registry has no hxsim_card object.
    if (cd.positions[card - 1].code == 0)
        return hxsim_ERROR_NO_CARD;
    hxsim_card *k = R.card(r.carrier, card);
    if (!k)
        return hxsim_ERROR_WRONG_MODEL;

    const ViSession h = R.newHandle();
    std::unique_ptr<hxsim_session> s(new hxsim_session);
    s->kind = hxsim_session::Driver;
    s->resource = index;
    s->carrier = r.carrier;
    s->position = card;
    // Marked as driver-owned, which makes hx6500_closeEnv refuse it and keeps it out of
    // hxsim_openEnvs().
    s->env = R.createEnv(r.carrier, card, true);
    s->inst.reset(new hx6620_instEnv);
    // Fields not set below read as zero or null. This must come before the assignments to the
    // record.
    std::memset(s->inst.get(), 0, sizeof(hx6620_instEnv));
    s->inst->head.libEnv = s->env;
    s->inst->baseFreq = k->desc().baseFreq;
    std::memset(&s->vref, 0, sizeof s->vref);
    s->vrefValues = k->desc().vrefs;
    // badVrefCount lets a configuration report a count that differs from its list. When it is
    // larger, the list is padded with zeros, so a reader who trusts the count stays inside the
    // array: 3 voltages and a count of 5 give two extra 0.0.
    s->vrefCount = k->desc().badVrefCount.value_or(int32_t(s->vrefValues.size()));
    if (s->vrefCount > int32_t(s->vrefValues.size()))
        s->vrefValues.resize(size_t(s->vrefCount), 0.0);
    // The pointers lead into the session object itself. They stay valid when s is moved into the
    // map, as the move passes on the pointer and not the object. values is taken after the resize,
    // which may have moved the array.
    s->vref.count = k->desc().vrefCountPresent ? &s->vrefCount : nullptr;
    s->vref.values = s->vrefValues.empty() ? nullptr : s->vrefValues.data();
    s->vref.setVoltRefOutput = hxsim_if_setVoltRefOutput;
    // Set as a null pointer when the card is configured without this interface, so callers have to
    // test it.
    s->inst->head.ifVref = k->desc().vrefInterface ? &s->vref : nullptr;
    R.sessions[h] = std::move(s);
    *vi = h;
    return c.finish(st);
}

HXSIM_EXPORT ViStatus hx6620_close(ViSession vi)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_close", vi, args());
    if (c.done)
        return c.status;
    // From here on c.s no longer points to a session; finish() uses just the values stored in c.
    R.closeSession(vi);
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_reset(ViSession vi)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_reset", vi, args());
    if (c.done)
        return c.status;
    c.card->reset();
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_error_message(ViSession vi, ViStatus status, char *buffer)
{
    (void)vi;
    // vi plays no part, so a text can be asked for without a session, for instance after a failed
    // hx6620_init.
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const PlainCall c = plainCall(R, "hx6620_error_message", args(status));
    if (c.failNow())
        return c.fault;
    if (!buffer)
        return hxsim_ERROR_PARAMETER(3);
    // A status without a text empties the buffer and gives a warning, so the caller can still
    // print the buffer.
    if (!writeMessage(R.cfg.driverMessages, status, buffer, hx6620_ERROR_MESSAGE_LEN))
        return hxsim_WARN_UNKNOWN_STATUS;
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_revision_query(ViSession vi, char *driverRev, char *instrRev)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    // Without a session the driver's revision is available and the instrument's is an empty text.
    // This path must avoid driverCall(), which would refuse the null handle.
    if (vi == VI_NULL) {
        const PlainCall c = plainCall(R, "hx6620_revision_query", args());
        if (c.failNow())
            return c.fault;
        copyText(driverRev, hx6620_REVISION_LEN, R.cfg.driverRevision);
        copyText(instrRev, hx6620_REVISION_LEN, QByteArray());
        return c.finish(VI_SUCCESS);
    }
    const DriverCall c = driverCall(R, "hx6620_revision_query", vi, args());
    if (c.done)
        return c.status;
    const hxsim_cardDesc &d = c.card->desc();
    // A card may carry a driver revision of its own; an empty one falls back to the common one.
    // Either output may be null, as copyText() skips it.
    copyText(driverRev, hx6620_REVISION_LEN, d.driverRevision.isEmpty() ? R.cfg.driverRevision : d.driverRevision);
    copyText(instrRev, hx6620_REVISION_LEN, d.firmware);
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_getGainSet(ViSession vi, ViUInt16 *gains)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_getGainSet", vi, args());
    if (c.done)
        return c.status;
    if (!gains)
        return hxsim_ERROR_PARAMETER(2);
    // The caller's array needs room for hx6620_GAIN_COUNT values; no length is passed in.
    std::memcpy(gains, c.card->desc().gains, sizeof(ViUInt16) * hx6620_GAIN_COUNT);
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_calibrate(ViSession vi)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_calibrate", vi, args());
    if (c.done)
        return c.status;
    // The duration is read while the card is still known to exist, then the wait runs without the
    // lock so that other cards can be used or calibrated meanwhile.
    const double ms = R.realMs(c.card->desc().calibrationMs);
    const int gen = R.generation;
    lock.unlock();
    hxsim_registry::sleepReal(ms);
    lock.lock();
    // Both the configuration and the session may have gone during the wait, so c.card is not
    // touched again and the card is looked up afresh. If it has gone, the call still succeeds and
    // marks nothing.
    if (gen == R.generation) {
        hxsim_session *s = R.session(vi);
        if (hxsim_card *k = s ? R.card(s->carrier, s->position) : nullptr)
            k->calibrated = true;
    }
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_getChanConfig(ViSession vi, ViUInt16 chan, ViInt16 *source, ViInt16 *coupling,
                                           ViUInt16 *gain, ViReal64 *offset, ViInt16 *termination)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_getChanConfig", vi, args(chan));
    if (c.done)
        return c.status;
    // Checked here because channel() is then called with a number from 1 to 4.
    if (chan < 1 || chan > 4)
        return hxsim_ERROR_PARAMETER(2);
    const hxsim_card::Channel &ch = c.card->channel(chan);
    if (source)
        *source = ch.source;
    if (coupling)
        *coupling = ch.coupling;
    if (gain)
        *gain = ch.gain;
    // badOffsetStep shifts what is reported and leaves the stored offset alone, so
    // hxsim_peekChanConfig shows the value without the shift. Each output may be null.
    if (offset)
        *offset = ch.offset + c.card->desc().badOffsetStep.value_or(0.0);
    if (termination)
        *termination = ch.termination;
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_setChanConfig(ViSession vi, ViUInt16 chan, ViInt32 source, ViUInt16 coupling,
                                           ViUInt16 gain, ViReal64 offset, ViUInt16 termination)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_setChanConfig", vi, args(chan, source, coupling, gain, offset, termination));
    if (c.done)
        return c.status;
    // The card checks the values and names the refused one; param() turns that into the status.
    return c.param(c.card->setChanConfig(chan, source, coupling, gain, offset, termination));
}

HXSIM_EXPORT ViStatus hx6620_getFEconf(ViSession vi, ViInt16 *clkTerm, ViReal64 *clkOffset, ViInt16 *synchTerm,
                                       ViReal64 *synchOffset)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_getFEconf", vi, args());
    if (c.done)
        return c.status;
    // Read into locals first, because the card fills references while the caller may pass null for
    // values it does not want.
    int16_t ct, st;
    double co, so;
    c.card->getFEconf(ct, co, st, so);
    if (clkTerm)
        *clkTerm = ct;
    if (clkOffset)
        *clkOffset = co;
    if (synchTerm)
        *synchTerm = st;
    if (synchOffset)
        *synchOffset = so;
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_setFEconf(ViSession vi, ViUInt16 clkTerm, ViReal64 clkOffset, ViUInt16 synchTerm,
                                       ViReal64 synchOffset)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_setFEconf", vi, args(clkTerm, clkOffset, synchTerm, synchOffset));
    if (c.done)
        return c.status;
    return c.param(c.card->setFEconf(clkTerm, clkOffset, synchTerm, synchOffset));
}

// Builds a setter with one value. #NAME gives the name under which the call is reported, so it
// matches the exported name, and METHOD must return 0 or the number of the refused argument.
#define HXSIM_SETTER(NAME, TYPE, METHOD)                                                                 \
    HXSIM_EXPORT ViStatus NAME(ViSession vi, TYPE value)                                                \
    {                                                                                                    \
        hxsim_registry &R = reg();                                                                       \
        Lock lock(R.mutex);                                                                              \
        const DriverCall c = driverCall(R, #NAME, vi, args(value));                                      \
        if (c.done)                                                                                      \
            return c.status;                                                                             \
        return c.param(c.card->METHOD(value));                                                           \
    }

HXSIM_SETTER(hx6620_setChanPattern, ViUInt16, setChanPattern)
HXSIM_SETTER(hx6620_setNScans, ViInt32, setNScans)
HXSIM_SETTER(hx6620_setITRI, ViUInt16, setITRI)
HXSIM_SETTER(hx6620_setSynchSrc, ViInt32, setSynchSrc)
HXSIM_SETTER(hx6620_setClockSrc, ViInt32, setClockSrc)
HXSIM_SETTER(hx6620_setDecimFactor, ViInt32, setDecimFactor)

HXSIM_EXPORT ViStatus hx6620_setDAQmode(ViSession vi, ViInt32 mode, ViUInt16 a, ViUInt16 b)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_setDAQmode", vi, args(mode, a, b));
    if (c.done)
        return c.status;
    // Just mode reaches the card; a and b show up in the recorded arguments and nowhere else.
    return c.param(c.card->setDAQmode(mode));
}

HXSIM_EXPORT ViStatus hx6620_startDAQ(ViSession vi)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_startDAQ", vi, args());
    if (c.done)
        return c.status;
    // The reference output belongs to the carrier, so its cards share it. It is handed over at the
    // start, as hx6500_setVoltRefOutput last left it.
    const double vref = R.carriers[size_t(c.s->carrier)].vrefOutput;
    // A refused start is reported as having no channel to acquire.
    if (!c.card->start(R.now(), vref))
        return hxsim_ERROR_NO_CHANNEL;
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_stopDAQ(ViSession vi)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_stopDAQ", vi, args());
    if (c.done)
        return c.status;
    c.card->stop(R.now());
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_pulseITRI(ViSession vi, ViUInt16 line)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_pulseITRI", vi, args(line));
    if (c.done)
        return c.status;
    if (line > 7)
        return hxsim_ERROR_PARAMETER(2);
    if (line == 2)
        c.card->pulse(R.now());
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_checkAcquisition(ViSession vi, ViInt16 *state, ViInt32 *error, ViInt32 *scans)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_checkAcquisition", vi, args());
    if (c.done)
        return c.status;
    // One time for both values, so state and scan count describe the same moment.
    const double t = R.now();
    const hxsim_cardDesc &d = c.card->desc();
    // badState and badCheckScans replace what is reported, to let tests feed a client odd values;
    // the card's own state is untouched. error is reported as 0.
    if (state)
        *state = d.badState.value_or(ViInt16(c.card->state(t)));
    if (error)
        *error = 0;
    if (scans)
        *scans = d.badCheckScans.value_or(c.card->scansReady(t));
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6620_readAcquisition(ViSession vi, ViInt32 flush, ViInt32 a, ViInt32 b, void *reserved,
                                             ViInt32 *scans, ViReal64 *buffer)
{
    (void)reserved;
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const DriverCall c = driverCall(R, "hx6620_readAcquisition", vi, args(flush, a, b));
    if (c.done)
        return c.status;
    if (flush < 0 || flush > 3)
        return hxsim_ERROR_PARAMETER(2);
    if (!scans)
        return hxsim_ERROR_PARAMETER(6);
    const double t = R.now();
    // A null buffer is accepted while no scans are ready. The test comes before read(), so a
    // refused call does not take scans from the card.
    if (!buffer && c.card->scansReady(t) > 0)
        return hxsim_ERROR_PARAMETER(7);
    // Of the flush values 0 to 3, hx6620_FLUSH_EMPTY alone is told apart; the others act alike. n
    // is the true number of scans per channel, while *scans may carry the configured false one.
    const int32_t n = c.card->read(t, flush == hx6620_FLUSH_EMPTY, buffer);
    *scans = c.card->desc().badReadScans.value_or(n);
    // Keep a copy for tests that compare what the panel shows with what was delivered.
    const uint16_t p = c.card->runPattern();
    // The buffer holds one block of n values for each channel in the pattern, without gaps. With
    // channels 1 and 3 on and n = 100, channel 1 is at 0 to 99 and channel 3 at 100 to 199. Hence
    // block advances for enabled channels alone.
    size_t block = 0;
    for (int ch = 0; ch < 4; ++ch) {
        // Cleared for disabled channels as well, so no values of an earlier read remain.
        R.lastRead[ch].clear();
        if (!(p & (1u << ch)))
            continue;
        if (buffer && n > 0)
            R.lastRead[ch].assign(buffer + block * size_t(n), buffer + (block + 1) * size_t(n));
        ++block;
    }
    // Set even when no scans came, so hxsim_lastRead() can tell an empty read (0) from none at all
    // (-1).
    R.haveLastRead = true;
    return c.finish(VI_SUCCESS);
}

// ---------------------------------------------------------------- common library

HXSIM_EXPORT ViStatus hx6500_getRevision(char *buffer)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const PlainCall c = plainCall(R, "hx6500_getRevision", args());
    if (c.failNow())
        return c.fault;
    if (!buffer)
        return hxsim_ERROR_PARAMETER(1);
    copyText(buffer, hx6500_REVISION_LEN, R.cfg.commonRevision);
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6500_openEnv(ViSession vi, hx6500_head *head)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    hxsim_session *s = R.session(vi);
    const PlainCall c = plainCall(R, "hx6500_openEnv", args(), resourceKeyOf(R, s));
    if (c.failNow())
        return c.fault;
    // Takes a session from viOpen; a driver session is refused, as it got its environment in
    // hx6620_init.
    if (!s || s->kind != hxsim_session::Resource)
        return VI_ERROR_INV_OBJECT;
    if (!head)
        return hxsim_ERROR_PARAMETER(2);
    const hxsim_resourceDesc &r = R.cfg.resources[size_t(s->resource)];
    if (r.carrier < 0)
        return hxsim_ERROR_NOT_CARRIER;
    // Position 0 stands for the carrier as a whole, and false leaves the environment to the
    // caller, who ends it with hx6500_closeEnv.
    head->libEnv = R.createEnv(r.carrier, 0, false);
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6500_closeEnv(hx6500_head *head)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const PlainCall c = plainCall(R, "hx6500_closeEnv", args());
    if (c.failNow())
        return c.fault;
    if (!head)
        return hxsim_ERROR_PARAMETER(1);
    // The pointer is looked up in the registry before it is used, so one that is unknown is
    // refused. A driver's environment ends with its session and not here.
    hxsim_env *e = R.env(head->libEnv);
    if (!e || e->driverOwned)
        return VI_ERROR_INV_OBJECT;
    R.destroyEnv(head->libEnv);
    // The head must not keep the address of the environment just destroyed.
    head->libEnv = nullptr;
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6500_errorMessage(ViStatus status, char *buffer)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const PlainCall c = plainCall(R, "hx6500_errorMessage", args(status));
    if (c.failNow())
        return c.fault;
    if (!buffer)
        return hxsim_ERROR_PARAMETER(2);
    // The same rules as hx6620_error_message, with the common library's own table.
    if (!writeMessage(R.cfg.commonMessages, status, buffer, hx6500_ERROR_MESSAGE_LEN))
        return hxsim_WARN_UNKNOWN_STATUS;
    return c.finish(VI_SUCCESS);
}

HXSIM_EXPORT ViStatus hx6500_delay(ViReal64 ms)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const PlainCall c = plainCall(R, "hx6500_delay", args(ms));
    if (c.failNow())
        return c.fault;
    // Written as !(ms >= 0) so that NaN is refused along with negative values; infinity needs the
    // second test.
    if (!(ms >= 0) || !std::isfinite(ms))
        return hxsim_ERROR_PARAMETER(1);
    const double real = R.realMs(ms);
    // Not taken again after the wait, since finish() uses just the local c.
    lock.unlock();
    hxsim_registry::sleepReal(real);
    return c.finish(VI_SUCCESS);
}

// Interface functions the records point to; counted under hx6500_* names.
extern "C" void *hxsim_if_getInterface(hx6500_env *env, ViInt32 index, ViInt32 flag)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    hxsim_env *e = R.env(env);
    int32_t fault = 0;
    // There is no status to return, so an injected error shows as a null pointer and an injected
    // warning has no effect.
    if (R.enter("hx6500_getInterface", args(index, flag), QByteArray(), -1, fault) && fault < 0)
        return nullptr;
    if (!e)
        return nullptr;
    // Interface 0 is there for every environment, interface 1 only where the carrier's
    // configuration has it. The pointer leads into the environment and ends with it.
    if (index == 0)
        return &e->if0;
    if (index == 1 && R.cfg.carriers[size_t(e->carrier)].interface1)
        return &e->if1;
    return nullptr;
}

extern "C" ViStatus hxsim_if_readReg(hx6500_env *env, ViInt32 card, ViInt32 regOffset, ViUInt16 *value)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const PlainCall c = plainCall(R, "hx6500_readReg", args(card, regOffset));
    if (c.failNow())
        return c.fault;
    hxsim_env *e = R.env(env);
    if (!e)
        return VI_ERROR_INV_OBJECT;
    const hxsim_carrierDesc &cd = R.cfg.carriers[size_t(e->carrier)];
    if (card < 1 || size_t(card) > cd.positions.size())
        return hxsim_ERROR_PARAMETER(2);
    // Reads the configured description, not the hxsim_card object, so a card that hx6620_init
    // refuses as the wrong model can still be identified here.
    const hxsim_cardDesc &d = cd.positions[size_t(card - 1)];
    if (d.code == 0)
        return hxsim_ERROR_NO_CARD;
    if (!value)
        return hxsim_ERROR_PARAMETER(4);
    // Two registers exist: offset 0 with the card's code, and the variant. Other offsets are
    // refused as argument 3.
    if (regOffset == hx6500_REG_VARIANT)
        *value = d.variant;
    else if (regOffset == 0)
        *value = d.code;
    else
        return hxsim_ERROR_PARAMETER(3);
    return c.finish(VI_SUCCESS);
}

extern "C" ViStatus hxsim_if_setVoltRefOutput(hx6500_env *env, ViReal64 value)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const PlainCall c = plainCall(R, "hx6500_setVoltRefOutput", args(value));
    if (c.failNow())
        return c.fault;
    hxsim_env *e = R.env(env);
    if (!e)
        return VI_ERROR_INV_OBJECT;
    if (!std::isfinite(value))
        return hxsim_ERROR_PARAMETER(2);
    // A card's environment accepts only the voltages its list offers.
    if (hxsim_card *k = R.card(e->carrier, e->position)) {
        // An empty list sets no limit. The comparison allows 1e-12 of difference, so a voltage
        // that picked up a rounding error on the way still matches.
        const std::vector<double> &list = k->desc().vrefs;
        if (!list.empty() && std::none_of(list.begin(), list.end(), [value](double v) { return std::fabs(v - value) < 1e-12; }))
            return hxsim_ERROR_PARAMETER(2);
    }
    // Stored for the carrier, so the last call wins whichever card's environment it came through.
    R.carriers[size_t(e->carrier)].vrefOutput = value;
    return c.finish(VI_SUCCESS);
}

// ---------------------------------------------------------------- control functions for tests

HXSIM_EXPORT int hxsim_reload()
{
    // A registry built by this very call has just read the same environment.
    const bool existed = hxsim_registry::exists();
    // Creates the registry if there is none yet, so exists() has to be asked before this line. In
    // that case the status of the first load is returned and nothing is read twice.
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    return existed ? R.reload() : R.loadStatus;
}

HXSIM_EXPORT int hxsim_callCount(const char *function)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    // Null asks for the total over the functions; a name that was not called gives 0. The hxsim_*
    // functions do not report themselves to R.enter(), so asking does not change the result.
    if (!function)
        return R.total;
    return R.counts.value(QByteArray(function), 0);
}

HXSIM_EXPORT void hxsim_resetCounts()
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    R.resetCounts();
}

HXSIM_EXPORT int hxsim_lastArgs(const char *function, char *buf, int len)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    if (!function)
        return -1;
    auto it = R.lastArgs.constFind(QByteArray(function));
    if (it == R.lastArgs.constEnd())
        return -1;
    if (buf && len > 0)
        std::snprintf(buf, size_t(len), "%s", it.value().constData());
    // The full length without the end byte, even when buf was too short. A caller can ask with a
    // null buf first and then pass a buffer of that length plus 1.
    return it.value().size();
}

HXSIM_EXPORT int hxsim_callLog(char *buf, int len)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    // One line per entry, each with a newline, under the same length rule as hxsim_lastArgs.
    QByteArray all;
    for (const QByteArray &line : R.log) {
        all += line;
        all += '\n';
    }
    if (buf && len > 0)
        std::snprintf(buf, size_t(len), "%s", all.constData());
    return all.size();
}

HXSIM_EXPORT int hxsim_lastRead(int channel, double *buf, int max)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    // -1 means a wrong channel or no read so far; a channel that was off in the last read gives 0.
    if (channel < 1 || channel > 4 || !R.haveLastRead)
        return -1;
    const std::vector<double> &v = R.lastRead[channel - 1];
    if (buf && max > 0)
        std::copy(v.begin(), v.begin() + std::min<size_t>(v.size(), size_t(max)), buf);
    // The number of values held, which may exceed the number copied when max is smaller.
    return int(v.size());
}

HXSIM_EXPORT int hxsim_openSessions()
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    // Counts resource managers and find lists too, so a test for leaks has to close those before
    // it expects 0.
    return int(R.sessions.size());
}

HXSIM_EXPORT int hxsim_openEnvs()
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    int n = 0;
    // Environments that belong to driver sessions are left out; what remains came from
    // hx6500_openEnv and is still to be closed.
    for (auto &kv : R.envs)
        if (!kv.second->driverOwned)
            ++n;
    return n;
}

HXSIM_EXPORT int hxsim_maxConcurrentOpens()
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    return R.maxSleepingOpens;
}

HXSIM_EXPORT int hxsim_addFault(const char *function, int status, int call, int first)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    // call and first are two ways of choosing the calls, so at most one may be nonzero; both may
    // be 0.
    if (!function || !*function || call < 0 || first < 0 || (call && first))
        return -1;
    hxsim_fault f;
    f.function = function;
    f.status = status;
    f.call = call;
    f.first = first;
    // A negative status makes the chosen call fail before its work, a positive one replaces its
    // success.
    R.cfg.faults.push_back(f);
    return 0;
}

HXSIM_EXPORT void hxsim_clearFaults()
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    // Empties the whole list, whether an entry came from hxsim_addFault or from elsewhere.
    R.cfg.faults.clear();
}

HXSIM_EXPORT int hxsim_defaultSystem(char *buf, int len)
{
    // Works without the registry, so asking for the text does not load a configuration. The return
    // value again is the full length.
    const char *text = hxsim_config::defaultSystemJson();
    if (buf && len > 0)
        std::snprintf(buf, size_t(len), "%s", text);
    return int(std::strlen(text));
}

HXSIM_EXPORT double hxsim_voltRefOutput(const char *resource)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    const hxsim_resourceDesc *r = resource ? R.resourceByName(resource) : nullptr;
    // NaN stands for an unknown resource or one without a carrier, since every ordinary number
    // could be a real output value.
    if (!r || r->carrier < 0)
        return std::nan("");
    return R.carriers[size_t(r->carrier)].vrefOutput;
}

HXSIM_EXPORT int hxsim_fireExternal(const char *event)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    if (!event)
        return -1;
    const QByteArray e(event);
    // Maps the event's name to the one-letter code that fire() takes. The names must match
    // exactly, in lower case.
    char code = 0;
    if (e == "synch")
        code = 's';
    else if (e == "trigger")
        code = 't';
    else if (e == "clock")
        code = 'c';
    else
        return -1;
    // Taken once, so the cards see the event at the same moment. The result is the number of cards
    // that reacted, which may be 0.
    const double t = R.now();
    int n = 0;
    for (hxsim_carrierState &c : R.carriers)
        for (auto &card : c.cards)
            if (card && card->fire(code, t))
                ++n;
    return n;
}

namespace {
// Finds a card by resource name and position, without a session. Null when the name is unknown or
// the resource has no carrier.
hxsim_card *peekCard(hxsim_registry &R, const char *resource, int card)
{
    const hxsim_resourceDesc *r = resource ? R.resourceByName(resource) : nullptr;
    return r && r->carrier >= 0 ? R.card(r->carrier, card) : nullptr;
}
} // namespace

HXSIM_EXPORT int hxsim_peekChanConfig(const char *resource, int card, int chan, int *source, int *coupling,
                                      int *gain, double *offset, int *termination)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    // The peek functions need no session and are not recorded, so a test can look at a card
    // without disturbing the call counts.
    hxsim_card *k = peekCard(R, resource, card);
    if (!k || chan < 1 || chan > 4)
        return -1;
    const hxsim_card::Channel &c = k->channel(chan);
    if (source)
        *source = c.source;
    if (coupling)
        *coupling = c.coupling;
    if (gain)
        *gain = c.gain;
    // The stored offset, without the badOffsetStep that hx6620_getChanConfig adds.
    if (offset)
        *offset = c.offset;
    if (termination)
        *termination = c.termination;
    return 0;
}

HXSIM_EXPORT int hxsim_peekFEconf(const char *resource, int card, int *clkTerm, double *clkThreshold, int *synchTerm,
                                  double *synchThreshold)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    hxsim_card *k = peekCard(R, resource, card);
    if (!k)
        return -1;
    // Read from the card's fields directly, not through getFEconf(), which the driver call uses.
    if (clkTerm)
        *clkTerm = k->clkTerm;
    if (clkThreshold)
        *clkThreshold = k->clkThr;
    if (synchTerm)
        *synchTerm = k->synchTerm;
    if (synchThreshold)
        *synchThreshold = k->synchThr;
    return 0;
}

HXSIM_EXPORT int hxsim_peekState(const char *resource, int card)
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    hxsim_card *k = peekCard(R, resource, card);
    // The card's own state, without the badState that hx6620_checkAcquisition may report; -1 when
    // there is no card.
    return k ? k->state(R.now()) : -1;
}

HXSIM_EXPORT double hxsim_timeScale()
{
    hxsim_registry &R = reg();
    Lock lock(R.mutex);
    return R.cfg.timeScale;
}

// Every export has exactly the shape the binding calls it with.
#define HXSIM_SHAPE(NAME, TYPE) static_assert(std::is_same<decltype(&NAME), TYPE>::value, #NAME)
// C linkage keeps no argument types in the symbol, so a changed signature would still load and
// then be called wrongly. These checks stop the build instead; a new export needs its line here.
HXSIM_SHAPE(viOpenDefaultRM, viOpenDefaultRM_t);
HXSIM_SHAPE(viFindRsrc, viFindRsrc_t);
HXSIM_SHAPE(viFindNext, viFindNext_t);
HXSIM_SHAPE(viOpen, viOpen_t);
HXSIM_SHAPE(viClose, viClose_t);
HXSIM_SHAPE(viGetAttribute, viGetAttribute_t);
HXSIM_SHAPE(hx6620_init, hx6620_init_t);
HXSIM_SHAPE(hx6620_close, hx6620_close_t);
HXSIM_SHAPE(hx6620_reset, hx6620_reset_t);
HXSIM_SHAPE(hx6620_error_message, hx6620_error_message_t);
HXSIM_SHAPE(hx6620_revision_query, hx6620_revision_query_t);
HXSIM_SHAPE(hx6620_getGainSet, hx6620_getGainSet_t);
HXSIM_SHAPE(hx6620_calibrate, hx6620_calibrate_t);
HXSIM_SHAPE(hx6620_getChanConfig, hx6620_getChanConfig_t);
HXSIM_SHAPE(hx6620_setChanConfig, hx6620_setChanConfig_t);
HXSIM_SHAPE(hx6620_getFEconf, hx6620_getFEconf_t);
HXSIM_SHAPE(hx6620_setFEconf, hx6620_setFEconf_t);
HXSIM_SHAPE(hx6620_setChanPattern, hx6620_setChanPattern_t);
HXSIM_SHAPE(hx6620_setNScans, hx6620_setNScans_t);
HXSIM_SHAPE(hx6620_setITRI, hx6620_setITRI_t);
HXSIM_SHAPE(hx6620_setSynchSrc, hx6620_setSynchSrc_t);
HXSIM_SHAPE(hx6620_setClockSrc, hx6620_setClockSrc_t);
HXSIM_SHAPE(hx6620_setDAQmode, hx6620_setDAQmode_t);
HXSIM_SHAPE(hx6620_setDecimFactor, hx6620_setDecimFactor_t);
HXSIM_SHAPE(hx6620_startDAQ, hx6620_startDAQ_t);
HXSIM_SHAPE(hx6620_stopDAQ, hx6620_stopDAQ_t);
HXSIM_SHAPE(hx6620_pulseITRI, hx6620_pulseITRI_t);
HXSIM_SHAPE(hx6620_checkAcquisition, hx6620_checkAcquisition_t);
HXSIM_SHAPE(hx6620_readAcquisition, hx6620_readAcquisition_t);
HXSIM_SHAPE(hx6500_getRevision, hx6500_getRevision_t);
HXSIM_SHAPE(hx6500_openEnv, hx6500_openEnv_t);
HXSIM_SHAPE(hx6500_closeEnv, hx6500_closeEnv_t);
HXSIM_SHAPE(hx6500_errorMessage, hx6500_errorMessage_t);
HXSIM_SHAPE(hx6500_delay, hx6500_delay_t);
// These three are reached through pointers in the interface records, not by name, but the same
// types have to hold.
HXSIM_SHAPE(hxsim_if_getInterface, hx6500_getInterface_t);
HXSIM_SHAPE(hxsim_if_readReg, hx6500_readReg_t);
HXSIM_SHAPE(hxsim_if_setVoltRefOutput, hx6500_setVoltRefOutput_t);
