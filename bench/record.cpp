// Saving and opening the largest record (65534 scans x 4 channels): saving beside a bare write
// of the same bytes and beside the same bytes saved atomically through QSaveFile; opening beside
// a bare from_chars loop over the same numbers and beside pandas.read_csv of the same file. Run
// it under "taskset -c 0" for one processor.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <cstring>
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

Timing summary(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// Every number of the data rows of a record file, parsed in turn; their sum.
double bareParse(const QByteArray &bytes)
{
    const char *p = bytes.constData(), *end = p + bytes.size();
    // The data start after the header row, the last line that begins with a letter.
    const char *header = std::strstr(p, "time_s");
    p = static_cast<const char *>(std::memchr(header, '\n', static_cast<size_t>(end - header))) + 1;
    double sum = 0.0, v = 0.0;
    while (p < end) {
        p = std::from_chars(p, end, v).ptr + 1;
        sum += v;
    }
    return sum;
}

// The median time pandas.read_csv takes for the file, in ms; 0 without pandas.
double pandasReadMs(const QString &path, bool roundTrip)
{
    const QString script = QStringLiteral(
        "import sys, time, statistics\n"
        "import pandas\n"
        "ms = []\n"
        "for i in range(21):\n"
        "    t = time.perf_counter()\n"
        "    pandas.read_csv(sys.argv[1], comment='#'%1)\n"
        "    ms.append((time.perf_counter() - t) * 1000)\n"
        "print(statistics.median(ms))\n")
                               .arg(roundTrip ? QStringLiteral(", float_precision='round_trip'") : QString());
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        return 0.0;
    return python.readAllStandardOutput().trimmed().toDouble();
}

template <typename F>
double bestMs(F f, int runs = 31)
{
    return timeMs(f, runs).best;
}

volatile double sink = 0.0;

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

    const Timing saving = timeMs([&] { hx6620fp_recordFile::write(path, r, nullptr); }, 31);
    const double save = saving.best;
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
    const Timing bareSaving = timeMs(
        [&] {
            QSaveFile f(saved);
            f.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            f.write(bytes);
            f.commit();
        },
        31);
    const double bareSave = bareSaving.best;
    hx6620fp_recordFile::Record back;
    // Opening beside a bare from_chars loop over the same numbers, already in memory, on this
    // thread; rounds alternate so that both see the same machine.
    const int readRuns = 101;
    auto openOnce = [&] { hx6620fp_recordFile::read(path, back, nullptr); };
    std::vector<double> openMs, parseMs;
    for (int i = 0; i < readRuns; ++i) {
        openMs.push_back(timeMs(openOnce, 1).best);
        parseMs.push_back(timeMs([&] { sink = bareParse(bytes); }, 1).best);
    }
    const Timing open = summary(openMs);
    const Timing bareParsing = summary(parseMs);
    const double pandasMs = pandasReadMs(path, false);
    const double pandasExactMs = pandasReadMs(path, true);

    int processors = QThread::idealThreadCount();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        processors = std::min(processors, CPU_COUNT(&set));
    std::printf("record %d scans x 4 channels, %lld bytes, %d processors\n", scans,
                static_cast<long long>(bytes.size()), processors);
    std::printf("save  %8.2f ms   bare write %6.2f ms (%.1fx)   bare write + sync %6.2f ms (%.1fx)\n", save,
                bareWrite, save / bareWrite, bareWriteSync, save / bareWriteSync);
    std::printf("                 same bytes through QSaveFile (write + commit) %6.2f ms (%.1fx)   "
                "medians %.2f ms and %.2f ms (%.2fx; target <= 3x)\n",
                bareSave, save / bareSave, saving.median, bareSaving.median, saving.median / bareSaving.median);
    std::printf("open  %8.2f ms   bare from_chars loop over the same numbers %6.2f ms (%.2fx)   "
                "medians %.2f ms and %.2f ms (%.2fx; target <= 1.5x)\n",
                open.best, bareParsing.best, open.best / bareParsing.best, open.median, bareParsing.median,
                open.median / bareParsing.median);
    if (pandasMs > 0.0)
        std::printf("      pandas.read_csv (median) %6.2f ms (open %.2fx; target < 1x)   "
                    "with float_precision='round_trip' %6.2f ms (%.2fx)\n",
                    pandasMs, open.median / pandasMs, pandasExactMs, open.median / pandasExactMs);
    else
        std::printf("      pandas.read_csv: not measured (no /usr/bin/python3 with pandas)\n");
    return back.scans() == scans ? 0 : 1;
}
