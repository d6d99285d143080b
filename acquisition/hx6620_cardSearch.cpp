/*
 * Finds the cards by opening every instrument resource VISA reports. run collects the names, has
 * query open each one and list its carrier's positions, and then joins the results. Each query
 * writes only to its own Resource, so the pool's threads need no lock for the results; dropping
 * repeated LXI carriers waits until all of them have finished. A resource that cannot be opened
 * simply contributes no cards.
 */
#include "hx6620_cardSearch.h"

#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hx_api.h"

namespace {

// A code matches when its bits under mask equal match. The mask 0xFCFF ignores bits 8 and 9, so
// 0x6430, 0x6530, 0x6630 and 0x6730 are all shown as 0x6630.
struct Substitution {
    uint16_t mask, match, shown;
};
// Tested in order, the first match wins.
const Substitution moduleSubstitutions[] = {
    {0xFFFF, 0x0606, 0x6606}, {0xFFFF, 0x0614, 0x6614}, {0xFFFF, 0x6607, 0x6606},
    {0xFFFF, 0x6621, 0x6620}, {0xFCFF, 0x6430, 0x6630},
};
const int maxPoolThreads = 128;

struct Resource {
    QString name;
    QString key;  // TCP/IP address of an LXI carrier
    QList<hx6620_cardSearch::Card> cards;
};

// The variant letters of a 6606 or 6614, "-XY"; empty when they cannot be read.
QString variantSuffix(hx6500_env *env, int position)
{
    auto *if1 = env->getInterface ? static_cast<hx6500_interface1 *>(env->getInterface(env, 1, 1)) : nullptr;
    ViUInt16 v = 0;
    if (!if1 || !if1->readReg || if1->readReg(env, position, hx6500_REG_VARIANT, &v) < 0)
        return QString();
    char letters[3];
    // The register holds one letter per byte, high byte first: 0x4243 reads "BC".
    std::snprintf(letters, sizeof letters, "%c%c", char(v >> 8), char(v & 0xFF));
    return QStringLiteral("-") + QString::fromLatin1(letters);
}

void listCards(Resource &r, hx6500_env *env)
{
    const hx6500_carrierDesc *carrier = env->carrier;
    // The reported count is clamped so that the loop cannot index moduleCode beyond
    // hx6500_MAX_POSITIONS entries.
    const int positions = std::max(0, std::min<int>(carrier->positionCount, hx6500_MAX_POSITIONS));
    for (int p = 1; p <= positions; ++p) {
        const uint16_t code = carrier->moduleCode[p - 1];
        if (code == 0)
            continue;
        hx6620_cardSearch::Card card;
        card.resource = r.name;
        card.number = p;
        card.code = code;
        const uint16_t shown = hx6620_cardSearch::shownCode(code);
        // The code is written in hexadecimal because its hex digits are the model number: 0x6620
        // becomes "6620".
        card.model = QStringLiteral("%1").arg(shown, 4, 16, QChar(' ')).trimmed();
        if (shown == 0x6606 || shown == 0x6614)
            card.model += variantSuffix(env, p);
        // Judged by the reported code, not the shown one: 0x6621 is listed as 6620 but not marked
        // openable.
        card.openable = code == 0x6620;
        r.cards.append(card);
    }
}

void query(ViSession rm, Resource &r)
{
    ViSession vi = 0;
    const QByteArray name = r.name.toLatin1();
    if (viOpen(rm, name.constData(), VI_NO_LOCK, 0, &vi) < 0)
        return;
    hx6500_head head;
    std::memset(&head, 0, sizeof head);
    head.rm = rm;
    if (hx6500_openEnv(vi, &head) < 0) {
        viClose(vi);
        return;
    }
    // The attribute is received in a zeroed, aligned buffer with room to spare, and its first two
    // bytes are then copied out as the interface type.
    alignas(8) unsigned char raw[8] = {0};
    viGetAttribute(vi, VI_ATTR_INTF_TYPE, raw);
    ViUInt16 intfType = 0;
    std::memcpy(&intfType, raw, sizeof intfType);
    if (intfType == VI_INTF_TCPIP) {
        char address[256];
        std::memset(address, 0, sizeof address);
        viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, address);
        address[sizeof address - 1] = '\0';
        r.key = QString::fromLatin1(address);
    }
    if (head.libEnv && head.libEnv->carrier)
        listCards(r, head.libEnv);
    // The environment was opened on vi, so it is closed before the session.
    hx6500_closeEnv(&head);
    viClose(vi);
}

std::vector<Resource> findResources(ViSession rm)
{
    std::vector<Resource> found;
    ViFindList list = 0;
    ViUInt32 count = 0;
    char buffer[VI_FIND_BUFLEN];
    std::memset(buffer, 0, sizeof buffer);
    if (viFindRsrc(rm, "?*INSTR", &list, &count, buffer) != VI_SUCCESS)
        return found;
    ViStatus next = VI_SUCCESS;
    // On entry buffer holds a name not yet stored, the first one coming from viFindRsrc. The loop
    // ends when the count is used up or viFindNext fails, whichever comes first.
    while (count > 0 && next == VI_SUCCESS) {
        buffer[sizeof buffer - 1] = '\0';
        Resource r;
        r.name = QString::fromLatin1(buffer);
        found.push_back(r);
        --count;
        std::memset(buffer, 0, sizeof buffer);
        next = viFindNext(list, buffer);
    }
    viClose(list);
    return found;
}

} // namespace

uint16_t hx6620_cardSearch::shownCode(uint16_t reported)
{
    for (const Substitution &s : moduleSubstitutions)
        if ((reported & s.mask) == s.match)
            return s.shown;
    return reported;
}

QList<hx6620_cardSearch::Card> hx6620_cardSearch::run()
{
    QList<Card> cards;
    ViSession rm = 0;
    if (viOpenDefaultRM(&rm) < 0)
        return cards;
    // The pool's tasks keep references to these elements, so the vector must not grow or shrink
    // until waitForDone returns.
    std::vector<Resource> found = findResources(rm);

    // Everything but LXI is asked at once; LXI resources wait for the network in parallel.
    QThreadPool pool;
    // One thread per resource up to the limit, and at least one when nothing was found: 3
    // resources give 3 threads, 200 give 128.
    pool.setMaxThreadCount(std::max(1, std::min(int(found.size()), maxPoolThreads)));
    for (Resource &r : found) {
        if (r.name.toUpper().contains(QLatin1String("TCPIP")))
            pool.start([rm, &r] { query(rm, r); });
        else
            query(rm, r);
    }
    // The tasks use rm and fill found, so they must end before the session is closed and the
    // results are read.
    pool.waitForDone();
    viClose(rm);

    QStringList keys;
    for (const Resource &r : found) {
        // Resources without an address have an empty key and are never taken for repeats of each
        // other.
        if (!r.key.isEmpty()) {
            if (keys.contains(r.key))
                continue;
            keys.append(r.key);
        }
        cards += r.cards;
    }
    return cards;
}
