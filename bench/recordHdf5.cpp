// HDF5 records: saving and opening the largest record (65534 scans x 4 channels) beside a bare
// write and read of the same bytes and beside CSV; a run of 1000 records of 1000 scans into one
// run file beside 1000 CSV files (time and bytes on disk). Medians; the machine may be shared.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "hx6620fp_hdf5File.h"
#include "hx6620fp_hdf5Run.h"
#include "hx6620fp_recordFile.h"

namespace {

using Record = hx6620fp_recordFile::Record;

// Median of the runs, in ms.
template <typename F>
double medianMs(F f, int runs)
{
    // Every run counts, the first included, and whatever f leaves behind (a file, a filled record)
    // is still there for the next one. Runs must be at least 1, as the middle element of an empty
    // list does not exist.
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // With an odd count this is the true middle, ms[10] of 21; with an even one it is the upper of
    // the two middle times, ms[42] of 84.
    return ms[ms.size() / 2];
}

// The seed shifts the phase of the sine, so records of different seeds hold different samples; the
// same arguments give the same record again.
Record makeRecord(int scans, int seed)
{
    Record r;
    r.chanPattern = 0xF;
    r.meta = {{"program", "bench"}, {"sampling_rate_Hz", "625000"}, {"date", "2026-12-18T14:30:05+01:00"}};
    r.sampleRate = 625000.0;
    r.time.resize(static_cast<size_t>(scans));
    // One value per channel and scan: the four bits set in chanPattern and the factor 4 here must
    // agree. The scan count is widened before the product is formed.
    r.values.resize(4 * static_cast<size_t>(scans));
    for (int j = 0; j < scans; ++j)
        r.time[static_cast<size_t>(j)] = j / 625000.0;
    // The second term climbs in steps of 1e-7 to 9.6e-6 and starts again every 97 values, so the
    // samples do not simply follow the sine.
    for (size_t k = 0; k < r.values.size(); ++k)
        r.values[k] = 1.7 * std::sin(k * 0.0137 + seed) + 1e-7 * (k % 97);
    return r;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Bytes the files of a folder take on the disk (allocated blocks) and their sizes.
void diskUse(const QString &folder, long long &onDisk, long long &size)
{
    onDisk = size = 0;
    // Only files directly in the folder count, so each format measured needs a folder of its own.
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        struct stat st;
        if (stat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st) == 0) {
            // st_blocks is in units of 512 bytes whatever the block size of the file system: a
            // 5000-byte file on 4096-byte blocks takes 16 units, 8192 bytes.
            onDisk += static_cast<long long>(st.st_blocks) * 512;
            size += st.st_size;
        }
    }
}

// The steps build on each other: the HDF5 file that the first timing leaves supplies the bytes for
// the bare save, and the files left by the saves are the ones read afterwards.
void singleRecord(const QTemporaryDir &dir)
{
    const int scans = 65534, runs = 21;
    const Record r = makeRecord(scans, 0);
    const QString h5 = dir.filePath("record.h5"), csv = dir.filePath("record.csv"), bare = dir.filePath("bare.bin");
    const double save = medianMs([&] { hx6620fp_hdf5File::write(h5, r, nullptr); }, runs);
    const QByteArray bytes = fileBytes(h5);
    const double bareSave = medianMs(
        [&] {
            // QSaveFile writes a temporary file and renames it over the target at commit, so the
            // reference pays for an atomic replacement too.
            QSaveFile f(bare);
            f.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            f.write(bytes);
            f.commit();
        },
        runs);
    const double csvSave = medianMs([&] { hx6620fp_recordFile::write(csv, r, nullptr); }, runs);
    Record back;
    const double open = medianMs([&] { hx6620fp_hdf5File::read(h5, back, nullptr); }, 4 * runs);
    const double bareRead = medianMs(
        [&] {
            QFile f(bare);
            f.open(QIODevice::ReadOnly);
            // The volatile size keeps the result of the read in use, so that the compiler has no
            // ground to drop it.
            volatile qint64 n = f.readAll().size();
            (void)n;
        },
        4 * runs);
    Record csvBack;
    const double csvOpen = medianMs([&] { hx6620fp_recordFile::read(csv, csvBack, nullptr); }, runs);
    std::printf("record %d scans x 4 channels: HDF5 %lld bytes, CSV %lld bytes (medians)\n", scans,
                static_cast<long long>(bytes.size()), static_cast<long long>(fileBytes(csv).size()));
    std::printf("save  HDF5 %8.2f ms   same bytes through QSaveFile (write + commit) %7.2f ms (%.1fx; target <= 2x)"
                "   CSV %8.2f ms\n",
                save, bareSave, save / bareSave, csvSave);
    // The last ratio is turned round, CSV time over HDF5 time, so there a larger figure is better
    // for HDF5; in the others a smaller one is.
    std::printf("open  HDF5 %8.2f ms   bare read of the same bytes %7.2f ms (%.1fx; target <= 2x)"
                "   CSV %8.2f ms (HDF5 %.1fx faster; target >= 10x)\n",
                open, bareRead, open / bareRead, csvOpen, csvOpen / open);
}

void runOfRecords(const QTemporaryDir &dir)
{
    const int records = 1000, scans = 1000;
    std::vector<Record> recs;
    // Eight records are made before the clock starts and used in turn, so record 8 is recs[0]
    // again; making them costs neither format time.
    for (int k = 0; k < 8; ++k)
        recs.push_back(makeRecord(scans, k));
    const QString runFolder = dir.filePath("run"), csvFolder = dir.filePath("csv");
    QDir().mkpath(runFolder);
    QDir().mkpath(csvFolder);

    QElapsedTimer t;
    t.start();
    {
        // The block makes the run's destructor part of the timed span, together with open, the
        // appends and close.
        hx6620fp_hdf5Run run;
        run.open(QDir(runFolder).filePath("run.h5"), recs[0], QDateTime::currentDateTime(), nullptr);
        // The second argument grows by 0.01 a record, from 0 to 9.99 at the last.
        for (int k = 0; k < records; ++k)
            run.append(recs[static_cast<size_t>(k % 8)], k * 0.01, nullptr);
        run.close();
    }
    const double runMs = t.nsecsElapsed() / 1e6;
    t.restart();
    // The padded number gives each record its own file, r_000007.csv for k = 7, so nothing is
    // overwritten and 1000 files remain to be counted.
    for (int k = 0; k < records; ++k)
        hx6620fp_recordFile::write(QDir(csvFolder).filePath(QStringLiteral("r_%1.csv").arg(k, 6, 10, QLatin1Char('0'))),
                                   recs[static_cast<size_t>(k % 8)], nullptr);
    const double csvMs = t.nsecsElapsed() / 1e6;
    long long runDisk = 0, runSize = 0, csvDisk = 0, csvSize = 0;
    diskUse(runFolder, runDisk, runSize);
    diskUse(csvFolder, csvDisk, csvSize);
    std::printf("run of %d records x %d scans x 4 channels, every record on the disk before the next:\n", records, scans);
    std::printf("  one HDF5 run file %8.0f ms (%.2f ms a record), %lld bytes on disk (%lld in the file)\n", runMs,
                runMs / records, runDisk, runSize);
    std::printf("  %d CSV files      %8.0f ms (%.2f ms a record), %lld bytes on disk (%lld in the files)\n", records,
                csvMs, csvMs / records, csvDisk, csvSize);
    // 1000 x 1000 x 4 x 8 = 32 000 000 bytes: the channel values alone as doubles, without the
    // time axis, as a floor to hold the two sizes against.
    std::printf("  raw samples: %lld bytes\n", static_cast<long long>(records) * scans * 4 * 8);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    singleRecord(dir);
    runOfRecords(dir);
    return 0;
}
