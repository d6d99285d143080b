// Saving and opening the largest record (65534 scans x 4 channels), beside a bare write and
// read of the same number of bytes, and beside the same bytes saved atomically through QSaveFile.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include "hx6620fp_recordFile.h"

namespace {

struct Timing {
    double best = 0.0;
    double median = 0.0;
};

// Best and median of the runs, in ms; with pauseUs, each run after that pause untimed.
template <typename F>
Timing timeMs(F f, int runs, int pauseUs = 0)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        if (pauseUs > 0)
            usleep(static_cast<useconds_t>(pauseUs));
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

template <typename F>
double bestMs(F f, int runs = 31)
{
    return timeMs(f, runs).best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int scans = 65534;
    hx6620fp_recordFile::Record r;
    r.chanPattern = 0xF;
    r.meta = {{"program", "bench"}};
    for (int j = 0; j < scans; ++j)
        r.time.push_back(j / 625000.0);
    for (int k = 0; k < 4 * scans; ++k)
        r.values.push_back(1.7 * std::sin(k * 0.0137) + 1e-7 * (k % 97));
    const QString path = dir.filePath("record.csv");
    const QString bare = dir.filePath("bare.bin");

    const double save = bestMs([&] { hx6620fp_recordFile::write(path, r, nullptr); });
    const QByteArray bytes = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const double bareWrite = bestMs([&] {
        QFile f(bare);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    });
    const double bareWriteSync = bestMs([&] {
        QFile f(bare);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.flush();
        fdatasync(f.handle());
    });
    // The same bytes by the same atomic, durable path as the save, without the formatting.
    const QString saved = dir.filePath("saved.bin");
    const double bareSave = bestMs([&] {
        QSaveFile f(saved);
        f.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        f.write(bytes);
        f.commit();
    });
    hx6620fp_recordFile::Record back;
    // Opening is quick enough to be timed often; the reference as often. Back to back, and each
    // after a pause as a single open by the user comes, when the worker threads sleep.
    const int readRuns = 201;
    auto openOnce = [&] { hx6620fp_recordFile::read(path, back, nullptr); };
    auto bareReadOnce = [&] {
        QFile f(bare);
        f.open(QIODevice::ReadOnly);
        volatile qint64 n = f.readAll().size();
        (void)n;
    };
    const Timing open = timeMs(openOnce, readRuns);
    const Timing bareRead = timeMs(bareReadOnce, readRuns);
    const int pauseUs = 20000;
    const Timing openPaused = timeMs(openOnce, 51, pauseUs);
    const Timing bareReadPaused = timeMs(bareReadOnce, 51, pauseUs);

    int processors = QThread::idealThreadCount();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        processors = std::min(processors, CPU_COUNT(&set));
    std::printf("record %d scans x 4 channels, %lld bytes, %d processors\n", scans,
                static_cast<long long>(bytes.size()), processors);
    std::printf("save  %8.2f ms   bare write %6.2f ms (%.1fx)   bare write + sync %6.2f ms (%.1fx)\n", save,
                bareWrite, save / bareWrite, bareWriteSync, save / bareWriteSync);
    std::printf("                 same bytes through QSaveFile (write + commit) %6.2f ms (%.1fx)\n", bareSave,
                save / bareSave);
    auto openLine = [](const char *what, const Timing &o, const Timing &r) {
        std::printf("%s %8.2f ms   bare read  %6.2f ms (%.1fx)   medians %.2f ms and %.2f ms (%.1fx)\n", what, o.best,
                    r.best, o.best / r.best, o.median, r.median, o.median / r.median);
    };
    openLine("open ", open, bareRead);
    openLine("  each after a pause of 20 ms:\n      ", openPaused, bareReadPaused);
    return back.scans() == scans ? 0 : 1;
}
