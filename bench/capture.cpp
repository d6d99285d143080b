// korvid6620-capture against the simulated card at 1 MHz in real time, four channels, each
// record a CSV file: records per second beside the bound of the acquisition time and the 50 ms
// poll (a record can end only at a poll: ceil(acquisition / 50 ms) polls at best), and the
// process's peak memory beside the record's own size and the program doing nothing (--version:
// Qt Core and the program's libraries). Start-up is taken out of the rate by timing a short
// and a long run and dividing the records between them by the time between them. Medians of
// three. Prints the figures; asserts nothing.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "SimSystem.h"

extern char **environ;

namespace {

const double kRate = 1.0e6;
const double kPollS = 0.050;
const int kRepeats = 3;

struct Run {
    bool ok = false;
    double seconds = 0.0;
    long peakKiB = 0;
};

// Runs the program to its end; its own peak resident size from wait4.
Run runProgram(const QStringList &args)
{
    std::vector<QByteArray> bytes;
    bytes.push_back(QFile::encodeName(QCoreApplication::applicationDirPath() + "/korvid6620-capture"));
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    Run r;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return r;
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = t.nsecsElapsed() / 1e9;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakKiB = usage.ru_maxrss;
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString system = dir.filePath("system.json");
    {
        QFile f(system);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(SimSystem::oneCard("\"baseFreq\": 1000000, \"noise\": 0.001", 1.0));
    }
    qputenv("KORVID_SIM_SYSTEM", QFile::encodeName(system));
    const Run idle = runProgram({"--version"});
    // The card opened and a record of 10 scans measured: the simulator and its buffers loaded.
    const Run opened = runProgram({"--resource", SimSystem::oneCardResource, "--scans", "10", "--measure=json", "-q"});
    std::printf("korvid6620-capture, 4 channels at 1 MHz, CSV files; medians of %d runs (a shared machine: noisy)\n",
                kRepeats);
    std::printf("%8s %8s %11s %9s %7s %11s %11s %11s %11s\n", "scans", "records", "records/s", "bound/s", "ratio",
                "peak MiB", "record MiB", "baseline", "target MiB");
    const struct {
        int scans, shortRun, longRun;
    } rows[] = {{1000, 5, 45}, {65534, 3, 23}};
    for (const auto &row : rows) {
        std::vector<double> rates, peaks;
        for (int k = 0; k < kRepeats; ++k) {
            auto take = [&](int count) {
                QTemporaryDir out;
                return runProgram({"--resource", SimSystem::oneCardResource, "--scans", QString::number(row.scans),
                                   "--count", QString::number(count), "-q", "-o", out.filePath("run")});
            };
            const Run shortRun = take(row.shortRun), longRun = take(row.longRun);
            if (!shortRun.ok || !longRun.ok) {
                std::printf("%8d  run failed\n", row.scans);
                return 1;
            }
            rates.push_back((row.longRun - row.shortRun) / (longRun.seconds - shortRun.seconds));
            peaks.push_back(longRun.peakKiB / 1024.0);
        }
        const double bound = 1.0 / (std::ceil(row.scans / kRate / kPollS) * kPollS);
        const double recordMiB = (row.scans * 4.0 + row.scans) * sizeof(double) / (1024.0 * 1024.0);
        const double baseline = idle.peakKiB / 1024.0;
        const double rate = median(rates);
        std::printf("%8d %8d %11.2f %9.2f %6.0f%% %11.1f %11.2f %11.1f %11.1f\n", row.scans, row.longRun - row.shortRun,
                    rate, bound, 100.0 * rate / bound, median(peaks), recordMiB, baseline, 3 * recordMiB + baseline);
    }
    std::printf("targets: records/s >= 95%% of the bound; peak <= 3 x record + baseline (--version's peak)\n");
    std::printf("peak with the card open and a 10-scan record: %.1f MiB\n", opened.peakKiB / 1024.0);
    // The writer's thread keeps a malloc arena of its own; one arena for all shows what that costs.
    qputenv("MALLOC_ARENA_MAX", "1");
    {
        QTemporaryDir out;
        const Run one = runProgram({"--resource", SimSystem::oneCardResource, "--scans", "65534", "--count", "20", "-q",
                                    "-o", out.filePath("run")});
        std::printf("peak at 65534 scans, 20 records, with MALLOC_ARENA_MAX=1: %.1f MiB\n", one.peakKiB / 1024.0);
    }
    qunsetenv("MALLOC_ARENA_MAX");
    // The same run into one HDF5 file, each record flushed to the disk before the next.
    {
        QTemporaryDir out;
        const Run run = runProgram({"--resource", SimSystem::oneCardResource, "--scans", "65534", "--count", "20", "-q",
                                    "-o", out.filePath("run.h5")});
        std::printf("peak at 65534 scans, 20 records into one HDF5 run file: %.1f MiB (target %.1f MiB)\n",
                    run.peakKiB / 1024.0, 3 * 65534 * 5 * 8.0 / (1024.0 * 1024.0) + idle.peakKiB / 1024.0);
    }
    return 0;
}
