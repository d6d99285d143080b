// HDF5 records: one record per file, runs of records in one file, read back here, by h5py and
// h5dump; hostile files; a run cut off by SIGKILL.
#include <QtTest>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <hdf5.h>
#include <limits>
#include <random>

#include "hx6620fp_hdf5File.h"
#include "hx6620fp_hdf5Run.h"
#include "RecordSamples.h"
#include "hx6620fp_recordFile.h"

using Record = hx6620fp_recordFile::Record;
using H5 = hx6620fp_hdf5File;

namespace {

// An absolute path, so the h5py scripts run under the system's interpreter and not under another
// python3 that comes first in PATH. h5py must be installed for this one.
const char *const kPython = "/usr/bin/python3";

// The metadata is picked to try the choice of attribute type: "3" can become an integer and return
// as the same text, while "1.10" as a number would return as 1.1 and so has to stay a text.
// readByH5py and fromCsvLines rely on these exact strings. The same seed has to give the same
// record, because tests build a record a second time to compare with what was read.
Record makeRecord(int pattern, int scans, bool custom, uint64_t seed)
{
    Record r = RecordSamples::make(pattern, scans, custom, seed,
                                   {{"program", "Korvid 6620 Soft Front Panel"}, {"model", "6620"}, {"card", "3"},
                                    {"firmware", "1.10"}, {"date", "2026-12-18T14:30:05+01:00"},
                                    {"sampling_rate_Hz", "78125"}, {"decimation", "1"}, {"ch1_offset_V", "-0.25"},
                                    {"ch1_source", "Single-Ended"}});
    // The rate stands in the record twice, as this number and as the metadata line
    // sampling_rate_Hz. Keep the two equal when changing either, since roundTrip checks both after
    // reading.
    r.sampleRate = 78125.0;
    return r;
}

// A bit-for-bit view of a container of doubles, for comparisons without the tolerance that
// QCOMPARE allows on a double. The container has to be contiguous and hold double, as the length
// is taken as size() times 8 bytes. The bytes are copied, so the result may outlive a temporary
// record.
template <typename V>
QByteArray bytesOf(const V &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), static_cast<int>(v.size() * sizeof(double)));
}

// Lower-case hex, the same form as Python's hexdigest(), so the two can be compared as they are.
QByteArray sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Runs a Python script with h5py; its standard output, or a failed test.
bool runPython(const QString &script, const QStringList &args, QByteArray &out)
{
    // The arguments after the script arrive as sys.argv[1] onwards. A Python that does not start,
    // runs for over 60 s or ends with an exception gives false, and out is then left as it was.
    QProcess p;
    p.start(kPython, QStringList{"-c", script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return false;
    }
    out = p.readAllStandardOutput();
    return true;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so compare the
// result only with content known not to be empty.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Hostile files made with HDF5 itself: a data set of any type and shape, written or not.
struct Maker {
    // Open for the whole life of the Maker and closed by its destructor. Code that reads the file
    // has to come after the end of the Maker's scope, as it does in hostile().
    hid_t file;
    // latest: the newer format with checksums, as the program writes it.
    explicit Maker(const QString &path, bool latest = true)
    {
        // Turns off HDF5's automatic printing of its error stack. The setting belongs to the
        // library and not to this file, so it stays off after the Maker is gone.
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
        // Without these bounds HDF5 writes the oldest format that will do, with superblock version
        // 0 and no checksums. The "older format" row needs just that, so the default must not be
        // raised there.
        if (latest)
            H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
        file = H5Fcreate(QFile::encodeName(path).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl);
        H5Pclose(fapl);
    }
    ~Maker() { H5Fclose(file); }
    // dims; maxDims and chunk give an extendable set; values (type double) fill it when given.
    hid_t set(const char *name, std::vector<hsize_t> dims, const std::vector<double> &values = {},
              hid_t type = H5T_IEEE_F64LE, std::vector<hsize_t> chunk = {})
    {
        // Without a chunk the largest size equals the present one and the set is fixed. With a
        // chunk the first dimension alone becomes unlimited, which HDF5 allows only for chunked
        // storage. The chunk needs as many dimensions as dims.
        std::vector<hsize_t> maxDims = dims;
        hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
        if (!chunk.empty()) {
            maxDims[0] = H5S_UNLIMITED;
            H5Pset_chunk(dcpl, static_cast<int>(chunk.size()), chunk.data());
        }
        hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), maxDims.data());
        // HDF5 converts from double to the stored type while writing, so the integer time set is
        // filled from the same vector as the others. H5S_ALL takes as many values as the
        // dimensions multiply to, so a vector that is not empty must hold that many. Left empty,
        // nothing is written, and a chunked set can then declare a huge size in a small file.
        hid_t s = H5Dcreate2(file, name, type, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
        if (!values.empty())
            H5Dwrite(s, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        H5Sclose(space);
        H5Pclose(dcpl);
        H5Dclose(s);
        return s;
    }
    // Adds a text of fixed length to the object at path on, which has to exist already. The type
    // is as long as the text, with no room for a closing zero. The text cannot be empty, because
    // HDF5 refuses a string type of size 0.
    void text(const char *on, const char *name, const QByteArray &value)
    {
        hid_t obj = H5Oopen(file, on, H5P_DEFAULT);
        hid_t type = H5Tcopy(H5T_C_S1);
        H5Tset_size(type, static_cast<size_t>(value.size()));
        hid_t space = H5Screate(H5S_SCALAR);
        hid_t a = H5Acreate2(obj, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
        H5Awrite(a, type, value.constData());
        H5Aclose(a);
        H5Sclose(space);
        H5Tclose(type);
        H5Oclose(obj);
    }
    // A scalar stored as a double even for a count such as scans, so the reader meets a
    // floating-point attribute there.
    void number(const char *on, const char *name, double v)
    {
        hid_t obj = H5Oopen(file, on, H5P_DEFAULT);
        hid_t space = H5Screate(H5S_SCALAR);
        hid_t a = H5Acreate2(obj, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT);
        H5Awrite(a, H5T_NATIVE_DOUBLE, &v);
        H5Aclose(a);
        H5Sclose(space);
        H5Oclose(obj);
    }
};

// Starts at 0 and rises by step: ramp(4, 0.5) gives 0, 0.5, 1, 1.5, a valid time axis of four
// scans.
std::vector<double> ramp(size_t n, double step = 1.0)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<double>(i) * step;
    return v;
}

// The values of record r of a test run: distinct per record, channel and scan.
Record runRecord(int pattern, int scans, int r)
{
    // Values are r + k / 1000 over all channels in a row, so value 500 of record 2 is 2.5 and the
    // same place in record 3 holds 3.5. A record read from the wrong place in a run therefore
    // shows up. Everything follows from the arguments, which lets killedRun work out what another
    // process wrote without being sent the data.
    Record rec = makeRecord(pattern, scans, false, static_cast<uint64_t>(r + 1));
    for (size_t k = 0; k < rec.values.size(); ++k)
        rec.values[k] = r + static_cast<double>(k) * 1e-3;
    return rec;
}

// A child that writes a run of up to 1000 records and tells each one on standard output.
int writeRunChild(const QString &path)
{
    // Runs in a process of its own, started by killedRun through main(). The record given to
    // open() sets the shape of the run and is not stored by it, so record 0 is appended again in
    // the loop. Exit codes 2 and 3 tell a failed open from a failed append.
    hx6620fp_hdf5Run run;
    QString error;
    if (!run.open(path, runRecord(0x5, 500, 0), QDateTime::currentDateTime(), &error))
        return 2;
    for (int r = 0; r < 1000; ++r) {
        if (!run.append(runRecord(0x5, 500, r), r * 0.5, &error))
            return 3;
        // Told only after append() has returned, so a number the parent has read stands for a
        // record already handed over to the file. The flush is needed because standard output to a
        // pipe is buffered in blocks: without it the parent would wait for numbers that sit in
        // this process.
        std::printf("%d\n", r + 1);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

// The tests share one temporary folder, so each uses file names of its own. Writing and reading
// are first checked against each other, then against h5py and h5dump, which would notice a mistake
// that writer and reader have in common. The hostile and killed files come after that, where the
// reader has to refuse or make do with what is there.
class tst_hdf5File : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    // When this fails Qt Test skips the other tests, so they can use tmp without checking it.
    void initTestCase() { QVERIFY(tmp.isValid()); }

    void roundTrip_data()
    {
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("custom");
        // Patterns 1 to 15 are all the non-empty choices of four channels, with bit 0 for ch1: 0xA
        // is binary 1010, so ch2 and ch4. Two scans keep these rows quick, and the rows below take
        // the extremes of length.
        for (int pattern = 1; pattern <= 15; ++pattern)
            QTest::addRow("pattern %d, 2 scans", pattern) << pattern << 2 << false;
        QTest::newRow("ch3, 1 scan") << 0x4 << 1 << false;
        QTest::newRow("all, 65534 scans") << 0xF << 65534 << false;
        QTest::newRow("ch2+4, largest record") << 0xA << hx6620fp_recordFile::maxScans << false;
        QTest::newRow("ch1+3, custom unit") << 0x5 << 1000 << true;
    }
    // Values bit for bit, unit and channels, description; saved again, the same bytes.
    void roundTrip()
    {
        QFETCH(int, pattern);
        QFETCH(int, scans);
        QFETCH(bool, custom);
        // The seed differs between rows but is the same on every run, so a failure can be
        // repeated: pattern 5 with 1000 scans gives 5 * 7919 + 1000 = 40595.
        const Record r = makeRecord(pattern, scans, custom, static_cast<uint64_t>(pattern * 7919 + scans));
        const QString path = tmp.filePath(QStringLiteral("rt_%1_%2.h5").arg(pattern).arg(scans));
        QString error;
        QVERIFY2(H5::write(path, r, &error), qPrintable(error));
        Record back;
        QVERIFY2(H5::read(path, back, &error), qPrintable(error));
        QCOMPARE(back.chanPattern, pattern);
        QCOMPARE(bytesOf(back.time), bytesOf(r.time));
        QCOMPARE(bytesOf(back.values), bytesOf(r.values));
        QCOMPARE(back.customUnit, custom);
        QCOMPARE(back.unit, custom ? QString("bar") : QString("V"));
        QCOMPARE(back.unitOffset, custom ? 0.1 : 0.0);
        QCOMPARE(back.unitMult, custom ? 3.0 : 1.0);
        QCOMPARE(back.sampleRate, 78125.0);
        QCOMPARE(back.meta, r.meta);

        // Saving what was read has to give the very bytes of the file. That holds only if reading
        // loses nothing, if image() and write() produce the same layout, and if nothing that
        // changes from one save to the next, such as the time of writing, gets into the file.
        QByteArray again;
        QVERIFY2(H5::image(back, again, &error), qPrintable(error));
        QCOMPARE(sha(again), sha(fileBytes(path)));
    }

    // A CSV record saved as HDF5 keeps every line; texts that only look like numbers stay texts.
    void fromCsvLines()
    {
        Record r = makeRecord(0x3, 10, false, 5);
        // As a number "0.50" would come back as "0.5", so it has to be kept as a text. The second
        // note further down has the same key, and an HDF5 object can hold only one attribute of a
        // name.
        r.meta.append(qMakePair(QString("note"), QString("0.50")));
        r.meta.append(qMakePair(QString("empty"), QString()));
        r.meta.append(qMakePair(QString("note"), QString("second of a key")));
        const QString path = tmp.filePath("lines.h5");
        QString error;
        QVERIFY2(H5::write(path, r, &error), qPrintable(error));
        Record back;
        QVERIFY2(H5::read(path, back, &error), qPrintable(error));
        QCOMPARE(back.metaValue("note"), QString("0.50"));
        QCOMPARE(back.metaValue("firmware"), QString("1.10"));
        QCOMPARE(back.metaValue("card"), QString("3"));
        // One line fewer than was saved: the first note won and the second is gone, while the line
        // with the empty value still counts.
        QCOMPARE(back.meta.size(), r.meta.size() - 1);
    }

    // h5py reads the values bit for bit and the attributes with the documented types.
    void readByH5py()
    {
        const Record r = makeRecord(0xA, 300, true, 11);
        const QString path = tmp.filePath("py.h5");
        QString error;
        QVERIFY2(H5::write(path, r, &error), qPrintable(error));
        // The file holds one row per scan, here 300 rows of 2, but Record::values holds all scans
        // of the first channel and then those of the next. The script therefore transposes before
        // hashing. Without the .T the hash would differ although every value is right.
        const QString script = R"(
import h5py, hashlib, sys
f = h5py.File(sys.argv[1], "r")
c = f["channels"]
print(c.shape, c.dtype, f["time"].dtype)
print(hashlib.sha256(f["time"][()].tobytes()).hexdigest())
print(hashlib.sha256(c[()].T.copy().tobytes()).hexdigest())
print([n.decode() for n in c.attrs["channel_names"]], c.attrs["unit"].decode(), repr(c.attrs["unit_offset_V"]), repr(c.attrs["unit_multiplier"]))
for k in ["program", "card", "firmware", "sampling_rate_Hz", "scans", "unit", "start_time", "ch1_offset_V"]:
    v = f.attrs[k]
    print(k, type(v).__name__, v.decode() if isinstance(v, bytes) else v)
)";
        QByteArray out;
        QVERIFY(runPython(script, {path}, out));
        const QList<QByteArray> lines = out.trimmed().split('\n');
        // One line for shape and types, two hashes, one line for the attributes of /channels and
        // eight for those of the file.
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines[0], QByteArray("(300, 2) float64 float64"));
        QCOMPARE(lines[1], sha(bytesOf(r.time)));
        QCOMPARE(lines[2], sha(bytesOf(r.values)));
        QCOMPARE(lines[3], QByteArray("['ch2', 'ch4'] bar 0.1 3.0"));
        QCOMPARE(lines[4], QByteArray("program bytes_ Korvid 6620 Soft Front Panel"));
        // These lines pin the attribute types that other programs depend on: card is an integer,
        // firmware stays a text, and the sampling rate is floating-point even though its metadata
        // text "78125" looks like an integer.
        QCOMPARE(lines[5], QByteArray("card int64 3"));
        QCOMPARE(lines[6], QByteArray("firmware bytes_ 1.10"));
        QCOMPARE(lines[7], QByteArray("sampling_rate_Hz float64 78125.0"));
        QCOMPARE(lines[8], QByteArray("scans int64 300"));
        QCOMPARE(lines[9], QByteArray("unit bytes_ bar"));
        // The metadata line date is stored under the name start_time. Reading turns it back into
        // date, or the comparison of meta in roundTrip would fail.
        QCOMPARE(lines[10], QByteArray("start_time bytes_ 2026-12-18T14:30:05+01:00"));
        QCOMPARE(lines[11], QByteArray("ch1_offset_V float64 -0.25"));
    }

    // h5dump lists the documented layout of both kinds of file.
    void layoutByH5dump()
    {
        const QString one = tmp.filePath("dump.h5"), run = tmp.filePath("dump_run.h5");
        QString error;
        QVERIFY(H5::write(one, makeRecord(0x9, 3, false, 1), &error));
        {
            // The block ends the writer's life before h5dump opens the file.
            hx6620fp_hdf5Run w;
            QVERIFY2(w.open(run, runRecord(0x7, 100, 0), QDateTime::currentDateTime(), &error), qPrintable(error));
            for (int r = 0; r < 5; ++r)
                QVERIFY2(w.append(runRecord(0x7, 100, r), r, &error), qPrintable(error));
        }
        auto dump = [](const QString &path) {
            QProcess p;
            // -H lists the structure without the values. simplified() then turns line breaks and
            // indents into single spaces, so the expected texts below can be written on one line.
            // If h5dump cannot be run the text is empty and the first check fails.
            p.start("h5dump", {"-H", path});
            p.waitForFinished(30000);
            return QString::fromUtf8(p.readAllStandardOutput()).simplified();
        };
        const QString a = dump(one);
        QVERIFY2(a.contains(R"(DATASET "channels" { DATATYPE H5T_IEEE_F64LE DATASPACE SIMPLE { ( 3, 2 ) / ( 3, 2 ) })"), qPrintable(a));
        QVERIFY(a.contains(R"(DATASET "time" { DATATYPE H5T_IEEE_F64LE DATASPACE SIMPLE { ( 3 ) / ( 3 ) })"));
        QVERIFY(a.contains(R"(ATTRIBUTE "channel_names")"));
        QVERIFY(a.contains(R"(ATTRIBUTE "sampling_rate_Hz" { DATATYPE H5T_IEEE_F64LE)"));
        QVERIFY(a.contains(R"(ATTRIBUTE "start_time")"));
        const QString b = dump(run);
        // A run is laid out as records, channels, scans, so pattern 0x7 with 100 scans gives 3,
        // 100 after the count. This is the other way round from /channels of a single record,
        // which is scans by channels. Only the number of records can grow.
        QVERIFY2(b.contains(R"(DATASET "records" { DATATYPE H5T_IEEE_F64LE DATASPACE SIMPLE { ( 5, 3, 100 ) / ( H5S_UNLIMITED, 3, 100 ) })"), qPrintable(b));
        QVERIFY(b.contains(R"(DATASET "record_time" { DATATYPE H5T_IEEE_F64LE DATASPACE SIMPLE { ( 5 ) / ( H5S_UNLIMITED ) })"));
        QVERIFY(b.contains(R"(DATASET "time")"));
    }

    // A run file: every record back bit for bit, with its start time; the last by default.
    void runRoundTrip()
    {
        const QString path = tmp.filePath("run.h5");
        const QDateTime start = QDateTime::fromString("2026-12-18T14:30:05.250+01:00", Qt::ISODateWithMs);
        QString error;
        {
            hx6620fp_hdf5Run run;
            QVERIFY2(run.open(path, runRecord(0xD, 1000, 0), start, &error), qPrintable(error));
            for (int r = 0; r < 12; ++r)
                QVERIFY2(run.append(runRecord(0xD, 1000, r), r * 0.125, &error), qPrintable(error));
            // Another shape is refused, and the run goes on.
            QVERIFY(!run.append(runRecord(0x1, 1000, 0), 99, &error));
            QVERIFY2(error.contains("other channels or scans"), qPrintable(error));
            QCOMPARE(run.count(), qint64(12));
            QVERIFY(run.close(&error));
        }
        QCOMPARE(H5::runRecords(path, &error), qint64(12));
        for (int r : {0, 5, 11}) {
            Record back;
            // read() counts records from 0, while run_record and the messages count from 1: index
            // 5 is run_record 6, and index 12 in a run of twelve is refused as record 13.
            QVERIFY2(H5::read(path, back, &error, r), qPrintable(error));
            const Record want = runRecord(0xD, 1000, r);
            QCOMPARE(back.chanPattern, 0xD);
            QCOMPARE(bytesOf(back.values), bytesOf(want.values));
            QCOMPARE(bytesOf(back.time), bytesOf(want.time));
            QCOMPARE(back.metaValue("run_record"), QString::number(r + 1));
            QCOMPARE(QDateTime::fromString(back.metaValue("date"), Qt::ISODateWithMs), start.addMSecs(r * 125));
            QCOMPARE(back.metaValue("firmware"), QString("1.10"));
        }
        Record last;
        QVERIFY2(H5::read(path, last, &error), qPrintable(error));
        QCOMPARE(last.metaValue("run_record"), QString("12"));
        QVERIFY(!H5::read(path, last, &error, 12));
        QVERIFY2(error.contains("holds 12 complete records; there is no record 13"), qPrintable(error));
    }

    // h5py follows a run while it is written: each record as it comes, bit for bit.
    void readWhileWritten()
    {
        const QString path = tmp.filePath("swmr.h5");
        // The script opens the file at the first number it is sent, when the file surely exists.
        // refresh() is needed because a reader keeps the size it saw on opening. It gives up after
        // 20 s, sooner than the 30 s waited here, so a record that does not arrive ends in
        // Python's own error and not in a bare time-out.
        const QString script = R"(
import h5py, hashlib, sys, time
f = None
for line in sys.stdin:
    n = int(line)
    if f is None:
        f = h5py.File(sys.argv[1], "r", libver="latest", swmr=True)
        d = f["records"]
    deadline = time.time() + 20
    while d.shape[0] < n and time.time() < deadline:
        time.sleep(0.01)
        d.refresh()
    print(d.shape[0], hashlib.sha256(d[n - 1].tobytes()).hexdigest(), flush=True)
)";
        hx6620fp_hdf5Run run;
        QString error;
        QVERIFY2(run.open(path, runRecord(0x3, 2000, 0), QDateTime::currentDateTime(), &error), qPrintable(error));
        QProcess reader;
        reader.start(kPython, {"-c", script, path});
        QVERIFY(reader.waitForStarted());
        for (int r = 0; r < 50; ++r) {
            const Record rec = runRecord(0x3, 2000, r);
            QVERIFY2(run.append(rec, r, &error), qPrintable(error));
            // The two processes go in step: append, tell the number, wait for the answer. The hash
            // is thus taken while this record is the newest, with the file still open for writing.
            reader.write(QByteArray::number(r + 1) + '\n');
            QVERIFY2(reader.waitForReadyRead(30000) || reader.canReadLine(), reader.readAllStandardError().constData());
            // The data that has arrived may be only part of a line, so wait on until the line is
            // whole before splitting it.
            while (!reader.canReadLine())
                QVERIFY(reader.waitForReadyRead(30000));
            const QList<QByteArray> got = reader.readLine().trimmed().split(' ');
            QCOMPARE(got.value(0), QByteArray::number(r + 1));
            QCOMPARE(got.value(1), sha(bytesOf(rec.values)));
        }
        // Closing its standard input ends the script's loop, and it leaves with exit code 0.
        // Without this it would wait for another number and waitForFinished would time out.
        reader.closeWriteChannel();
        QVERIFY(reader.waitForFinished(30000));
        QCOMPARE(reader.exitCode(), 0);
        // Our own reader too, while the file is still open for writing.
        Record last;
        QVERIFY2(H5::read(path, last, &error), qPrintable(error));
        QCOMPARE(bytesOf(last.values), bytesOf(runRecord(0x3, 2000, 49).values));
        QVERIFY(run.close(&error));
    }

    // Killed with SIGKILL after record 30: the file opens with the records written before.
    void killedRun()
    {
        const QString path = tmp.filePath("killed.h5");
        QProcess child;
        // This same program is started again, and main() sends it to writeRunChild.
        child.start(QCoreApplication::applicationFilePath(), {"--write-run", path});
        QVERIFY(child.waitForStarted());
        int seen = 0;
        while (seen < 30 && child.state() == QProcess::Running) {
            // Lines already received are taken before waiting, as waitForReadyRead reports only
            // new data. A child silent for 30 s ends the loop, and the check on seen then fails.
            if (!child.canReadLine() && !child.waitForReadyRead(30000))
                break;
            while (child.canReadLine())
                seen = child.readLine().trimmed().toInt();
        }
        QVERIFY(seen >= 30);
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        // Shows that the child was killed in mid-run and had not simply finished its 1000 records.
        // On SIGKILL no destructor runs and HDF5 does not get to close the file.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QString error;
        const qint64 count = H5::runRecords(path, &error);
        // One record fewer than the thirty announced is accepted. There may also be more, since
        // the child wrote on until the signal reached it. Whatever the count says, each record
        // within it has to be complete and exact.
        QVERIFY2(count >= 29, qPrintable(QString("%1 %2").arg(count).arg(error)));
        for (qint64 r = 0; r < count; ++r) {
            Record back;
            QVERIFY2(H5::read(path, back, &error, r), qPrintable(error));
            QCOMPARE(bytesOf(back.values), bytesOf(runRecord(0x5, 500, static_cast<int>(r)).values));
        }
    }

    void hostile_data()
    {
        // kind picks how hostile() builds the file and also names it. fault is a part of the
        // message that has to appear, so a file refused for some other reason fails the row. Scans
        // in the messages count from 1.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fault");
        QTest::newRow("not HDF5") << "text" << ": is not an HDF5 file.";
        QTest::newRow("damaged") << "damaged" << "is not an HDF5 file or is damaged (HDF5: incorrect metadata checksum";
        QTest::newRow("older format") << "oldFormat" << "is in an older HDF5 format without checksums (superblock version 0)";
        QTest::newRow("truncated") << "truncated" << "is not an HDF5 file or is damaged";
        QTest::newRow("no /time") << "noTime" << "data set /time: is missing";
        QTest::newRow("integer time") << "intTime" << "data set /time: does not hold floating-point numbers";
        QTest::newRow("time of 2 dimensions") << "time2d" << "data set /time: has 2 dimensions where one is expected";
        QTest::newRow("time goes back") << "timeBack" << "data set /time: the time of scan 3 does not come after";
        QTest::newRow("too many scans") << "manyScans" << "data set /time: holds 65537 scans";
        QTest::newRow("no /channels") << "noChannels" << "data set /channels: is missing";
        QTest::newRow("channels of 1 dimension") << "channels1d" << "data set /channels: has 1 dimensions where 2";
        QTest::newRow("fewer rows than times") << "shortChannels" << "data set /channels: has 3 scans where /time has 4";
        QTest::newRow("5 channels") << "fiveChannels" << "data set /channels: holds 5 channels";
        QTest::newRow("NaN") << "nan" << "data set /channels: scan 3 of ch2 is not a finite number";
        QTest::newRow("bad channel name") << "badName" << "\"ch9\" is not one of ch1 to ch4";
        QTest::newRow("scans disagree") << "badScans" << "data set /: the attribute scans says 7 where /time holds 4";
        QTest::newRow("long text") << "longText" << "attribute note is longer than 4096 bytes";
        QTest::newRow("unit of variable length") << "vlenUnit" << "data set /channels: its attribute unit is not one text";
        QTest::newRow("huge chunks") << "hugeChunk" << "data set /channels: is stored in pieces larger than a record";
        QTest::newRow("soft link") << "softLink" << "data set /time: is a link to elsewhere";
        QTest::newRow("external values") << "external" << "data set /channels: keeps its values outside this file";
        QTest::newRow("10^12 records") << "hugeRun" << "data set /records: declares 1000000000000 records";
        QTest::newRow("run without records") << "emptyRun" << "data set /records: holds no complete record";
        QTest::newRow("run of 5 channels") << "run5" << "data set /records: holds 5 channels";
    }
    // Refused with a message naming the file and the data set; nothing beyond it is read.
    void hostile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fault);
        const QString path = tmp.filePath(kind + ".h5");
        QFile::remove(path);
        const std::vector<double> t4 = ramp(4, 0.5);
        if (kind == "text") {
            QVERIFY(writeBytes(path, "time_s,ch1_V\n0,1\n"));
        } else if (kind == "truncated") {
            QByteArray image;
            QVERIFY(H5::image(makeRecord(0x3, 5000, false, 3), image, nullptr));
            // The superblock still states the full length, so HDF5 finds the file shorter than it
            // should be.
            QVERIFY(writeBytes(path, image.left(image.size() / 2)));
        } else if (kind == "damaged") {
            QByteArray image;
            QVERIFY(H5::image(makeRecord(0x3, 5, false, 3), image, nullptr));
            // A bit of the superblock's end-of-file address changed.
            image[28] = static_cast<char>(image[28] ^ 0x40);
            QVERIFY(writeBytes(path, image));
        } else {
            Maker m(path, kind != "oldFormat");
            const bool run = kind == "hugeRun" || kind == "emptyRun" || kind == "run5";
            // Each kind has one fault and is otherwise valid, so a good time axis of four scans is
            // written unless the kind makes its own or needs it missing. A new kind that writes
            // /time itself has to be added here, or the second set of that name could not be
            // created.
            if (kind != "noTime" && kind != "intTime" && kind != "time2d" && kind != "timeBack" &&
                kind != "manyScans" && kind != "softLink" && !run)
                m.set("time", {4}, t4);
            if (kind == "intTime")
                m.set("time", {4}, t4, H5T_STD_I32LE);
            if (kind == "time2d")
                m.set("time", {2, 2}, t4);
            if (kind == "timeBack")
                m.set("time", {4}, {0, 1, 0.5, 2});
            if (kind == "manyScans")
                m.set("time", {65537}, ramp(65537));
            // The target is a valid time axis in the same file, so the link itself is the only
            // reason to refuse it.
            if (kind == "softLink") {
                m.set("other", {4}, t4);
                H5Lcreate_soft("/other", m.file, "time", H5P_DEFAULT, H5P_DEFAULT);
            }
            if (kind == "channels1d")
                m.set("channels", {4}, ramp(4));
            else if (kind == "shortChannels")
                m.set("channels", {3, 1}, ramp(3));
            else if (kind == "fiveChannels")
                m.set("channels", {4, 5}, ramp(20));
            else if (kind == "nan") {
                // Rows are scans and columns are channels, so index 5 of a 4 by 2 set is row 2,
                // column 1: scan 3 of ch2, as the expected message says.
                std::vector<double> v = ramp(8);
                v[5] = std::numeric_limits<double>::quiet_NaN();
                m.set("channels", {4, 2}, v);
            } else if (kind == "external") {
                hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
                // The set's 4 * 8 bytes, four scans of one channel, are declared to lie in another
                // file. Creating the set stores only that file's name, the offset and the size.
                // The reader has to notice this from the description, before it asks for any
                // values.
                H5Pset_external(dcpl, "/etc/passwd", 0, 4 * 8);
                const hsize_t dims[2] = {4, 1};
                hid_t space = H5Screate_simple(2, dims, nullptr);
                H5Dclose(H5Dcreate2(m.file, "channels", H5T_IEEE_F64LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT));
                H5Sclose(space);
                H5Pclose(dcpl);
            } else if (run) {
                const hsize_t columns = kind == "run5" ? 5 : 1;
                m.set("time", {4}, t4);
                // Nothing is written to these sets, so the 10^12 records exist only as a declared
                // size and the file stays small. A reader that reserved memory by that size would
                // fail here. emptyRun uses the same sets with size 0.
                m.set("records", {kind == "hugeRun" ? 1000000000000ull : 0ull, columns, 4}, {}, H5T_IEEE_F64LE,
                      {1, columns, 4});
                m.set("record_time", {kind == "hugeRun" ? 1000000000000ull : 0ull}, {}, H5T_IEEE_F64LE, {512});
            } else if (kind == "hugeChunk") {
                // A chunk is read as a whole, so these four values would cost 2^20 * 8 bytes, 8
                // MiB. HDF5 accepts a chunk longer than the set only because set() makes the first
                // dimension unlimited.
                m.set("channels", {4, 1}, ramp(4), H5T_IEEE_F64LE, {1 << 20, 1});
            } else if (kind != "noChannels") {
                m.set("channels", {4, 1}, ramp(4));
            }
            if (kind == "badName")
                m.text("/channels", "channel_names", "ch9");
            // Built by hand, since text() makes only texts of fixed length. The value of a
            // variable-length string is a pointer, so H5Awrite gets the address of unit and not
            // the characters.
            if (kind == "vlenUnit") {
                hid_t obj = H5Oopen(m.file, "channels", H5P_DEFAULT);
                hid_t type = H5Tcopy(H5T_C_S1);
                H5Tset_size(type, H5T_VARIABLE);
                hid_t space = H5Screate(H5S_SCALAR);
                hid_t a = H5Acreate2(obj, "unit", type, space, H5P_DEFAULT, H5P_DEFAULT);
                const char *unit = "mV";
                H5Awrite(a, type, &unit);
                H5Aclose(a);
                H5Sclose(space);
                H5Tclose(type);
                H5Oclose(obj);
            }
            if (kind == "badScans")
                m.number("/", "scans", 7);
            if (kind == "longText")
                m.text("/", "note", QByteArray(5000, 'x'));
        }
        Record r;
        // A mark to show that a failed read leaves the caller's record as it was, which keeps the
        // record on view when opening fails.
        r.meta = {{"kept", "yes"}};
        QString error;
        QVERIFY(!H5::read(path, r, &error));
        QVERIFY2(error.startsWith(QDir::toNativeSeparators(path) + ": "), qPrintable(error));
        QVERIFY2(error.contains(fault), qPrintable(error));
        QCOMPARE(r.metaValue("kept"), QString("yes"));
    }

    // HDF5's own words come with ours; it prints nothing itself.
    void messagesCarried()
    {
        const QString path = tmp.filePath("plain.txt");
        QVERIFY(writeBytes(path, QByteArray(2048, 'a')));
        QByteArray image;
        QVERIFY(H5::image(makeRecord(0x1, 5, false, 3), image, nullptr));
        const QString cut = tmp.filePath("cut.h5");
        // Only the last 100 bytes are missing, so the start is still a valid HDF5 signature and
        // the refusal comes from the library. Its words are then expected in brackets after ours.
        // A file that does not exist has a plain message instead.
        QVERIFY(writeBytes(cut, image.left(image.size() - 100)));
        Record r;
        QString error;
        QVERIFY(!H5::read(cut, r, &error));
        QVERIFY2(error.contains("(HDF5: "), qPrintable(error));
        QVERIFY(!H5::read(tmp.filePath("missing.h5"), r, &error));
        QVERIFY2(error.contains("no such file"), qPrintable(error));
    }

    // The same from memory (the fuzz target's way in), and both kinds of name.
    void fromMemory()
    {
        const Record r = makeRecord(0x6, 100, false, 9);
        QByteArray image;
        QString error;
        QVERIFY2(H5::image(r, image, &error), qPrintable(error));
        Record back;
        // The name stands where a path would in messages, and no file of that name is needed.
        QVERIFY2(H5::readImage(image, "memory", back, &error), qPrintable(error));
        QCOMPARE(bytesOf(back.values), bytesOf(r.values));
        QVERIFY(!H5::readImage(image.left(100), "memory", back, &error));
        QVERIFY2(error.startsWith("memory: "), qPrintable(error));
        // The first two files do not exist, so the suffix alone decides, in capitals or not.
        // plain.txt is the text file left in tmp by messagesCarried, which runs before this one.
        QVERIFY(H5::isHdf5("x/y.H5") && H5::isHdf5("a.hdf5") && !H5::isHdf5(tmp.filePath("plain.txt")));
    }
};

int main(int argc, char **argv)
{
    // Decided before Qt Test sees the arguments, because it would reject --write-run as an unknown
    // option. The child needs no application object and goes straight to writing.
    if (argc == 3 && std::strcmp(argv[1], "--write-run") == 0)
        return writeRunChild(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    tst_hdf5File tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_hdf5File.moc"
