// Wall time of N parallel viOpen + openEnv + attribute + closeEnv + viClose against the
// simulator, each resource with the same latency: should stay close to one latency.
// Usage: bench_sim_open [threads=128] [latencyMs=500]
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "SimSystem.h"
#include "hx_api.h"

// Loads a generated system of n resources into the simulator, then opens, queries and closes them
// from n threads at once and prints the elapsed time as a multiple of the latency. The threads
// share only the resource manager session, which stays open until they have all been joined.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number, so "abc" runs 1 thread, not 128.
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 128;
    const int latency = argc > 2 ? std::max(0, std::atoi(argv[2])) : 500;

    QByteArray json = R"({"carriers": [{"id": "c", "model": 6510, "positions": [{"code": "0x6620"}]}], "resources": [)";
    for (int i = 0; i < n; ++i)
        json += QByteArray(i ? "," : "") + "{\"name\": \"TCPIP0::10.2." + QByteArray::number(i / 250) + "." +
                QByteArray::number(i % 250) + "::INSTR\", \"kind\": \"lxi\", \"carrier\": \"c\", \"address\": \"x\", \"latencyMs\": " +
                QByteArray::number(latency) + "}";
    json += "]}";
    if (!SimSystem::load(json)) {
        std::fprintf(stderr, "the simulator did not load the system\n");
        return 1;
    }
    ViSession rm = 0;
    viOpenDefaultRM(&rm);
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([rm, i] {
            const QByteArray name = "TCPIP0::10.2." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250) + "::INSTR";
            ViSession vi = 0;
            if (viOpen(rm, name.constData(), VI_NO_LOCK, 0, &vi) != VI_SUCCESS)
                return;
            hx6500_head head;
            std::memset(&head, 0, sizeof head);
            if (hx6500_openEnv(vi, &head) == VI_SUCCESS) {
                char addr[256];
                viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, addr);
                hx6500_closeEnv(&head);
            }
            viClose(vi);
        });
    }
    for (std::thread &th : threads)
        th.join();
    const qint64 ms = t.elapsed();
    viClose(rm);
    // With 500 ms latency, 520 ms of wall time prints 1.04 latencies. A latency of 0 prints 0.00
    // instead of dividing by zero.
    std::printf("%d parallel queries, latency %d ms: %lld ms wall (%.2f latencies), at most %d waiting at once\n", n,
                latency, static_cast<long long>(ms), latency ? double(ms) / latency : 0.0, SimSystem::maxConcurrentOpens());
    return 0;
}
