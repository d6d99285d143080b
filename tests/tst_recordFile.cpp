// The record file format: writing, reading back, lenient CSV, hostile files, failing writes.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hx6620fp_lineSource.h"
#include "RecordSamples.h"
#include "hx6620fp_recordFile.h"
#include "hx6620fp_recordReader.h"

using Record = hx6620fp_recordFile::Record;

namespace {

// The three describing entries are fixed so that tests can look them up after reading. The same
// seed gives the same record, so a failure can be repeated.
Record makeRecord(int pattern, int scans, bool custom, uint64_t seed)
{
    return RecordSamples::make(pattern, scans, custom, seed,
                               {{"program", "test"}, {"resource", "VXI0::3::INSTR"}, {"ch1_source", "Single-Ended"}});
}

// Compares memory and not numbers, because == would take -0.0 for 0.0. The sizes are compared
// first, so memcmp() never runs past the shorter vector. Two allocator parameters let a Record's
// vectors be compared with plain ones.
template <typename A, typename B>
bool sameBits(const std::vector<double, A> &a, const std::vector<double, B> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Empty both for an empty file and for one that cannot be opened; the callers compare the
// contents, so either case fails their check.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the file opened and took the whole text. The destructor closes the file on return,
// so a reader can open it at once. fromPipe() also uses it on a pipe, where opening waits for the
// other end.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A file of rows "i*1e-6,0" for i = 0 .. rows-1, written in large pieces.
bool writeRows(const QString &path, qint64 rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    char line[64];
    for (qint64 i = 0; i < rows; ++i) {
        // The time is the row's own number, without a header before it: the last of 65536 rows is
        // "65535,0", which sizeBound() expects as the last time. snprintf() returns the length
        // written, so only that much of the buffer is appended.
        chunk.append(line, std::snprintf(line, sizeof line, "%lld,0\n", static_cast<long long>(i)));
        // Written out whenever more than 1 MiB has gathered, so ten million rows do not have to
        // fit in memory and do not need ten million writes.
        if (chunk.size() > (1 << 20)) {
            if (f.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    // The rest that never filled a piece; without this write the file would lack its last rows.
    return f.write(chunk) == chunk.size();
}

// Hidden entries are included, so a temporary file left behind by a failed write shows up even if
// its name starts with a dot.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A lenient file of rows "time,value", written line by line; keeps the line numbers, so a test
// can name the line a fault must be reported on.
struct LineFile {
    QByteArray text;
    // Also the number of the line added last, counted from 1 as the reader's messages count.
    int lines = 0;
    // The line must not contain a line feed, or the count would fall behind. A "\r" is fine and
    // makes the line end in CRLF, which blankRuns() uses.
    int add(const QByteArray &line)
    {
        text += line;
        text += '\n';
        return ++lines;
    }
};

// Rows of one width: "%07d,%07d" for time i and value i, so row i starts at a known byte.
QByteArray fixedRow(int i)
{
    // Seven digits, a comma and seven digits are 15 characters, 16 with the line feed: row 42 is
    // "0000042,0000042". The width holds for row numbers up to 9999999. Tests cut the text at 7 to
    // drop the value and at 8 to replace it.
    char line[32];
    std::snprintf(line, sizeof line, "%07d,%07d", i, i);
    return QByteArray(line);
}
const int kFixedWidth = 16; // with its line end

// The row of fixed rows after a header that the first read block cuts. Twice it is near the
// second block's end.
int secondPieceRow()
{
    // Worked out from the reader's block size instead of being written as a number, so the tests
    // around the border follow when that size changes.
    int i = 0;
    while (kFixedWidth * i + kFixedWidth - 1 < hx6620fp_lineSource::blockBytes)
        ++i;
    return i + 1;
}

// Runs a Python script with the path as its argument; false when the system's Python or its
// modules are missing.
bool runPython(const QString &script, const QString &path, QString *output)
{
    // With -c the script is the program text and the path becomes sys.argv[1].
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // waitForFinished() is false both when the program could not be started and when it takes
    // longer than a minute. A crash and an exit code other than 0, such as a module that cannot be
    // imported, count as failures too.
    const bool ok = python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
                    python.exitCode() == 0;
    *output = QString::fromUtf8(python.readAllStandardError());
    return ok;
}

} // namespace

// The tests write a file into the shared temporary folder, read it through hx6620fp_recordFile and
// compare the Record or the message. Only changedWhileRead() uses the reader class directly, for
// its hook on every line. Names are reused between rows, so a test must write its file before
// reading it.
class tst_recordFile : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    void initTestCase() { QVERIFY(tmp.isValid()); }

    void roundTrip_data()
    {
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("custom");
        QTest::newRow("ch1, 1 scan") << 0x1 << 1 << false;
        QTest::newRow("ch1+3, 2 scans") << 0x5 << 2 << false;
        QTest::newRow("all, 65534 scans") << 0xF << 65534 << false;
        QTest::newRow("ch1+3, 1000 scans, custom unit") << 0x5 << 1000 << true;
        // The largest record allowed, to show that the limit itself still passes.
        QTest::newRow("ch4, largest record") << 0x8 << hx6620fp_recordFile::maxScans << false;
    }
    // Every value reads back bit for bit, and the unit and channels come back.
    void roundTrip()
    {
        QFETCH(int, pattern);
        QFETCH(int, scans);
        QFETCH(bool, custom);
        // Each row gets its own seed: pattern 5 with 2 scans gives 500017.
        const Record r = makeRecord(pattern, scans, custom, static_cast<uint64_t>(pattern * 100003 + scans));
        const QString path = tmp.filePath(QStringLiteral("rt_%1_%2.csv").arg(pattern).arg(scans));
        QString error;
        QVERIFY2(hx6620fp_recordFile::write(path, r, &error), qPrintable(error));

        Record back;
        QVERIFY2(hx6620fp_recordFile::read(path, back, &error), qPrintable(error));
        QCOMPARE(back.chanPattern, pattern);
        // Bits are compared and not rounded values: a number written with too few digits would
        // come back as a neighbouring double and fail here.
        QVERIFY(sameBits(back.time, r.time));
        QVERIFY(sameBits(back.values, r.values));
        QCOMPARE(back.customUnit, custom);
        QCOMPARE(back.unit, custom ? QString("bar") : QString("V"));
        // The offset 0.1 and multiplier 3 are those of the custom sample records. Without a unit
        // of its own a record must come back with 0 and 1, which leave volts unchanged.
        QCOMPARE(back.unitOffset, custom ? 0.1 : 0.0);
        QCOMPARE(back.unitMult, custom ? 3.0 : 1.0);
        QCOMPARE(back.metaValue("resource"), QString("VXI0::3::INSTR"));
        QCOMPARE(back.metaValue("ch1_source"), QString("Single-Ended"));
        // The writer's own lines are not handed back as description.
        QVERIFY(back.metaValue("scans").isEmpty());
        // The rate comes from the first two times, so a record of a single scan has none to check.
        if (scans >= 2)
            QCOMPARE(back.sampleRate, 1.0 / (r.time[1] - r.time[0]));
    }

    // The whole text of a small record: comment lines, header, shortest numbers.
    void writtenText()
    {
        Record r;
        // Two entries that would break the format as they stand: a line break would start a new
        // line in the middle of the comment, and a colon in the key would end the key early. They
        // are written as a blank and an underscore.
        r.meta = {{"program", "Korvid 6620 Soft Front Panel"}, {"resource", "line\nbreak"}, {"odd:key", "x"}};
        r.chanPattern = 0xA;
        r.customUnit = true;
        // The comma would split the column's name in two, so the header says "ch2_m_s", while the
        // unit line keeps "m,s" and is what a reader gets the exact unit from.
        r.unit = "m,s";
        r.unitOffset = -0.5;
        r.unitMult = 1000.0;
        r.time = {0.0, 1e-6, 2e-6};
        // Stored channel by channel: the first three belong to channel 2, the rest to channel 4,
        // so scan 0 is written as 0.1 and 5e-324. The values cover a negative zero, the smallest
        // double above 0 and a fraction that needs 16 digits.
        r.values = {0.1, -0.0, 1e300, 5e-324, 1.0 / 3.0, -2.5};
        const QString path = tmp.filePath("text.csv");
        QString error;
        QVERIFY2(hx6620fp_recordFile::write(path, r, &error), qPrintable(error));
        QCOMPARE(readAll(path), QByteArray("# program: Korvid 6620 Soft Front Panel\n"
                                           "# resource: line break\n"
                                           "# odd_key: x\n"
                                           "# scans: 3\n"
                                           "# unit: m,s\n"
                                           "# unit_offset_V: -0.5\n"
                                           "# unit_multiplier: 1000\n"
                                           "time_s,ch2_m_s,ch4_m_s\n"
                                           "0,0.1,5e-324\n"
                                           "1e-06,-0,0.3333333333333333\n"
                                           "2e-06,1e+300,-2.5\n"));
    }

    // A decimal comma in the user's locale changes neither writing nor reading.
    void localeIndependent()
    {
        const QLocale saved;
        // Qt's number functions follow this locale and the C library's follow setlocale(), so both
        // are switched. If the German C locale is not installed, setlocale() changes nothing and
        // the test still covers Qt's side.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const char *c = std::setlocale(LC_ALL, "de_DE.UTF-8");
        const Record r = makeRecord(0x3, 50, true, 7);
        const QString path = tmp.filePath("locale.csv");
        QString error;
        // The results are kept and checked further down: a QVERIFY that failed here would return
        // with the German locale still set, and later tests would run under it.
        const bool wrote = hx6620fp_recordFile::write(path, r, &error);
        Record back;
        const bool read = hx6620fp_recordFile::read(path, back, &error);
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(saved);
        Q_UNUSED(c);
        QVERIFY2(wrote && read, qPrintable(error));
        // A time at the start of a line, with a point as the decimal sign and a comma only as
        // separator.
        QVERIFY(readAll(path).contains("\n1.28e-05,"));
        QVERIFY(sameBits(back.values, r.values));
    }

    // The expected values are listed channel by channel in rising channel order, not row by row as
    // in the text.
    void lenient_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QVector<double>>("time");
        QTest::addColumn<QVector<double>>("values");
        // Without names the first column is the time and the others are channels 1, 2 and so on.
        QTest::newRow("no header, no comments") << QByteArray("0,1.5\n0.5,2.5\n") << 0x1 << "V"
                                                << QVector<double>{0, 0.5} << QVector<double>{1.5, 2.5};
        // Blank lines, blanks around a number, a plus sign and quotes around names are all
        // accepted. The rows 0;1;2 and 1;3;4 become 1, 3 for channel 1 and 2, 4 for channel 2.
        QTest::newRow("spreadsheet: semicolons, CRLF, quoted names, blanks")
            << QByteArray("\"t\";\"a\";\"b\"\r\n\r\n 0 ; +1 ;2\r\n1;3;4\r\n") << 0x3 << "V"
            << QVector<double>{0, 1} << QVector<double>{1, 3, 2, 4};
        // Channel 4 stands first in the file, but channel 2 is stored first. A name of the form
        // ch4_mV keeps mV as a custom unit and its numbers as they are; otherTools_data() has the
        // form "CH1 (mV)", which is scaled to volts instead.
        QTest::newRow("named channels out of order, unit from the names")
            << QByteArray("time,ch4_mV,ch2_mV\n-1,10,20\n0,11,21\n") << 0xA << "mV" << QVector<double>{-1, 0}
            << QVector<double>{20, 21, 10, 11};
        QTest::newRow("tabs, comment after data") << QByteArray("# hello\ntime\tx\n1\t2\n# later\n3\t4\n") << 0x1
                                                  << "V" << QVector<double>{1, 3} << QVector<double>{2, 4};
        // Two columns cannot both be channel 1, so the names are set aside and the columns count
        // from channel 1 in order.
        QTest::newRow("repeated channel name: columns in order")
            << QByteArray("t,ch1_V,ch1_V\n0,1,2\n") << 0x3 << "V" << QVector<double>{0} << QVector<double>{1, 2};
    }
    void lenient()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, pattern);
        QFETCH(QString, unit);
        QFETCH(QVector<double>, time);
        QFETCH(QVector<double>, values);
        const QString path = tmp.filePath("lenient.csv");
        QVERIFY(writeText(path, text));
        Record r;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(path, r, &error), qPrintable(error));
        QCOMPARE(r.chanPattern, pattern);
        QCOMPARE(r.unit, unit);
        // Anything but plain volts counts as a custom unit.
        QCOMPARE(r.customUnit, unit != "V");
        QCOMPARE(QVector<double>(r.time.begin(), r.time.end()), time);
        QCOMPARE(QVector<double>(r.values.begin(), r.values.end()), values);
    }

    // Files as other tools write them: by pandas and numpy themselves where a script is given,
    // else in the exact text the tool writes. Each opens with its channels, unit, times (s)
    // and values (volts or the unit) as the file means them.
    void otherTools_data()
    {
        // A row has either a script, which writes the file itself, or the exact text; the other
        // one is left empty.
        QTest::addColumn<QString>("python");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QVector<double>>("time");
        QTest::addColumn<QVector<double>>("values");
        const QString df = "import pandas as pd, sys\n";
        // By default pandas writes its row index as a first column without a name. It must be
        // dropped, or 0, 1, 2 would be taken for the times and the real times for a channel.
        QTest::newRow("pandas to_csv, default index")
            << df + "pd.DataFrame({'time_s': [0.0, 1e-6, 2e-6], 'ch2_V': [0.5, -0.25, 1.0]}).to_csv(sys.argv[1])"
            << QByteArray() << 0x2 << "V" << QVector<double>{0, 1e-6, 2e-6} << QVector<double>{0.5, -0.25, 1.0};
        // The first line here is ",0,1,2": numbers as names, with an empty name over the index.
        // The index is dropped and the column named 0 is the time.
        QTest::newRow("pandas to_csv, no names, default index")
            << df + "pd.DataFrame([[0.0, 1.5, 2.5], [0.001, 1.25, 2.75]]).to_csv(sys.argv[1])" << QByteArray() << 0x3
            << "V" << QVector<double>{0, 0.001} << QVector<double>{1.5, 1.25, 2.5, 2.75};
        // The names are the numbers 0, 1, 2, which look like a scan at time 0. The row must still
        // be taken as a header, or the real first scan, also at 0, would not come after it.
        QTest::newRow("pandas to_csv, no names, no index")
            << df + "pd.DataFrame([[0.0, 1.5, 2.5], [0.001, 1.25, 2.75]]).to_csv(sys.argv[1], index=False)"
            << QByteArray() << 0x3 << "V" << QVector<double>{0, 0.001} << QVector<double>{1.5, 1.25, 2.5, 2.75};
        // Reading such a file and writing it again turns the empty name into "Unnamed: 0", which
        // must be dropped in the same way.
        QTest::newRow("pandas index read and written again")
            << QString() << QByteArray("Unnamed: 0,time_s,ch1_V\n0,0.0,1.5\n1,0.5,2.5\n") << 0x1 << "V"
            << QVector<double>{0, 0.5} << QVector<double>{1.5, 2.5};
        // This encoding puts a byte order mark in front of the text, which must not become part of
        // the first column's name.
        QTest::newRow("pandas to_csv, utf-8-sig")
            << df + "pd.DataFrame({'time_s': [0.0, 0.5], 'ch3_V': [1.5, 2.5]}).to_csv(sys.argv[1], index=False, "
                    "encoding='utf-8-sig')"
            << QByteArray() << 0x4 << "V" << QVector<double>{0, 0.5} << QVector<double>{1.5, 2.5};
        // savetxt() puts "# " before its header, so the column names have to be found in a comment
        // line.
        QTest::newRow("numpy savetxt, commented header")
            << "import numpy, sys\nnumpy.savetxt(sys.argv[1], [[0, 0.5], [1e-3, 0.75]], delimiter=',', "
               "header='time_s,ch2_V')"
            << QByteArray() << 0x2 << "V" << QVector<double>{0, 1e-3} << QVector<double>{0.5, 0.75};
        // The literal is split because a hex escape takes in every hex digit that follows:
        // unsplit, the 0 of the first number would join \xBF.
        QTest::newRow("byte order mark, headerless first scan")
            << QString() << QByteArray("\xEF\xBB\xBF" "0,1.5\n1,2.5\n") << 0x1 << "V" << QVector<double>{0, 1}
            << QVector<double>{1.5, 2.5};
        QTest::newRow("byte order mark before describing lines")
            << QString() << QByteArray("\xEF\xBB\xBF# unit: A\ntime_s,ch2_A\n0,1\n1,2\n") << 0x2 << "A"
            << QVector<double>{0, 1} << QVector<double>{1, 2};
        // The unit in the name scales the time to seconds: 1.5 ms is 0.0015 s.
        QTest::newRow("Time (ms)") << QString() << QByteArray("Time (ms),ch1\n0,1\n1.5,2\n") << 0x1 << "V"
                                   << QVector<double>{0, 0.0015} << QVector<double>{1, 2};
        QTest::newRow("time_ms") << QString() << QByteArray("time_ms,ch1\n2,1\n4,2\n") << 0x1 << "V"
                                 << QVector<double>{0.002, 0.004} << QVector<double>{1, 2};
        QTest::newRow("Time [us]") << QString() << QByteArray("Time [us],ch1\n0,1\n2.5,2\n") << 0x1 << "V"
                                   << QVector<double>{0, 2.5e-6} << QVector<double>{1, 2};
        // C2 B5 is the micro sign in UTF-8.
        QTest::newRow("time (µs)") << QString() << QByteArray("time (\xC2\xB5s),ch1\n0,1\n7,2\n") << 0x1 << "V"
                                   << QVector<double>{0, 7e-6} << QVector<double>{1, 2};
        QTest::newRow("t_ns") << QString() << QByteArray("t_ns,ch1\n0,1\n800,2\n") << 0x1 << "V"
                              << QVector<double>{0, 8e-7} << QVector<double>{1, 2};
        QTest::newRow("CH2 (V), CH4 (V)") << QString() << QByteArray("Time (s),CH2 (V),CH4 (V)\n0,1,2\n1,3,4\n")
                                          << 0xA << "V" << QVector<double>{0, 1} << QVector<double>{1, 3, 2, 4};
        QTest::newRow("Channel 2, ch4") << QString() << QByteArray("time,Channel 2,ch4\n0,1,2\n1,3,4\n") << 0xA << "V"
                                        << QVector<double>{0, 1} << QVector<double>{1, 3, 2, 4};
        // A voltage with a prefix is converted, so the record stays in volts and needs no custom
        // unit: 1500 mV becomes 1.5 V.
        QTest::newRow("CH1 (mV) in volts") << QString() << QByteArray("time,CH1 (mV)\n0,1500\n1,-250\n") << 0x1 << "V"
                                           << QVector<double>{0, 1} << QVector<double>{1.5, -0.25};
        QTest::newRow("CH3 [µV] in volts") << QString() << QByteArray("time,CH3 [\xC2\xB5V]\n0,2500000\n1,-5\n") << 0x4
                                           << "V" << QVector<double>{0, 1} << QVector<double>{2.5, -5e-6};
        // Amperes cannot be turned into volts, so the unit is kept as a custom one and the numbers
        // stay as they are.
        QTest::newRow("CH1 (A), CH3 (A): custom unit")
            << QString() << QByteArray("time,CH1 (A),CH3 (A)\n0,1,2\n1,3,4\n") << 0x5 << "A" << QVector<double>{0, 1}
            << QVector<double>{1, 3, 2, 4};
        // With semicolons between the columns a comma can only be a decimal sign, so "0,001" is
        // one number and not two columns.
        QTest::newRow("semicolons, decimal comma") << QString() << QByteArray("Zeit;Kanal 1\n0;1,5\n0,001;-2,25\n")
                                                   << 0x1 << "V" << QVector<double>{0, 0.001}
                                                   << QVector<double>{1.5, -2.25};
        QTest::newRow("tabs, decimal comma") << QString() << QByteArray("t\tv\n0\t1,5\n1\t2,5\n") << 0x1 << "V"
                                             << QVector<double>{0, 1} << QVector<double>{1.5, 2.5};
        // A spreadsheet changed separators, decimal signs and line ends, while the describing line
        // stayed; the file must still give the same record.
        QTest::newRow("own file saved again by a spreadsheet")
            << QString() << QByteArray("# unit: V\r\ntime_s;ch1_V;ch3_V\r\n0;0,5;1\r\n1e-06;0,25;2\r\n") << 0x5 << "V"
            << QVector<double>{0, 1e-6} << QVector<double>{0.5, 0.25, 1, 2};
        // The closing separator makes an empty last column, in the header as in the rows; it is
        // not a channel.
        QTest::newRow("separator at every line's end") << QString() << QByteArray("t,ch2,\n0,1,\n1,2,\n") << 0x2 << "V"
                                                       << QVector<double>{0, 1} << QVector<double>{1, 2};
        // Some spreadsheets read this line as naming the separator. It is neither a name row nor
        // data.
        QTest::newRow("sep=; line") << QString() << QByteArray("sep=;\ntime;ch1\n0;1,5\n1;2\n") << 0x1 << "V"
                                    << QVector<double>{0, 1} << QVector<double>{1.5, 2};
        QTest::newRow("units on a second header row")
            << QString() << QByteArray("Time,CH1,CH2\ns,V,V\n0,1,2\n1,3,4\n") << 0x3 << "V" << QVector<double>{0, 1}
            << QVector<double>{1, 3, 2, 4};
        // Units on a row of their own scale like units in the names: 2 ms is 0.002 s and 1000 mV
        // is 1 V.
        QTest::newRow("units row in ms and mV") << QString() << QByteArray("Time,CH1\nms,mV\n0,1000\n2,2000\n") << 0x1
                                                << "V" << QVector<double>{0, 0.002} << QVector<double>{1, 2};
        QTest::newRow("CR line ends") << QString() << QByteArray("time_s,ch1_V\r0,1\r1,2\r") << 0x1 << "V"
                                      << QVector<double>{0, 1} << QVector<double>{1, 2};
        // The preamble has two columns like the data, and "Sample Rate,1e6" even ends in a number,
        // yet the scans must start only after the row of names.
        QTest::newRow("key,value preamble")
            << QString() << QByteArray("Model,Scope X\nFirmware,1.2.3\nSample Rate,1e6\n\nTime (s),CH1 (V)\n0,0.5\n1e-6,0.25\n")
            << 0x1 << "V" << QVector<double>{0, 1e-6} << QVector<double>{0.5, 0.25};
        // Three things at once: a preamble, a row of units and decimal commas. "250,5" in mV
        // becomes 0.2505 V.
        QTest::newRow("preamble and a row of units")
            << QString() << QByteArray("Model;X\nTime;CH2\ns;mV\n0;500\n1;250,5\n") << 0x2 << "V"
            << QVector<double>{0, 1} << QVector<double>{0.5, 0.2505};
    }
    void otherTools()
    {
        QFETCH(QString, python);
        QFETCH(QByteArray, text);
        QFETCH(int, pattern);
        QFETCH(QString, unit);
        QFETCH(QVector<double>, time);
        QFETCH(QVector<double>, values);
        const QString path = tmp.filePath("other.csv");
        // Without this a script that writes nothing would leave the file of the row before, and
        // that one would be read.
        QFile::remove(path);
        if (!python.isEmpty()) {
            QString output;
            // Skips this row alone; the rows with their text given still run on a machine without
            // Python.
            if (!runPython(python, path, &output))
                QSKIP(qPrintable("no /usr/bin/python3 with pandas and numpy: " + output));
        } else {
            QVERIFY(writeText(path, text));
        }
        Record r;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(path, r, &error), qPrintable(error + "\n" + readAll(path)));
        QCOMPARE(r.chanPattern, pattern);
        QCOMPARE(r.unit, unit);
        QCOMPARE(r.customUnit, unit != "V");
        QCOMPARE(QVector<double>(r.time.begin(), r.time.end()), time);
        QCOMPARE(QVector<double>(r.values.begin(), r.values.end()), values);
    }

    // The preamble's rows are the record's description, and stay when it is saved again.
    void preambleKept()
    {
        const QString path = tmp.filePath("preamble.csv"), again = tmp.filePath("preamble_again.csv");
        // The key "Time: Start" begins like the time column's name but belongs to the preamble.
        // Its colon is replaced because a saved description has the form "# key: value", where a
        // colon ends the key.
        QVERIFY(writeText(path, "Model,Scope X\nFirmware,1.2.3\nTime: Start,12:00\nTime (s),CH1 (V)\n0,0.5\n1,0.25\n"));
        Record r, back;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(path, r, &error), qPrintable(error));
        const QVector<QPair<QString, QString>> meta{{"Model", "Scope X"}, {"Firmware", "1.2.3"}, {"Time_ Start", "12:00"}};
        QCOMPARE(r.meta, meta);
        QVERIFY2(hx6620fp_recordFile::write(again, r, &error), qPrintable(error));
        QVERIFY2(hx6620fp_recordFile::read(again, back, &error), qPrintable(error));
        // The second file holds these entries as comment lines and no longer as rows, and must
        // still give the same keys, values and order.
        QCOMPARE(back.meta, meta);
    }

    // Files that must not open as something they are not: the fault and its line.
    void otherToolsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("fault");
        // A leading plus is allowed, but dropping it must not let "-1" through as the number.
        QTest::newRow("+-1") << QByteArray("t,a\n0,1\n1,+-1\n") << "line 3: column 2 is not a number: \"+-1\"";
        QTest::newRow("+-1 in time") << QByteArray("t,a\n0,1\n+-1,2\n") << "line 3: column 1 is not a number";
        // Refused, because reading minutes as seconds would give a wrong time axis without any
        // sign of it.
        QTest::newRow("time in minutes") << QByteArray("Time (min),ch1\n0,1\n") << "line 1: the time unit \"min\" is not known";
        QTest::newRow("time_h") << QByteArray("# note\ntime_h,ch1\n0,1\n") << "line 2: the time unit \"h\" is not known";
        // A record has one unit for all its channels.
        QTest::newRow("units that differ") << QByteArray("time,CH1 (V),CH2 (A)\n0,1,2\n")
                                           << "line 1: the value columns are in different units (V and A)";
        // "0,1,5" may mean 1.5 or two values; the header with two names settles that the row does
        // not fit.
        QTest::newRow("decimal comma beside comma separators") << QByteArray("t,a\n0,1,5\n") << "line 2: 3 columns where the file has 2";
    }
    void otherToolsRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, fault);
        const QString path = tmp.filePath("refused.csv");
        QVERIFY(writeText(path, text));
        Record r;
        QString error;
        QVERIFY(!hx6620fp_recordFile::read(path, r, &error));
        QVERIFY2(error.contains(fault), qPrintable(error));
    }

    // A file that changes while it is read is refused, whichever way it changes; a last line cut
    // inside a number is not taken as that number.
    void changedWhileRead_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("fault");
        QTest::newRow("rows appended") << "append" << ": the file changed while it was read";
        QTest::newRow("the cut last row completed") << "complete" << "line 2002: the last line is cut short";
        QTest::newRow("rewritten in place") << "rewrite" << ": the file changed while it was read";
    }
    void changedWhileRead()
    {
        QFETCH(QString, change);
        QFETCH(QString, fault);
        const QString path = tmp.filePath("growing.csv");
        LineFile f;
        f.add("time_s,ch1_V");
        for (int i = 0; i < 2000; ++i)
            f.add(QByteArray::number(i) + ",-0.9949303");
        QVERIFY(writeText(path, f.text + "2000,-0.994"));
        // The reader is built directly because its lineRead hook lets the test change the file at
        // a known point in the middle of reading.
        hx6620fp_recordReader reader(path);
        const int at = change == "complete" ? 2002 : 10;
        reader.lineRead = [&](int line) {
            if (line != at)
                return;
            QFile out(path);
            if (change == "rewrite") {
                QVERIFY(out.open(QIODevice::ReadWrite));
                // Byte 20 is the first 4 in row 0's "-0.9949303": the header takes 13 bytes and
                // "0,-0.99" seven more. The file keeps its size and still holds valid numbers, so
                // its contents give no sign of the change.
                out.seek(20);
                out.write("7");
                // Moved on by 5 s, because the rewrite may come so soon after the first writing
                // that the time stamp would not differ.
                QVERIFY(out.setFileTime(out.fileTime(QFileDevice::FileModificationTime).addSecs(5),
                                        QFileDevice::FileModificationTime));
            } else {
                QVERIFY(out.open(QIODevice::Append));
                // Completing gives "-0.994" its last digits, "-0.9949303". Appending starts with a
                // line feed, so the cut row is ended and new rows follow it.
                out.write(change == "complete" ? "9303\n" : "\n2001,1\n2002,1\n");
            }
        };
        Record r;
        QString error;
        QVERIFY(!reader.read(r, &error));
        QVERIFY2(error.contains(fault), qPrintable(error));
        // The record passed in was empty and must stay so, though some 2000 rows had been read.
        QCOMPARE(r.scans(), 0);
        // Once whole, the same file opens.
        QVERIFY2(hx6620fp_recordFile::read(path, r, &error), qPrintable(error));
    }

    // Files read within the limits, saved and opened again: the same record.
    void savedAgain_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("unit");
        // The blank inside the quotes is trimmed from the unit; kept, it could differ between the
        // first and the second reading.
        QTest::newRow("quoted unit with blanks") << QByteArray("\"time_s\",\"ch2_mV \"\n\"1\",\"2\"\n") << "mV";
        // A name with nothing but a blank after the underscore gives no unit, so volts are
        // assumed.
        QTest::newRow("blank unit") << QByteArray("time_s,\"ch1_ \"\n0,1\n") << "V";
        QByteArray many;
        for (int i = 0; i < hx6620fp_recordFile::maxOtherLines; ++i)
            many += "# k" + QByteArray::number(i) + ": v\n";
        // Exactly as many comment lines as a file may have.
        QTest::newRow("describing lines up to the limit") << many + "time_s,ch1_A\n0,1\n1,2\n" << "A";
        // The writer's four own lines do not count towards the limit. If they did, this record
        // could be read and saved, but the saved file, with those lines added, could not be opened
        // again.
        QTest::newRow("... and the writer's own lines beside them")
            << "# scans: 2\n# unit: A\n# unit_offset_V: 0.5\n# unit_multiplier: 2\n" + many + "t,a\n0,1\n1,2\n"
            << "A";
    }
    void savedAgain()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, unit);
        const QString path = tmp.filePath("lenient.csv"), again = tmp.filePath("again.csv");
        QVERIFY(writeText(path, text));
        Record first, second;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(path, first, &error), qPrintable(error));
        QCOMPARE(first.unit, unit);
        QVERIFY2(hx6620fp_recordFile::write(again, first, &error), qPrintable(error));
        QVERIFY2(hx6620fp_recordFile::read(again, second, &error), qPrintable(error));
        QCOMPARE(second.unit, first.unit);
        QCOMPARE(second.customUnit, first.customUnit);
        QCOMPARE(second.unitOffset, first.unitOffset);
        QCOMPARE(second.unitMult, first.unitMult);
        // Same entries in the same order, and none of the writer's own lines among them.
        QCOMPARE(second.meta, first.meta);
        QVERIFY(sameBits(second.time, first.time) && sameBits(second.values, first.values));
    }

    void hostile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("fault");
        QTest::newRow("empty") << QByteArray() << "" << "empty";
        QTest::newRow("comments only") << QByteArray("# scans: 0\n") << "line 1" << "no scans";
        QTest::newRow("header only") << QByteArray("# unit: V\ntime_s,ch1_V\n") << "line 2" << "no scans";
        QTest::newRow("ragged row") << QByteArray("time_s,ch1_V,ch2_V\n0,1,2\n1,2\n") << "line 3"
                                    << "2 columns where the file has 3";
        // The message quotes the text it could not read, so the user can find it in the line.
        QTest::newRow("text in a number column") << QByteArray("t,a\n0,1\n1,abc\n") << "line 3"
                                                 << "column 2 is not a number: \"abc\"";
        QTest::newRow("NaN") << QByteArray("t,a\n0,nan\n") << "line 2" << "not a finite number";
        QTest::newRow("inf time") << QByteArray("t,a\n0,1\ninf,1\n") << "line 3" << "not a finite number";
        // A number too large for a double is refused and not taken as infinity.
        QTest::newRow("out of range") << QByteArray("t,a\n0,1e999\n") << "line 2" << "not a number";
        QTest::newRow("time goes back") << QByteArray("t,a\n0,1\n2,1\n1,1\n") << "line 4"
                                        << "the time 1 s does not come after 2 s";
        QTest::newRow("time stands still") << QByteArray("t,a\n0,1\n0,1\n") << "line 3" << "does not come after";
        // The length is given because the text contains zero bytes, where a plain C string would
        // end: 11 bytes in all. The literal is split after \x7f because E is a hex digit.
        QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\n", 11) << "line 1" << "binary data";
        QTest::newRow("binary after text") << QByteArray("t,a\n0,1\n\x1a\x02,\n") << "line 3" << "binary data";
        QTest::newRow("one column") << QByteArray("0\n1\n") << "line 1" << "needs a time column";
        QTest::newRow("five channels") << QByteArray("t,a,b,c,d,e\n") << "line 1" << "at most 4 channels";
        // The fault is reported on the line that states the count, not at the end of the file
        // where it shows.
        QTest::newRow("truncated record") << QByteArray("# scans: 3\ntime_s,ch1_V\n0,1\n1,2\n") << "line 1"
                                          << "says 3 scans but holds 2";
        QTest::newRow("bad multiplier") << QByteArray("# unit_multiplier: lots\nt,a\n0,1\n") << "line 1"
                                        << "unit_multiplier is not a finite number";
        QTest::newRow("endless line") << QByteArray(100000, '1') << "line 1" << "longer than 4096";
        QByteArray blanks("t,a\n");
        blanks += QByteArray(5000, '\n');
        QTest::newRow("endless blank lines") << blanks << "line 4098" << "more than 4096 comment or blank lines";
        QByteArray described;
        for (int i = 0; i <= hx6620fp_recordFile::maxOtherLines; ++i)
            described += "# scans: 1\n";
        QTest::newRow("the writer's own line repeated") << described + "# scans: 1\nt,a\n0,1\n" << "line 4098"
                                                       << "more than 4096 comment or blank lines";
    }
    // A message naming the file, the line and the fault; the record passed in is left alone.
    void hostile()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, where);
        QFETCH(QString, fault);
        const QString path = tmp.filePath("hostile.csv");
        QVERIFY(writeText(path, text));
        // Filled beforehand, so the test can tell whether a failed reading has touched it.
        Record r = makeRecord(0x1, 3, false, 1);
        const Record before = r;
        QString error;
        QVERIFY(!hx6620fp_recordFile::read(path, r, &error));
        // The path comes first in the message, in the form the system shows it.
        QVERIFY2(error.startsWith(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(where), qPrintable(error));
        QVERIFY2(error.contains(fault), qPrintable(error));
        QVERIFY(sameBits(r.values, before.values) && sameBits(r.time, before.time));
    }

    // Beyond the card's largest record nothing more is read; exactly the largest is accepted.
    void sizeBound_data()
    {
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("65536 rows") << qint64(65536) << true;
        QTest::newRow("65537 rows") << qint64(65537) << false;
        // Close to 100 MB of text, so a reader that went through all of it before refusing would
        // take noticeably long.
        QTest::newRow("ten million rows") << qint64(10000000) << false;
    }
    void sizeBound()
    {
        QFETCH(qint64, rows);
        QFETCH(bool, accepted);
        const QString path = tmp.filePath("big.csv");
        QVERIFY(writeRows(path, rows));
        Record r;
        QString error;
        QCOMPARE(hx6620fp_recordFile::read(path, r, &error), accepted);
        if (accepted) {
            QCOMPARE(r.scans(), 65536);
            QCOMPARE(r.time.back(), 65535.0);
        } else {
            QVERIFY2(error.contains("line 65537: more than 65536 scans"), qPrintable(error));
            QCOMPARE(r.scans(), 0);
        }
        QFile::remove(path);
    }

    void unreadable()
    {
        // A folder can exist and still not be a record, so it gets a message of its own, apart
        // from a file that is not there.
        Record r;
        QString error;
        QVERIFY(!hx6620fp_recordFile::read(tmp.path(), r, &error));
        QVERIFY2(error.contains("folder"), qPrintable(error));
        QVERIFY(!hx6620fp_recordFile::read(tmp.filePath("missing.csv"), r, &error));
        QVERIFY2(error.contains("missing.csv") && error.contains("cannot be opened"), qPrintable(error));
    }

    void failingWrite_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only folder") << "readonly";
        QTest::newRow("folder missing") << "missing";
        QTest::newRow("parent is a file") << "parentfile";
        QTest::newRow("name is a folder") << "isfolder";
    }
    // A message with the path and the reason; nothing left in the folder.
    void failingWrite()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath("r.csv");
        if (kind == "readonly") {
            // The owner may list and enter the folder but not create anything in it.
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
            // Some users, such as root, are not bound by the permissions. The probe finds that
            // out, and the row is skipped because the write would succeed.
            if (writeText(dir.filePath("probe"), "x")) {
                QFile::remove(dir.filePath("probe"));
                // Write permission is given back so that the temporary folder can be removed.
                QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("this user writes into read-only folders");
            }
        } else if (kind == "missing") {
            path = dir.filePath("no/such/r.csv");
        } else if (kind == "parentfile") {
            QVERIFY(writeText(dir.filePath("plain"), "x"));
            // A path that leads through a plain file, where no folder can be.
            path = dir.filePath("plain/r.csv");
        } else {
            QVERIFY(QDir(dir.path()).mkdir("r.csv"));
        }
        // Listed once the case is set up, so the probe, the plain file or the folder made for it
        // does not count as something left behind.
        const QStringList before = entries(dir.path());
        QString error;
        const bool ok = hx6620fp_recordFile::write(path, makeRecord(0x1, 10, false, 2), &error);
        // Restored before the first check that could return, or the folder could not be removed
        // when the test fails.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!ok);
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        // What follows the path must be more than a colon and a blank: there has to be a reason.
        QVERIFY2(error.section(QDir::toNativeSeparators(path), 1).size() > 4, qPrintable(error));
        QCOMPARE(entries(dir.path()), before);
    }

    // Under a file-size limit the writes come up short: reported, no partial file, and a file
    // being replaced keeps its old contents.
    void fileSizeLimit_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("new file") << false;
        QTest::newRow("replacing a file") << true;
    }
    void fileSizeLimit()
    {
        QFETCH(bool, replace);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("big.csv");
        if (replace)
            QVERIFY(writeText(path, "old contents\n"));
        const QStringList before = entries(dir.path());
        // 65534 scans of four channels make at least ten characters a row, over 650000 bytes, so
        // the write is sure to meet the limit of 200000.
        const Record r = makeRecord(0xF, 65534, false, 3);

        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit small = saved;
        // Only the soft limit is lowered; the hard one stays, so the process may raise it again
        // afterwards.
        small.rlim_cur = 200000;
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with an error that can be reported.
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool ok = hx6620fp_recordFile::write(path, r, &error);
        // The limit holds for the whole process, the test's own output included, so it is lifted
        // before any check can return.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!ok);
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains("File too large"), qPrintable(error));
        // Neither a partial file nor a temporary one: the list of names is what it was before.
        QCOMPARE(entries(dir.path()), before);
        if (replace)
            QCOMPARE(readAll(path), QByteArray("old contents\n"));
    }

    // A fault at or near the first line of a piece is reported with its own line, also when
    // only the line before (in the other piece) shows it is a fault, and before any later one.
    void faultAtPieceBorder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");
        // The rows just before, at and after the border are tried, and one about two pieces in,
        // for six kinds of fault: 24 cases.
        const int border = secondPieceRow();
        for (const char *kind : {"time back", "time equal", "text", "ragged", "binary", "too long"})
            for (int row : {border - 1, border, border + 1, 2 * border})
                QTest::newRow(qPrintable(QStringLiteral("%1 in row %2").arg(kind).arg(row))) << QString(kind) << row;
    }
    void faultAtPieceBorder()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        // Long enough to reach past the third piece, so the later fault lies well behind the one
        // under test.
        const int rows = 3 * secondPieceRow() + 100;
        LineFile f;
        f.add("t,a");
        int faultLine = 0;
        QString fault;
        for (int i = 0; i < rows; ++i) {
            if (i != row) {
                // A second fault further on, which must not be the one reported.
                f.add(i == rows - 10 ? QByteArray("1,x") : fixedRow(i));
                continue;
            }
            QByteArray line = fixedRow(i);
            if (kind == "time back") {
                // Row i gets the time of row i - 2, after row i - 1: row 100 gives "the time 98 s
                // does not come after 99 s". The line by itself is a good one, so it has to be
                // compared with the row before it.
                line = fixedRow(i - 2);
                fault = QStringLiteral("the time %1 s does not come after %2 s").arg(i - 2).arg(i - 1);
            } else if (kind == "time equal") {
                line = fixedRow(i - 1);
                fault = QStringLiteral("the time %1 s does not come after %1 s").arg(i - 1);
            } else if (kind == "text") {
                // The time and the comma stay and seven letters replace the digits, so the row
                // keeps its width and the rows after it their places.
                line = line.left(8) + "abcdefg";
                fault = "column 2 is not a number: \"abcdefg\"";
            } else if (kind == "ragged") {
                // Leaves the time alone, without the comma, which makes one column.
                line = line.left(7);
                fault = "1 columns where the file has 2";
            } else if (kind == "binary") {
                line[3] = '\x02';
                fault = "binary data";
            } else {
                // Blanks after a number are allowed, so length is the only thing wrong with this
                // line.
                line += QByteArray(5000, ' ');
                fault = "the line is longer than 4096";
            }
            faultLine = f.add(line);
        }
        const QString path = tmp.filePath("border.csv");
        QVERIFY(writeText(path, f.text));
        Record r;
        QString error;
        QVERIFY(!hx6620fp_recordFile::read(path, r, &error));
        // Line number and text are checked as one string, so the right fault on a wrong line does
        // not pass.
        QVERIFY2(error.contains(QStringLiteral("line %1: %2").arg(faultLine).arg(fault)), qPrintable(error));
    }

    // Limits that count over the whole file hold exactly when the lines they count are spread
    // over many pieces: comment and blank lines between the rows, scans beyond the largest.
    void countsOverPieces_data()
    {
        QTest::addColumn<bool>("blanks");
        QTest::newRow("one scan too many, comments between") << false;
        QTest::newRow("one blank line too many") << true;
    }
    void countsOverPieces()
    {
        QFETCH(bool, blanks);
        LineFile f;
        f.add("# a comment before the header");
        f.add("t,a");
        // Starts at 1 for the comment already written before the header.
        int others = 1, faultLine = 0;
        for (int i = 0; faultLine == 0; ++i) {
            // A blank line goes before rows 3, 16, 29 and so on, which reaches its limit at row
            // 53238, before the scans run out. Comments before rows 999, 1999 and so on stay few,
            // so there the scans reach their limit first.
            if (blanks ? i % 13 == 3 : i % 1000 == 999) {
                const int line = f.add(blanks ? QByteArray() : QByteArray("# between"));
                if (++others > hx6620fp_recordFile::maxOtherLines)
                    faultLine = line;
            }
            // Rows count from 0, so the row numbered maxScans is the first one too many.
            const int line = f.add(fixedRow(i));
            if (i == hx6620fp_recordFile::maxScans)
                faultLine = line;
        }
        // Guards the test itself: if the blocks grew, the file might fit in one or two and no
        // longer check counting over many pieces.
        QCOMPARE(f.text.size() > 2 * hx6620fp_lineSource::blockBytes, true);
        const QString path = tmp.filePath("counts.csv");
        QVERIFY(writeText(path, f.text));
        Record r;
        QString error;
        QVERIFY(!hx6620fp_recordFile::read(path, r, &error));
        const QString fault = blanks ? QStringLiteral("more than 4096 comment or blank lines")
                                     : QStringLiteral("more than 65536 scans");
        QVERIFY2(error.contains(QStringLiteral("line %1: %2").arg(faultLine).arg(fault)), qPrintable(error));

        // Just as many as allowed: every scan read, in order, the gaps closed.
        LineFile g;
        g.add("t,a");
        const int scans = hx6620fp_recordFile::maxScans;
        for (int i = 0; i < scans; ++i) {
            // Lines before rows 3, 10, 17 up to 28668 make exactly 4096, the most allowed.
            if (i % 7 == 3 && i / 7 < hx6620fp_recordFile::maxOtherLines)
                g.add(blanks ? QByteArray() : QByteArray("# between"));
            g.add(fixedRow(i));
        }
        QVERIFY(writeText(path, g.text));
        QVERIFY2(hx6620fp_recordFile::read(path, r, &error), qPrintable(error));
        QCOMPARE(r.scans(), scans);
        // Row i holds i as time and as value, so a lost, doubled or misplaced scan shows at the
        // first index that differs.
        for (int i = 0; i < scans; ++i)
            if (r.time[static_cast<size_t>(i)] != i || r.values[static_cast<size_t>(i)] != i)
                QFAIL(qPrintable(QStringLiteral("scan %1 reads %2, %3").arg(i).arg(r.time[i]).arg(r.values[i])));
    }

    // Line ends counted in bulk: a long run of blank lines (more than a byte counter holds)
    // between rows; the scans close up, and a fault some pieces after the run keeps its line.
    void blankRuns_data()
    {
        // Both runs stay below the 4096 blank lines a file may have, so the run itself is no
        // fault.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<bool>("fault");
        for (bool fault : {false, true}) {
            const char *f = fault ? ", fault after" : "";
            QTest::newRow(qPrintable(QStringLiteral("3000 after 10 rows%1").arg(f))) << 10 << 3000 << fault;
            QTest::newRow(qPrintable(QStringLiteral("4000 after 20000 rows%1").arg(f))) << 20000 << 4000 << fault;
        }
    }
    void blankRuns()
    {
        QFETCH(int, before);
        QFETCH(int, blanks);
        QFETCH(bool, fault);
        LineFile f;
        f.add("t,a");
        const int rows = 40000;
        int faultLine = 0;
        for (int i = 0; i < rows; ++i) {
            if (i == before)
                for (int b = 0; b < blanks; ++b)
                    f.add(b % 3 == 1 ? QByteArray("\r") : QByteArray());
            // 9000 rows of 16 bytes are 144000 bytes behind the run, so the line is right only if
            // every blank before it was counted.
            if (fault && i == before + 9000)
                faultLine = f.add(fixedRow(i).left(8) + "abcdefg");
            else
                f.add(fixedRow(i));
        }
        const QString path = tmp.filePath("blanks.csv");
        QVERIFY(writeText(path, f.text));
        Record r;
        QString error;
        const bool ok = hx6620fp_recordFile::read(path, r, &error);
        if (fault) {
            QVERIFY(!ok);
            QVERIFY2(error.contains(QStringLiteral("line %1: column 2 is not a number").arg(faultLine)),
                     qPrintable(error));
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(r.scans(), rows);
        for (int i = 0; i < rows; ++i)
            if (r.time[static_cast<size_t>(i)] != i || r.values[static_cast<size_t>(i)] != i)
                QFAIL(qPrintable(QStringLiteral("scan %1 reads %2, %3").arg(i).arg(r.time[i]).arg(r.values[i])));
    }

    // A file of long, padded lines (CRLF, blanks, quoted and signed numbers) that is larger than
    // one read: the line cut by a read is joined, and a fault on it has its line.
    void longLinesOverReads_data()
    {
        QTest::addColumn<int>("faultRow");
        QTest::newRow("all good") << -1;
        // Rows of 160 bytes: byte 8 MiB lies in row 52428.
        for (int row : {52427, 52428, 52429})
            QTest::newRow(qPrintable(QStringLiteral("fault in row %1").arg(row))) << row;
    }
    void longLinesOverReads()
    {
        QFETCH(int, faultRow);
        std::mt19937_64 rng(5);
        const int scans = hx6620fp_recordFile::maxScans;
        // 20 bytes with its CRLF, the 20 in the size check below.
        QByteArray text("time_s;ch2_V;ch3_V\r\n");
        std::vector<double> time, values(2 * static_cast<size_t>(scans));
        int faultLine = 0;
        for (int i = 0; i < scans; ++i) {
            // The steps are uneven, by up to 6 ns, but far smaller than the 1 ms between rows, so
            // the times keep rising.
            time.push_back(i * 1e-3 + 1e-9 * (i % 7));
            // The second value is scaled down by 2 to the power of 900, so very small numbers are
            // read as well.
            const double a = RecordSamples::randomFinite(rng), b = std::ldexp(RecordSamples::randomFinite(rng), -900);
            values[static_cast<size_t>(i)] = a;
            values[static_cast<size_t>(scans + i)] = b;
            char line[200];
            // Seventeen significant digits are enough for any double to read back exactly. The
            // blanks, the quotes and the plus sign take different ways through the number reading.
            int n = std::snprintf(line, sizeof line, "  %.17g  ; \"%.17g\" ;%+.17g", time.back(), a, b);
            // The last character so far is the end of the third column's number, so the fault is
            // in column 3.
            if (i == faultRow)
                line[n - 1] = 'x';
            // Filled up to 158 characters; with CRLF each line takes 160 bytes, which puts a known
            // row across the boundary.
            while (n < 158)
                line[n++] = ' ';
            text.append(line, n);
            text += "\r\n";
            if (i == faultRow)
                faultLine = i + 2;
        }
        QCOMPARE(text.size(), 20 + 160 * scans);
        const QString path = tmp.filePath("long.csv");
        QVERIFY(writeText(path, text));
        Record r;
        QString error;
        const bool ok = hx6620fp_recordFile::read(path, r, &error);
        QFile::remove(path);
        if (faultRow >= 0) {
            QVERIFY(!ok);
            QVERIFY2(error.contains(QStringLiteral("line %1: column 3 is not a number").arg(faultLine)),
                     qPrintable(error));
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(r.chanPattern, 0x6);
        QVERIFY(sameBits(r.time, time));
        QVERIFY(sameBits(r.values, values));
    }

    // A data line without end, longer than one read holds: refused on its line, not waited for.
    void endlessDataLine()
    {
        const QString path = tmp.filePath("endless.csv");
        QVERIFY(writeText(path, QByteArray("t,a\n0,1\n") + QByteArray(9 << 20, '1')));
        Record r;
        QString error;
        QVERIFY(!hx6620fp_recordFile::read(path, r, &error));
        QFile::remove(path);
        QVERIFY2(error.contains("line 3: the line is longer than 4096"), qPrintable(error));
    }

    // The longest line is the same with and without a line end, CR included.
    void lineLengthLimit_data()
    {
        // 4096 characters must pass and 4097 must not, whatever ends the line.
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("end");
        const QVector<QPair<const char *, QByteArray>> ends{{"LF", "\n"}, {"CRLF", "\r\n"}, {"no end", ""}};
        for (int length : {4096, 4097})
            for (const auto &end : ends)
                QTest::newRow(qPrintable(QStringLiteral("%1 chars, %2").arg(length).arg(end.first))) << length << end.second;
    }
    void lineLengthLimit()
    {
        QFETCH(int, length);
        QFETCH(QByteArray, end);
        // The CR of a CRLF end counts towards the line.
        const int digits = length - 2 - (end == "\r\n" ? 1 : 0);
        const QString path = tmp.filePath("limit.csv");
        // The line starts with "1,", so 4096 characters with CRLF take 4093 zeros: 2 + 4093 + 1.
        // Zeros in any number are still the value 0, so only the length can be refused.
        QVERIFY(writeText(path, "t,a\n0,1\n1," + QByteArray(digits, '0') + end));
        Record r;
        QString error;
        const bool ok = hx6620fp_recordFile::read(path, r, &error);
        QCOMPARE(ok, length <= hx6620fp_recordFile::maxLineLength);
        if (!ok)
            QVERIFY2(error.contains("line 3: the line is longer than 4096"), qPrintable(error));
        else
            QCOMPARE(r.scans(), 2);
    }

    // Records of a few pieces and a part, written and read back bit for bit.
    void piecesRoundTrip_data()
    {
        QTest::addColumn<int>("scans");
        // Counts just below, at and above one piece, and three pieces with a part, are where a
        // scan could be lost or doubled between pieces.
        const int n = hx6620fp_recordFile::chunkScans;
        for (int scans : {n - 1, n, n + 1, 3 * n + 17})
            QTest::newRow(qPrintable(QString::number(scans))) << scans;
    }
    void piecesRoundTrip()
    {
        QFETCH(int, scans);
        const Record r = makeRecord(0xB, scans, false, static_cast<uint64_t>(scans));
        const QString path = tmp.filePath("pieces.csv");
        QString error;
        QVERIFY2(hx6620fp_recordFile::write(path, r, &error), qPrintable(error));
        // Five comment lines, the three of makeRecord() among them, then the header and one line
        // for each scan. An extra or lost line end where two pieces meet would change the count.
        QCOMPARE(readAll(path).count('\n'), 5 + 1 + scans);
        QVERIFY(readAll(path).endsWith("\n"));
        Record back;
        QVERIFY2(hx6620fp_recordFile::read(path, back, &error), qPrintable(error));
        QVERIFY(sameBits(back.time, r.time));
        QVERIFY(sameBits(back.values, r.values));
    }

    // A record that comes through a pipe, not a file: read in turn, every value the same, and a
    // fault past the first pieces on its line.
    void fromPipe_data()
    {
        QTest::addColumn<bool>("fault");
        QTest::newRow("whole record") << false;
        QTest::newRow("fault in scan 30000") << true;
    }
    void fromPipe()
    {
        QFETCH(bool, fault);
        const Record r = makeRecord(0xF, 40000, false, 77);
        const QString file = tmp.filePath("piped.csv");
        QString error;
        QVERIFY2(hx6620fp_recordFile::write(file, r, &error), qPrintable(error));
        QByteArray text = readAll(file);
        int faultLine = 0;
        if (fault) {
            int line = 1, at = 0;
            // Steps over the comment lines; afterwards at is the start of the header and line its
            // number.
            while (!text.mid(at).startsWith("time_s")) {
                at = text.indexOf('\n', at) + 1;
                ++line;
            }
            // The first step goes from the header to scan 0, so 30001 steps lead to the start of
            // scan 30000.
            for (int i = 0; i <= 30000; ++i)
                at = text.indexOf('\n', at) + 1;
            // Placed right behind the first comma, which makes column 2 of that scan unreadable.
            text.insert(text.indexOf(',', at) + 1, 'x');
            faultLine = line + 30001;
        }
        const QString fifo = tmp.filePath("pipe");
        // The row before left its pipe behind, and mkfifo() fails on a name that exists.
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The reader stops at a fault and closes the pipe: the writer is then told so, not killed.
        void (*oldHandler)(int) = std::signal(SIGPIPE, SIG_IGN);
        // Opening a pipe for writing waits until someone opens it for reading, so the writer needs
        // a thread of its own. The lambda holds copies of the path and the text.
        QFuture<bool> writer = QtConcurrent::run([fifo, text] { return writeText(fifo, text); });
        Record back;
        const bool ok = hx6620fp_recordFile::read(fifo, back, &error);
        // Waits for the writer to end. Only then may the old signal handler return, since the
        // writer could still meet the closed pipe.
        const bool wrote = writer.result();
        std::signal(SIGPIPE, oldHandler);
        // After a fault the reader may close the pipe before everything is written, so a failed
        // write is accepted in that case alone.
        QVERIFY(wrote || fault);
        if (fault) {
            QVERIFY(!ok);
            QVERIFY2(error.contains(QStringLiteral("line %1: column 2 is not a number").arg(faultLine)),
                     qPrintable(error));
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QVERIFY(sameBits(back.time, r.time));
        QVERIFY(sameBits(back.values, r.values));
    }

    // Writing and reading need nothing of the GUI thread: several records at once from the pool.
    void fromWorkerThreads()
    {
        QVector<int> seeds{11, 12, 13, 14, 15, 16};
        const QString base = tmp.path();
        // Each job has a file named after its seed, so no two touch the same one. Even seeds make
        // records in a custom unit. It reports by its result, because a failed QVERIFY would only
        // leave the lambda and not the test.
        std::function<bool(int)> job = [base](int seed) {
            const Record r = makeRecord(0xF, 5000, seed % 2 == 0, static_cast<uint64_t>(seed));
            const QString path = QDir(base).filePath(QStringLiteral("thread%1.csv").arg(seed));
            Record back;
            return hx6620fp_recordFile::write(path, r, nullptr) && hx6620fp_recordFile::read(path, back, nullptr) &&
                   sameBits(back.values, r.values) && sameBits(back.time, r.time);
        };
        QVector<QFuture<bool>> running;
        // All jobs are started before the first result is waited for, so they can overlap.
        for (int seed : seeds)
            running.append(QtConcurrent::run(job, seed));
        for (QFuture<bool> &f : running)
            QVERIFY(f.result());
    }
};

// Runs with a QCoreApplication only: neither this test nor the record files need a display.
QTEST_GUILESS_MAIN(tst_recordFile)
#include "tst_recordFile.moc"
