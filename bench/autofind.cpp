// Wall time of the search over many slow LXI resources, against the longest single query.
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

#include "SimSystem.h"
#include "hx6500fp_fcSelect.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx_api.h"

namespace {

// Generates systems of many equally slow resources on one carrier and times autoFind over each.
// For every size, run first measures single queries on their own, then the whole search, and
// prints the ratio: near 1 when the queries overlap, near the resource count when they run one by
// one. The built-in system is timed last.
QByteArray lxiSystem(int resources, int latencyMs)
{
    QByteArray json = R"({"carriers": [{"id": "c", "model": 6510, "positions": [{"code": "0x6540"}]}], "resources": [)";
    for (int i = 0; i < resources; ++i) {
        const QByteArray address = "10.1." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250 + 1);
        json += QByteArray(i ? "," : "") + R"({"name": "TCPIP0::)" + address + R"(::INSTR", "kind": "lxi", )" +
                R"("carrier": "c", "address": ")" + address + R"(", "latencyMs": )" + QByteArray::number(latencyMs) +
                "}";
    }
    return json + "]}";
}

// The longest of a few single queries of the first resource, each on its own.
double longestSingleMs(hx6620_fc &fc)
{
    // Must match the name lxiSystem builds for i = 0.
    char name[] = "TCPIP0::10.1.0.1::INSTR";
    double longest = 0;
    for (int i = 0; i < 3; ++i) {
        ViSession rm = 0;
        viOpenDefaultRM(&rm);
        getResourceInfo_params_t p;
        p.fc = &fc;
        p.rm = rm;
        p.info.name = QString::fromLatin1(name);
        QElapsedTimer t;
        // The session is opened before the clock starts and closed after it is read, so neither
        // counts.
        t.start();
        getResourceInfo(&p);
        longest = std::max(longest, t.nsecsElapsed() / 1e6);
        viClose(rm);
    }
    return longest;
}

void run(hx6620_fc &fc, int resources, int latencyMs)
{
    if (!SimSystem::load(lxiSystem(resources, latencyMs))) {
        std::printf("%4d resources: the simulator rejected the system\n", resources);
        return;
    }
    const double single = longestSingleMs(fc);
    hx6500fp_fcSelect select(&fc, 0);
    // Clears what the single queries counted, so the concurrency printed below is the search's
    // own.
    SimSystem::resetCounts();
    QElapsedTimer t;
    t.start();
    select.autoFind();
    const double wall = t.nsecsElapsed() / 1e6;
    std::printf("%4d LXI resources, %d ms opens: autoFind %8.1f ms, longest single query %6.1f ms, ratio %5.2f, "
                "opens waiting at once %d\n",
                resources, latencyMs, wall, single, wall / single,
                SimSystem::maxConcurrentOpens());
}

} // namespace

int main(int argc, char *argv[])
{
    // Must precede QApplication, which picks its platform when constructed; a platform set by the
    // user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    hx6620_fc fc;
    hx6500fp_setModelText(fc.modelText());

    run(fc, 128, 300);
    run(fc, 500, 300);

    SimSystem::loadDefault();
    hx6500fp_fcSelect select(&fc, 0);
    QElapsedTimer t;
    t.start();
    const int found = select.autoFind();
    std::printf("built-in system: autoFind %.1f ms, %d selectable cards\n", t.nsecsElapsed() / 1e6, found);
    return 0;
}
