// korvid6620-capture, run as a user runs it: the built program against the simulated card,
// with a system file written by the test. Files are read back with the record reader and with
// numpy, measurements with Python's json module.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <cstring>

#include "SimSystem.h"
#include "TestPanel.h"
#include "hx6500fp_binSwitch.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_hdf5File.h"
#include "hx6620fp_recordFile.h"
#include "hx_api.h"

namespace {

const char *const pythonPath = "/usr/bin/python3";
const int runTimeoutMs = 120000;

QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/korvid6620-capture"); }

struct Result {
    int status = -1;
    QString out, err;
};

// Runs the program to its end; with callLog, the simulator of the run logs its calls there.
Result capture(const QStringList &args, const QString &dir = QString(), const QString &callLog = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (!callLog.isEmpty())
        env.insert(QStringLiteral("KORVID_SIM_CALL_LOG"), callLog);
    p.setProcessEnvironment(env);
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program(), args);
    Result r;
    if (!p.waitForFinished(runTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// A card without noise: channel 1 a 1 V sine of 1 kHz, channel 2 a 0.25 V DC level, channel 3
// a 2 V sine of 2.5 kHz with Gaussian noise of 1 mV rms, channel 4 the default sine.
QByteArray quietCard(const QByteArray &systemFields = QByteArray())
{
    return SimSystem::oneCard(
        "\"noise\": 0, \"baseFreq\": 1000000, \"gains\": [1, 2, 5, 10, 20, 50, 100, 1000], \"channels\": ["
        "{\"waveform\": \"sine\", \"amplitude\": 1.0, \"frequency\": 1000},"
        "{\"waveform\": \"dc\", \"dc\": 0.25},"
        "{\"waveform\": \"sine\", \"amplitude\": 2.0, \"frequency\": 2500},"
        "{\"waveform\": \"sine\"}]",
        0.001, systemFields);
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The calls that set the card up for an acquisition: each channel's front end and the start
// sequence (stop .. start), in order; the polls and reads are left out.
QStringList setupCalls(const QStringList &log)
{
    QStringList calls;
    for (const QString &line : log)
        if (line.startsWith("hx6620_set") || line.startsWith("hx6620_stopDAQ") || line.startsWith("hx6620_startDAQ"))
            calls << line;
    return calls;
}

// The last start sequence in a call log, from its first stop to the start.
QStringList lastStart(const QStringList &log)
{
    const int start = log.lastIndexOf(QRegularExpression("hx6620_startDAQ\\(.*"));
    int first = start;
    while (first > 0 && !log[first - 1].startsWith("hx6620_startDAQ") && !log[first - 1].startsWith("hx6620_readAcq"))
        --first;
    while (first < start && !log[first].startsWith("hx6620_stopDAQ"))
        ++first;
    return start < 0 ? QStringList() : log.mid(first, start - first + 1);
}

// The last hx6620_setChanConfig of each channel in a call log, by channel.
QMap<QString, QString> lastChanConfig(const QStringList &log)
{
    QMap<QString, QString> byChannel;
    const QRegularExpression call("^hx6620_setChanConfig\\((\\d), (.*)\\)$");
    for (const QString &line : log) {
        const QRegularExpressionMatch m = call.match(line);
        if (m.hasMatch())
            byChannel[m.captured(1)] = m.captured(2);
    }
    return byChannel;
}

QString driverMessage(ViStatus status)
{
    char buffer[hx6620_ERROR_MESSAGE_LEN] = {0};
    hx6620_error_message(VI_NULL, status, buffer);
    buffer[sizeof buffer - 1] = '\0';
    return QString::fromLocal8Bit(buffer);
}

} // namespace

class tst_capture : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    hx6620_fc fc;

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid());
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText(fc.modelText());
        QVERIFY2(QFileInfo(program()).isExecutable(), qPrintable(program()));
    }
    void init() { QVERIFY(SimSystem::load(quietCard())); }
    void cleanupTestCase() { SimSystem::loadDefault(); }

    void options_data();
    void options();
    void scanListsCards();
    void countWritesCompleteFiles();
    void numpyReadsFile();
    void standardOutput();
    void likeReproducesPanelSettings();
    void likeDemoRecord();
    void interruptLeavesCompleteFiles_data();
    void interruptLeavesCompleteFiles();
    void interruptWhileWaitingForTrigger();
    void durationEndsRun();
    void readerGoesAway();
    void failingCall_data();
    void failingCall();
    void writeFailure_data();
    void writeFailure();
    void writeFailureMidRun();
    void hdf5Record();
    void hdf5Run_data();
    void hdf5Run();
    void hdf5RunInterrupted();
    void measureJson();
    void measureFigures();
    void measureTable();
    void offsetTakenDifferently();
};

// Good and bad option sets: the status, a line of the message, whether the card was opened.
// A bad value is refused before the card is opened; nothing is ever started for one.
void tst_capture::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("opened");
    const QString R = QLatin1String(SimSystem::oneCardResource);
    const QString file = QStringLiteral("%D/a.csv");

    QTest::newRow("demo") << QStringList{"--demo", "-o", file} << 0 << QString() << false;
    QTest::newRow("card") << QStringList{"--resource", R, "-o", file} << 0 << QString() << true;
    QTest::newRow("channels, gains, scans")
        << QStringList{"--resource", R, "--channels", "1,3", "--gain", "1:10,3:1000", "--scans", "500", "-o", file}
        << 0 << QString() << true;
    QTest::newRow("every choice")
        << QStringList{"--resource", R, "--source", "2:differential", "--coupling", "ac", "--termination", "3:50",
                       "--offset", "4:-0.5", "--decimation", "3", "--trigger", "motherboard", "--measure", "-o", file}
        << 0 << QString() << true;
    QTest::newRow("measure only") << QStringList{"--resource", R, "--measure=json"} << 0 << QString() << true;
    QTest::newRow("hdf5 by its name") << QStringList{"--resource", R, "-o", "%D/a.H5"} << 0 << QString() << true;
    QTest::newRow("hdf5 run into a folder")
        << QStringList{"--resource", R, "--format", "hdf5", "--count", "2", "-o", "%D/run"} << 0 << QString() << true;
    QTest::newRow("like a plain CSV: its channels and scans")
        << QStringList{"--like", "%D/plain.csv", "--resource", R, "-o", file} << 0 << QString() << true;

    auto bad = [&](const char *name, QStringList args, const QString &message) {
        QTest::newRow(name) << args << 2 << message << false;
    };
    bad("scans 0", {"--demo", "--scans", "0", "-o", file}, "Option '--scans': '0' is not one of 1..65534.");
    bad("scans 65535", {"--demo", "--scans", "65535", "-o", file}, "Option '--scans': '65535' is not one of 1..65534.");
    bad("scans not a number", {"--demo", "--scans", "many", "-o", file}, "Option '--scans': 'many' is not one of 1..65534.");
    bad("decimation 11", {"--demo", "--decimation", "11", "-o", file}, "Option '--decimation': '11' is not one of 0..10.");
    bad("card 9", {"--resource", R, "--card", "9", "-o", file}, "Card number '9' is not one of 1..8.");
    bad("card without resource", {"--demo", "--card", "2", "-o", file}, "Option '--card' needs '--resource'.");
    bad("channel 5", {"--demo", "--channels", "1,5", "-o", file},
        "Option '--channels': '5' is not one of 1..4 (a list such as 1,3).");
    bad("gain of channel 0", {"--demo", "--gain", "0:10", "-o", file}, "Option '--gain': channel '0' is not one of 1..4.");
    bad("gain 0", {"--demo", "--gain", "2:0", "-o", file},
        "Option '--gain': '0' is not one of 1..65535 (and a gain the card offers).");
    bad("offset 5", {"--demo", "--offset", "2:5", "-o", file}, "Option '--offset': '5' is not one of -5.0..4.9 (volts).");
    bad("offset nan", {"--demo", "--offset", "nan", "-o", file},
        "Option '--offset': 'nan' is not one of -5.0..4.9 (volts).");
    bad("termination 75", {"--demo", "--termination", "1:75", "-o", file},
        "Option '--termination': '75' is not one of 50, 1M.");
    bad("trigger", {"--demo", "--trigger", "sometimes", "-o", file},
        "Option '--trigger': 'sometimes' is not one of none, external-high, external-low, motherboard.");
    bad("format xls", {"--demo", "--format", "xls", "-o", file}, "Option '--format': 'xls' is not one of csv, hdf5.");
    bad("hdf5 to stdout", {"--demo", "--format", "hdf5", "-o", "-"},
        "Option '--output -' writes CSV only; give a file for HDF5.");
    bad("csv named as hdf5", {"--demo", "--format", "csv", "-o", "%D/a.h5"},
        "Option '--format csv': '%D/a.h5' is named as an HDF5 file.");
    bad("hdf5 named as csv", {"--demo", "--format", "hdf5", "-o", file},
        "Option '--format hdf5': '%D/a.csv' is named as a CSV file.");
    bad("hdf5 run into a file not named .h5", {"--demo", "--format", "hdf5", "--count", "2", "-o", "%D/f"},
        "Option '--output': '%D/f' is a file; several records need a folder or a name ending in .h5.");
    bad("hdf5 run file in no folder", {"--demo", "--count", "2", "-o", "%D/none/run.h5"},
        "Option '--output': the folder of '%D/none/run.h5' does not exist.");
    bad("count 0", {"--demo", "--count", "0", "-o", "%D"}, "Option '--count': '0' is not a number of records (1 or more).");
    bad("duration -1", {"--demo", "--duration", "-1", "-o", "%D"},
        "Option '--duration': '-1' is not a number of seconds above 0 and up to 2147483 (longer: --continuous).");
    bad("duration beyond the timer", {"--demo", "--duration", "3e6", "-o", "%D"},
        "Option '--duration': '3e6' is not a number of seconds above 0 and up to 2147483 (longer: --continuous).");
    bad("count and continuous", {"--demo", "--count", "3", "--continuous", "-o", "%D"},
        "Options '--count' and '--continuous' exclude each other.");
    bad("demo and resource", {"--demo", "--resource", R, "-o", file}, "Options '--demo' and '--resource' exclude each other.");
    bad("several to stdout", {"--demo", "--count", "2", "-o", "-"},
        "Option '--output -' takes one record; give a folder for several.");
    bad("stdout shared", {"--demo", "-o", "-", "--measure"},
        "Options '--output -' and '--measure' would share standard output; give a file.");
    bad("from nowhere", {"-o", file}, "Say where to capture from: --resource DESCRIPTOR, --demo or --like FILE");
    bad("nothing kept", {"--demo"}, "Nothing would be kept: give --output PATH, --measure or both.");
    bad("no such folder", {"--demo", "-o", "%D/none/a.csv"}, "Option '--output': the folder of '%D/none/a.csv' does not exist.");
    bad("several into a file", {"--demo", "--count", "2", "-o", "%D/f"},
        "Option '--output': '%D/f' is a file; several records need a folder.");
    bad("like a missing file", {"--like", "%D/missing.csv", "-o", file}, "%D/missing.csv");
    bad("like a file that is no record", {"--like", "%D/f", "-o", file}, "%D/f");
    bad("unknown option", {"--demo", "--colour", "red", "-o", file}, "Unknown option 'colour'.");
    bad("measure value without =", {"--demo", "--measure", "json"}, "--measure=json");
    bad("scans twice", {"--demo", "--scans", "5", "--scans", "6", "-o", file}, "Option '--scans' given more than once.");
    bad("scan beside a card", {"--scan", "--resource", R}, "Option '--scan' only lists the cards");

    QTest::newRow("gain the card lacks")
        << QStringList{"--resource", R, "--gain", "1:3", "-o", file} << 2
        << QStringLiteral("Option '--gain': channel 1 cannot have gain 3; the card offers 1, 2, 5, 10, 20, 50, 100, 1000.")
        << true;
    QTest::newRow("no such resource") << QStringList{"--resource", "VXI0::9::INSTR", "-o", file} << 3
                                      << QStringLiteral("Cannot open card 1 on VXI0::9::INSTR: ") << true;
    QTest::newRow("empty position") << QStringList{"--resource", R, "--card", "2", "-o", file} << 3
                                    << QStringLiteral("Cannot open card 2 on VXI0::3::INSTR: ") << true;
}

void tst_capture::options()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    {
        QFile f(dir.filePath("f"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a record\n");
        QFile plain(dir.filePath("plain.csv"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("0,1\n1e-6,2\n2e-6,3\n");
    }
    for (QString &a : args)
        a.replace("%D", dir.path());
    message.replace("%D", dir.path());
    const QString log = dir.filePath("calls.log");

    const Result r = capture(args, dir.path(), log);
    QVERIFY2(r.status == status, qPrintable(QString::number(r.status) + ": " + r.err));
    if (status == 0) {
        QVERIFY2(r.err.isEmpty() || !r.err.contains("korvid6620-capture:"), qPrintable(r.err));
    } else {
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // One line, and for a usage error the hint after it.
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() <= 2, qPrintable(r.err));
        QVERIFY(lines.first().startsWith("korvid6620-capture: "));
    }
    const QStringList calls = readLines(log);
    QCOMPARE(calls.filter(QRegularExpression("^hx6620_init\\(")).isEmpty(), !opened);
    if (status != 0)
        QVERIFY(calls.filter(QRegularExpression("^hx6620_startDAQ\\(")).isEmpty());
    // Every session opened was closed again.
    QCOMPARE(calls.filter(QRegularExpression("^hx6620_close\\(")).size(),
             status == 3 ? 0 : calls.filter(QRegularExpression("^hx6620_init\\(")).size());
}

// The VISA search lists every card of every carrier with its number and model; a 6620 card
// can be opened, the others are listed as what they are.
void tst_capture::scanListsCards()
{
    QVERIFY(SimSystem::loadDefault());
    const Result r = capture({"--scan"});
    QCOMPARE(r.status, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    auto has = [&lines](const QString &resource, int card, const QString &model) {
        for (const QString &l : lines)
            if (l.simplified() == QStringLiteral("%1 %2 %3").arg(resource).arg(card).arg(model))
                return true;
        return false;
    };
    QVERIFY2(has("VXI0::3::INSTR", 1, "6620"), qPrintable(r.out));
    QVERIFY2(has("VXI0::3::INSTR", 4, "6620"), qPrintable(r.out));
    QVERIFY2(has("VXI0::3::INSTR", 3, "6606-BC"), qPrintable(r.out));
    QVERIFY2(has("TCPIP0::192.168.2.100::INSTR", 1, "6620"), qPrintable(r.out));
    QVERIFY2(has("TCPIP0::192.168.2.101::INSTR", 1, "6620"), qPrintable(r.out));
    // The carrier reachable under two names is listed once, under the name found first.
    QCOMPARE(r.out.count("korvid-lab.local"), 0);
    QVERIFY(!r.out.contains("ASRL1"));

    const QByteArray none = R"({"resources": [{"name": "ASRL1::INSTR", "kind": "plain"}]})";
    QVERIFY(SimSystem::load(none));
    const Result empty = capture({"--scan"});
    QCOMPARE(empty.status, 3);
    QVERIFY(empty.out.isEmpty());
    QVERIFY2(empty.err.contains("No 6620 card found."), qPrintable(empty.err));
}

// Twenty records into a folder: twenty whole files named as "Save each record" names them,
// each holding the simulator's samples (a 1 V sine of 1 kHz and 0.25 V DC at 1 MHz).
void tst_capture::countWritesCompleteFiles()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("run");
    const Result r = capture({"--resource", SimSystem::oneCardResource, "--channels", "1,2", "--scans", "1000", "--count",
                              "20", "-o", folder});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 20);
    const QRegularExpression name("^6620_\\d{8}-\\d{6}_(\\d{6})\\.csv$");
    for (int k = 0; k < files.size(); ++k) {
        const QRegularExpressionMatch m = name.match(files[k]);
        QVERIFY2(m.hasMatch(), qPrintable(files[k]));
        QCOMPARE(m.captured(1).toInt(), k + 1);
        hx6620fp_recordFile::Record rec;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(QDir(folder).filePath(files[k]), rec, &error), qPrintable(error));
        QCOMPARE(rec.scans(), 1000);
        QCOMPARE(rec.chanPattern, 0x3);
        QCOMPARE(rec.sampleRate, 1e6);
        QCOMPARE(rec.metaValue("program"), QString("Korvid 6620 Capture"));
        QCOMPARE(rec.metaValue("resource"), QString(SimSystem::oneCardResource));
        for (int i = 0; i < 1000; ++i) {
            const double t = i / 1e6;
            QVERIFY(std::fabs(rec.time[i] - t) <= 1e-15);
            QVERIFY2(std::fabs(rec.values[i] - std::sin(2 * M_PI * 1000 * t)) < 1e-12, qPrintable(QString::number(i)));
            QCOMPARE(rec.values[1000 + i], 0.25);
        }
    }
}

// numpy reads the file as the README says.
void tst_capture::numpyReadsFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("one.csv");
    const Result r = capture({"--resource", SimSystem::oneCardResource, "--channels", "1,2", "--scans", "1000", "-o", file});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QProcess py;
    py.start(pythonPath, {"-c",
                          "import numpy, sys\n"
                          "d = numpy.loadtxt((l for l in open(sys.argv[1]) if l[0] not in '#t'), delimiter=',')\n"
                          "print(d.shape[0], d.shape[1], repr(d[250, 0]), repr(d[250, 1]), repr(d[999, 2]))\n",
                          file});
    QVERIFY(py.waitForFinished(runTimeoutMs));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    const QStringList f = QString::fromLatin1(py.readAllStandardOutput()).split(' ');
    QCOMPARE(f.size(), 5);
    QCOMPARE(f[0].toInt(), 1000);
    QCOMPARE(f[1].toInt(), 3);
    QCOMPARE(f[2].toDouble(), 250e-6);
    QVERIFY(std::fabs(f[3].toDouble() - 1.0) < 1e-12);  // sin(pi/2)
    QCOMPARE(f[4].toDouble(), 0.25);
}

// "-o -": the record on standard output and nothing else there; the demo's channel 3 is three
// periods of 1.5 V.
void tst_capture::standardOutput()
{
    QTemporaryDir dir;
    const Result r = capture({"--demo", "--channels", "3", "--scans", "1000", "-o", "-"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QFile f(dir.filePath("out.csv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(r.out.toUtf8());
    f.close();
    hx6620fp_recordFile::Record rec;
    QString error;
    QVERIFY2(hx6620fp_recordFile::read(f.fileName(), rec, &error), qPrintable(error));
    QCOMPARE(rec.chanPattern, 0x4);
    QCOMPARE(rec.scans(), 1000);
    for (int j = 0; j < 1000; ++j)
        QVERIFY(std::fabs(rec.values[j] - 1.5 * std::sin(2 * M_PI * j * 3 / 1000.0)) < 1e-12);
}

// A record saved by the panel, given to --like: the card is set up call for call as the panel
// set it up, and the two records describe themselves alike but for time and program. The
// program's own record serves --like as well.
void tst_capture::likeReproducesPanelSettings()
{
    QTemporaryDir dir;
    auto app = TestPanel::realOn(fc, quietCard());
    QVERIFY(app);
    hx6620fp_chanConfigTab **tabs = app->fePanel->chanTabs;
    for (int i = 0; i < 4; ++i)
        tabs[i]->enabled->setChecked(i == 0 || i == 2);
    tabs[0]->source->setCurrentIndex(0);
    tabs[0]->gain->setCurrentIndex(3);
    tabs[0]->setHwConfig();
    tabs[2]->coup->setValue(1);
    tabs[2]->offset->setValue(0.5);
    tabs[2]->term->setValue(0);
    app->daqPanel->Scans->setValue(2000);
    app->daqPanel->Decim->setValue(2);
    app->daqPanel->Trig->setCurrentIndex(3);
    app->startButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 20000);
    hx6620fp_recordFile::Record panelRecord;
    QVERIFY(app->currentRecord(panelRecord));
    const QString panelFile = dir.filePath("panel.csv");
    QString error;
    QVERIFY2(hx6620fp_recordFile::write(panelFile, panelRecord, &error), qPrintable(error));
    const QStringList panelLog = SimSystem::callLog();

    const QString toolFile = dir.filePath("tool.csv"), toolLog = dir.filePath("tool.log");
    const Result r = capture({"--like", panelFile, "-o", toolFile}, dir.path(), toolLog);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The panel opens the tool's record.
    {
        hx6620fp_recordFile::Record opened;
        QVERIFY2(hx6620fp_recordFile::read(toolFile, opened, &error), qPrintable(error));
        QVERIFY2(app->showRecord(opened, &error), qPrintable(error));
    }
    app.reset();
    const QStringList calls = readLines(toolLog);
    QCOMPARE(lastStart(calls), lastStart(panelLog));
    QVERIFY(lastStart(calls).contains("hx6620_setITRI(4)"));
    const QMap<QString, QString> panelChannels = lastChanConfig(panelLog), toolChannels = lastChanConfig(calls);
    QCOMPARE(toolChannels.keys(), QStringList({"1", "3"}));
    for (const QString &ch : toolChannels.keys())
        QCOMPARE(toolChannels[ch], panelChannels[ch]);

    hx6620fp_recordFile::Record toolRecord;
    QVERIFY2(hx6620fp_recordFile::read(toolFile, toolRecord, &error), qPrintable(error));
    hx6620fp_recordFile::Record panelRead;
    QVERIFY2(hx6620fp_recordFile::read(panelFile, panelRead, &error), qPrintable(error));
    auto described = [](const hx6620fp_recordFile::Record &rec) {
        QStringList lines;
        for (const auto &kv : rec.meta)
            if (kv.first != "date" && kv.first != "program" && kv.first != "version")
                lines << kv.first + ": " + kv.second;
        return lines;
    };
    QCOMPARE(described(toolRecord), described(panelRead));
    QCOMPARE(toolRecord.values, panelRead.values);

    // The tool's own record, given to --like, sets the card up the same way again.
    const QString againLog = dir.filePath("again.log");
    const Result again = capture({"--like", toolFile, "-o", dir.filePath("again.csv")}, dir.path(), againLog);
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QCOMPARE(setupCalls(readLines(againLog)), setupCalls(calls));
}

// A demo record notes no channel settings: --like takes its channels from its columns, its
// scans and the demo mode from its description.
void tst_capture::likeDemoRecord()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("demo.csv"), second = dir.filePath("again.csv");
    QCOMPARE(capture({"--demo", "--channels", "2,3", "--scans", "200", "-o", first}).status, 0);
    const Result r = capture({"--like", first, "-o", second});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    hx6620fp_recordFile::Record a, b;
    QString error;
    QVERIFY2(hx6620fp_recordFile::read(first, a, &error), qPrintable(error));
    QVERIFY2(hx6620fp_recordFile::read(second, b, &error), qPrintable(error));
    QCOMPARE(b.chanPattern, 0x6);
    QCOMPARE(b.scans(), 200);
    QCOMPARE(b.metaValue("resource"), QString("demo"));
    QCOMPARE(b.values, a.values);
}

void tst_capture::interruptLeavesCompleteFiles_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

// A signal in the middle of a continuous run: the record being taken is finished and written,
// the card is stopped and closed, every file is whole and no temporary file is left.
void tst_capture::interruptLeavesCompleteFiles()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    // Records of 65 ms in real time, so that the signal finds one being taken.
    QVERIFY(SimSystem::load(SimSystem::oneCard("\"noise\": 0", 1.0)));
    QTemporaryDir dir;
    const QString folder = dir.filePath("run"), log = dir.filePath("calls.log");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVID_SIM_CALL_LOG", log);
    p.setProcessEnvironment(env);
    p.start(program(), {"--resource", SimSystem::oneCardResource, "--scans", "65534", "--continuous", "-o", folder});
    QVERIFY(p.waitForStarted(runTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).entryList({"*.csv"}, QDir::Files).size() >= 2, runTimeoutMs);
    QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
    QVERIFY(p.waitForFinished(runTimeoutMs));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == status, p.readAllStandardError().constData());

    const QStringList files = QDir(folder).entryList(QDir::Files);
    const QStringList calls = readLines(log);
    // Every record read was written, each whole.
    QCOMPARE(files.size(), calls.filter(QRegularExpression("^hx6620_readAcquisition\\(")).size());
    for (const QString &f : files) {
        QVERIFY2(f.endsWith(".csv"), qPrintable(f));
        hx6620fp_recordFile::Record rec;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(QDir(folder).filePath(f), rec, &error), qPrintable(error));
        QCOMPARE(rec.scans(), 65534);
        QCOMPARE(rec.chanPattern, 0xF);
    }
    // The card was stopped after the last start, then the session closed.
    const int lastStartAt = calls.lastIndexOf(QRegularExpression("hx6620_startDAQ\\(.*"));
    QVERIFY(calls.mid(lastStartAt).filter(QRegularExpression("^hx6620_stopDAQ\\(")).size() >= 1);
    QVERIFY(calls.last().startsWith("hx6620_close("));
}

// A signal while the card waits for a trigger that never comes: the program ends at once, the
// card stopped, no file written.
void tst_capture::interruptWhileWaitingForTrigger()
{
    QVERIFY(SimSystem::load(SimSystem::oneCard("\"externalTriggerMs\": null")));
    QTemporaryDir dir;
    const QString folder = dir.filePath("run"), log = dir.filePath("calls.log");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVID_SIM_CALL_LOG", log);
    p.setProcessEnvironment(env);
    p.start(program(), {"--resource", SimSystem::oneCardResource, "--trigger", "external-high", "--start", "trigger",
                        "--count", "3", "-o", folder});
    QVERIFY(p.waitForStarted(runTimeoutMs));
    // Polled several times: the card sits in Ready.
    QTRY_VERIFY_WITH_TIMEOUT(readLines(log).filter(QRegularExpression("^hx6620_checkAcquisition\\(")).size() >= 3,
                             runTimeoutMs);
    QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
    QVERIFY(p.waitForFinished(runTimeoutMs));
    QCOMPARE(p.exitCode(), 130);
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    const QStringList calls = readLines(log);
    QVERIFY(calls.filter(QRegularExpression("^hx6620_readAcquisition\\(")).isEmpty());
    const int startAt = calls.lastIndexOf(QRegularExpression("hx6620_startDAQ\\(.*"));
    QVERIFY(!calls.mid(startAt).filter(QRegularExpression("^hx6620_stopDAQ\\(")).isEmpty());
    QVERIFY(calls.last().startsWith("hx6620_close("));
}

// --duration: records until the time is up, the last one finished; every file whole.
void tst_capture::durationEndsRun()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("run");
    const Result r = capture({"--resource", SimSystem::oneCardResource, "--scans", "1000", "--duration", "0.5", "-o",
                              folder});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString &f : files) {
        hx6620fp_recordFile::Record rec;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(QDir(folder).filePath(f), rec, &error), qPrintable(error));
        QCOMPARE(rec.scans(), 1000);
    }
}

// The reader of --measure goes away (as head does): the run ends with a message, the files
// written are whole and no temporary file is left.
void tst_capture::readerGoesAway()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("run");
    QStringList command{program(), "--resource", SimSystem::oneCardResource, "--scans", "20000", "--continuous",
                        "--measure=json", "-q", "-o", folder};
    for (QString &word : command)
        word = "'" + word + "'";
    QProcess p;
    p.start("/bin/bash", {"-c", "set -o pipefail; " + command.join(' ') + " | head -c 100 > /dev/null"});
    QVERIFY(p.waitForFinished(runTimeoutMs));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("Cannot write to standard output: "));
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString &f : files) {
        QVERIFY2(f.endsWith(".csv"), qPrintable(f));
        hx6620fp_recordFile::Record rec;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(QDir(folder).filePath(f), rec, &error), qPrintable(error));
        QCOMPARE(rec.scans(), 20000);
    }
}

void tst_capture::failingCall_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("callText");
    QTest::newRow("scans") << "hx6620_setNScans" << "hx6620_setNScans(d_vi, scans)";
    QTest::newRow("start") << "hx6620_startDAQ" << "hx6620_startDAQ(d_vi)";
    QTest::newRow("poll") << "hx6620_checkAcquisition" << "hx6620_checkAcquisition(d_vi, &state, &err, &scans)";
    QTest::newRow("read") << "hx6620_readAcquisition"
                          << "hx6620_readAcquisition(d_vi, hx6620_FLUSH_EMPTY, -1, 0,NULL, &scans, daqBuf)";
    QTest::newRow("front end") << "hx6620_setChanConfig" << "hx6620_setChanConfig(";
}

// A card whose call fails (the second time, so a run is under way for the later calls): the
// call text and the card's message, status 4, the card stopped and closed, no file but whole ones.
void tst_capture::failingCall()
{
    QFETCH(QString, function);
    QFETCH(QString, callText);
    const int status = SimSystem::status("0xBFFF0015");
    const QByteArray faults = "\"faults\": [{\"function\": \"" + function.toLatin1() + "\", \"status\": \"0xBFFF0015\", "
                              "\"call\": 2}]";
    QVERIFY(SimSystem::load(quietCard(faults)));
    QTemporaryDir dir;
    const QString folder = dir.filePath("run"), log = dir.filePath("calls.log");
    const Result r = capture({"--resource", SimSystem::oneCardResource, "--count", "5", "-o", folder}, dir.path(), log);
    QCOMPARE(r.status, 4);
    const QString message = QStringLiteral(" failed due to [%1]").arg(driverMessage(status));
    QVERIFY2(r.err.contains(callText) && r.err.contains(message), qPrintable(r.err));
    QCOMPARE(r.err.count(" failed due to "), 1);

    const QStringList calls = readLines(log);
    const int failedAt = calls.indexOf(QRegularExpression("^" + QRegularExpression::escape(function) + "\\(.*"),
                                       calls.indexOf(QRegularExpression("^" + QRegularExpression::escape(function) + "\\(.*")) + 1);
    QVERIFY(failedAt > 0);
    QVERIFY(!calls.mid(failedAt).filter(QRegularExpression("^hx6620_stopDAQ\\(")).isEmpty());
    QVERIFY(calls.last().startsWith("hx6620_close("));
    for (const QString &f : QDir(folder).entryList(QDir::Files)) {
        hx6620fp_recordFile::Record rec;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(QDir(folder).filePath(f), rec, &error), qPrintable(error));
    }
}

void tst_capture::writeFailure_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("more");
    QTest::newRow("csv") << ".csv" << QStringList();
    QTest::newRow("hdf5 record") << ".h5" << QStringList();
    QTest::newRow("hdf5 run") << ".h5" << QStringList{"--count", "3"};
}

// A file that cannot be written: its name and the system's reason, status 1.
void tst_capture::writeFailure()
{
    QFETCH(QString, suffix);
    QFETCH(QStringList, more);
    const QString file = QStringLiteral("/proc/capture-test-%1%2").arg(QCoreApplication::applicationPid()).arg(suffix);
    const Result r = capture(QStringList{"--resource", SimSystem::oneCardResource, "-o", file} + more);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(file), qPrintable(r.err));
    QVERIFY2(r.err.contains(QString::fromLocal8Bit(std::strerror(ENOENT))), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(file));
}

// The folder goes away in the middle of a run (a file now stands in its place): the run ends
// with a message naming the file that failed, status 1; the files before it are whole.
void tst_capture::writeFailureMidRun()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("run"), moved = dir.filePath("moved");
    QProcess p;
    p.start(program(), {"--resource", SimSystem::oneCardResource, "--scans", "1000", "--continuous", "-q", "-o", folder});
    QVERIFY(p.waitForStarted(runTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).entryList({"*.csv"}, QDir::Files).size() >= 2, runTimeoutMs);
    QVERIFY(QDir().rename(folder, moved));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(p.waitForFinished(runTimeoutMs));
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(folder + "/6620_"), qPrintable(err));
    const QStringList files = QDir(moved).entryList({"*.csv"}, QDir::Files);
    QVERIFY(files.size() >= 2);
    for (const QString &f : files) {
        hx6620fp_recordFile::Record rec;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(QDir(moved).filePath(f), rec, &error), qPrintable(error));
        QCOMPARE(rec.scans(), 1000);
    }
}

namespace {

// Python's h5py reads the file; the script's output lines, or the error.
QStringList python(const QString &script, const QStringList &args, QString *error)
{
    QProcess py;
    py.start(pythonPath, QStringList{"-c", script} + args);
    if (!py.waitForFinished(runTimeoutMs) || py.exitCode() != 0) {
        *error = QString::fromLocal8Bit(py.readAllStandardError());
        return {};
    }
    return QString::fromLatin1(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The largest departure of a record from the quiet card's channels 1 and 2 (a 1 V sine of
// 1 kHz and 0.25 V DC at 1 MHz), or a text naming what is wrong.
QString departure(const hx6620fp_recordFile::Record &rec, int scans)
{
    if (rec.chanPattern != 0x3 || rec.scans() != scans || rec.values.size() != size_t(2 * scans))
        return QStringLiteral("shape %1 x %2").arg(rec.chanPattern).arg(rec.scans());
    double worst = 0.0;
    for (int i = 0; i < scans; ++i) {
        worst = std::max(worst, std::fabs(rec.time[i] - i / 1e6) * 1e3);
        worst = std::max(worst, std::fabs(rec.values[i] - std::sin(2 * M_PI * 1000 * (i / 1e6))));
        worst = std::max(worst, std::fabs(rec.values[scans + i] - 0.25));
    }
    return worst < 1e-12 ? QString() : QStringLiteral("off by %1").arg(worst);
}

// h5py's view of a file of the quiet card's channels 1 and 2: shape and the largest departure
// from the closed form, per record of a run file.
const char *const h5pyCheck =
    "import h5py, numpy, sys\n"
    "with h5py.File(sys.argv[1], 'r', libver='latest') as f:\n"
    "    run = 'records' in f\n"
    "    v = f['records'][()] if run else f['channels'][()].T[numpy.newaxis]\n"
    "    t = f['time'][()]\n"
    "    want = numpy.array([numpy.sin(2 * numpy.pi * 1000 * t), numpy.full(t.shape, 0.25)])\n"
    "    print(v.shape[0], v.shape[1], v.shape[2], repr(float(numpy.abs(v - want).max())))\n"
    "    print(f.attrs['program'].decode(), f.attrs['sampling_rate_Hz'])\n"
    "    if run:\n"
    "        rt = f['record_time'][()]\n"
    "        print(len(rt), bool(rt[0] >= 0 and (numpy.diff(rt) > 0).all()))\n";

} // namespace

// One record as HDF5, as "Save Record..." writes it: read by our reader and by h5py with the
// simulator's samples; --like takes its settings.
void tst_capture::hdf5Record()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("one.h5");
    const Result r = capture({"--resource", SimSystem::oneCardResource, "--channels", "1,2", "--scans", "1000", "-o", file});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    hx6620fp_recordFile::Record rec;
    QString error;
    QVERIFY2(hx6620fp_hdf5File::read(file, rec, &error), qPrintable(error));
    QCOMPARE(hx6620fp_hdf5File::runRecords(file, &error), qint64(0));
    QCOMPARE(departure(rec, 1000), QString());
    QCOMPARE(rec.metaValue("program"), QString("Korvid 6620 Capture"));
    QCOMPARE(rec.sampleRate, 1e6);
    const QStringList py = python(h5pyCheck, {file}, &error);
    QVERIFY2(py.size() == 2, qPrintable(error));
    const QStringList shape = py[0].split(' ');
    QCOMPARE(shape.mid(0, 3), QStringList({"1", "2", "1000"}));
    QVERIFY2(shape[3].toDouble() < 1e-12, qPrintable(py[0]));
    QCOMPARE(py[1], QString("Korvid 6620 Capture 1000000.0"));

    const QString again = dir.filePath("again.csv");
    const Result like = capture({"--like", file, "-o", again});
    QVERIFY2(like.status == 0, qPrintable(like.err));
    hx6620fp_recordFile::Record b;
    QVERIFY2(hx6620fp_recordFile::read(again, b, &error), qPrintable(error));
    QCOMPARE(departure(b, 1000), QString());
}

void tst_capture::hdf5Run_data()
{
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<bool>("named");
    QTest::newRow("into a folder") << QStringList{"--format", "hdf5", "-o", "%D/run"} << false;
    QTest::newRow("into a file") << QStringList{"-o", "%D/night.hdf5"} << true;
}

// Twenty records into one run file, named as the panel's "One HDF5 file" names it or as given:
// every record holds the simulator's samples, and their start times rise.
void tst_capture::hdf5Run()
{
    QFETCH(QStringList, output);
    QFETCH(bool, named);
    QTemporaryDir dir;
    for (QString &a : output)
        a.replace("%D", dir.path());
    const Result r = capture(QStringList{"--resource", SimSystem::oneCardResource, "--channels", "1,2", "--scans", "1000",
                                         "--count", "20"} + output);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QString file = output.last();
    if (!named) {
        const QStringList files = QDir(file).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(QRegularExpression("^6620_\\d{8}-\\d{6}_run\\.h5$").match(files[0]).hasMatch(), qPrintable(files[0]));
        file = QDir(file).filePath(files[0]);
    }
    QString error;
    QCOMPARE(hx6620fp_hdf5File::runRecords(file, &error), qint64(20));
    for (int k = 0; k < 20; ++k) {
        hx6620fp_recordFile::Record rec;
        QVERIFY2(hx6620fp_hdf5File::read(file, rec, &error, k), qPrintable(error));
        QCOMPARE(departure(rec, 1000), QString());
    }
    const QStringList py = python(h5pyCheck, {file}, &error);
    QVERIFY2(py.size() == 3, qPrintable(error));
    const QStringList shape = py[0].split(' ');
    QCOMPARE(shape.mid(0, 3), QStringList({"20", "2", "1000"}));
    QVERIFY2(shape[3].toDouble() < 1e-12, qPrintable(py[0]));
    QCOMPARE(py[2], QString("20 True"));
}

// SIGINT in the middle of a continuous run into one file: status 130, and the file opens with
// every record read before it, each whole.
void tst_capture::hdf5RunInterrupted()
{
    QVERIFY(SimSystem::load(SimSystem::oneCard("\"noise\": 0", 1.0)));
    QTemporaryDir dir;
    const QString file = dir.filePath("run.h5"), log = dir.filePath("calls.log");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVID_SIM_CALL_LOG", log);
    p.setProcessEnvironment(env);
    p.start(program(), {"--resource", SimSystem::oneCardResource, "--scans", "65534", "--continuous", "-q", "-o", file});
    QVERIFY(p.waitForStarted(runTimeoutMs));
    QString error;
    // Read while it is written.
    QTRY_VERIFY_WITH_TIMEOUT(hx6620fp_hdf5File::runRecords(file, &error) >= 2, runTimeoutMs);
    QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
    QVERIFY(p.waitForFinished(runTimeoutMs));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 130, p.readAllStandardError().constData());
    const qint64 count = hx6620fp_hdf5File::runRecords(file, &error);
    QCOMPARE(count, qint64(readLines(log).filter(QRegularExpression("^hx6620_readAcquisition\\(")).size()));
    for (qint64 k = 0; k < count; ++k) {
        hx6620fp_recordFile::Record rec;
        QVERIFY2(hx6620fp_hdf5File::read(file, rec, &error, k), qPrintable(error));
        QCOMPARE(rec.scans(), 65534);
        QCOMPARE(rec.chanPattern, 0xF);
    }
    const QStringList py = python("import h5py, sys\n"
                                  "with h5py.File(sys.argv[1], 'r', libver='latest') as f:\n"
                                  "    print(f['records'].shape[0], int((f['records'][-1] != f['records'][-1]).sum()))\n",
                                  {file}, &error);
    QVERIFY2(py.size() == 1, qPrintable(error));
    // Every record there, none with a value unwritten (read as NaN).
    QCOMPARE(py[0], QStringLiteral("%1 0").arg(count));
}

// --measure=json: one object per record and line, read by Python's json module. A sine of peak
// A with Gaussian noise of rms s has SNR 10 log10((A^2/2) / s^2); over whole periods (100 and
// 200 here) its RMS is sqrt(A^2/2 + s^2). A DC channel has no tone: its tone figures are null.
void tst_capture::measureJson()
{
    QVERIFY(SimSystem::load(SimSystem::oneCard(
        "\"noise\": 0, \"noiseRms\": 0.001, \"baseFreq\": 1000000, \"channels\": ["
        "{\"waveform\": \"sine\", \"amplitude\": 1.0, \"frequency\": 25000}, {\"waveform\": \"dc\", \"dc\": 0.25},"
        "{\"waveform\": \"sine\", \"amplitude\": 2.0, \"frequency\": 50000}]")));
    const Result r = capture({"--resource", SimSystem::oneCardResource, "--channels", "1,2,3", "--scans", "4000",
                              "--count", "3", "--measure=json", "-q"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QProcess py;
    py.start(pythonPath, {"-c",
                          "import json, sys\n"
                          "for line in sys.stdin:\n"
                          "    o = json.loads(line)\n"
                          "    for c in o['channels']:\n"
                          "        print(o['record'], o['scans'], c['channel'], c['tone'], c['frequency_Hz'], c['snr_dB'],\n"
                          "              c['rms_V'], c['mean_V'], c['amplitude_V'])\n"});
    QVERIFY(py.waitForStarted());
    py.write(r.out.toUtf8());
    py.closeWriteChannel();
    QVERIFY(py.waitForFinished(runTimeoutMs));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    const QStringList lines = QString::fromLatin1(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 9);
    const double s2 = 1e-6;
    for (const QString &line : lines) {
        const QStringList f = line.split(' ');
        QCOMPARE(f.size(), 9);
        QVERIFY(f[0].toInt() >= 1 && f[0].toInt() <= 3);
        QCOMPARE(f[1], QString("4000"));
        const int ch = f[2].toInt();
        if (ch == 2) {
            QCOMPARE(f[3], QString("False"));
            QCOMPARE(f[4], QString("None"));
            QCOMPARE(f[5], QString("None"));
            QVERIFY(std::fabs(f[7].toDouble() - 0.25) < 1e-4);
            continue;
        }
        const double a = ch == 1 ? 1.0 : 2.0, freq = ch == 1 ? 25000.0 : 50000.0;
        QCOMPARE(f[3], QString("True"));
        QVERIFY2(std::fabs(f[4].toDouble() - freq) < 1.0, qPrintable(line));
        QVERIFY2(std::fabs(f[5].toDouble() - 10 * std::log10(a * a / 2 / s2)) < 1.0, qPrintable(line));
        QVERIFY2(std::fabs(f[6].toDouble() - std::sqrt(a * a / 2 + s2)) < 1e-3, qPrintable(line));
        QVERIFY2(std::fabs(f[8].toDouble() - a) < 0.01 * a, qPrintable(line));
    }
}

// The figures of a record beyond the single tone, through Python's json module, against their
// closed forms. 65 000 scans at 1 MHz hold whole periods of every signal:
// - Ch 1, the reference: a 1 V sine of 1 kHz. Its histogram: rms A/sqrt(2), p-p 2A, skewness 0,
//   excess kurtosis -3/2; its crossings: 1 kHz, duty 50 %, rise and fall between -0.8 A and
//   0.8 A: 2 asin(0.8) / (2 pi f).
// - Ch 2: 0.5 V at 1 kHz with a phase of 30 deg: +30 deg, a delay of -30 / 360 / f, -6.02 dB.
// - Ch 3: a pulse train of 1 V at 2 kHz, duty 0.3, edges of 10 and 20 us (10-90 %); ch 1 leaks
//   into it at -100 dB.
// - Ch 4: two tones of 0.5 V at 20 and 23 kHz, with products 2fa - fb at -80 dBc and fb - fa
//   at -90 dBc.
void tst_capture::measureFigures()
{
    const double imd2 = 0.5 * std::pow(10.0, -90.0 / 20), imd3 = 0.5e-4;
    QVERIFY(SimSystem::load(SimSystem::oneCard(
        "\"noise\": 0, \"baseFreq\": 1000000, \"channels\": ["
        "{\"waveform\": \"sine\", \"amplitude\": 1.0, \"frequency\": 1000},"
        "{\"waveform\": \"sine\", \"amplitude\": 0.5, \"frequency\": 1000, \"phase\": 30},"
        "{\"waveform\": \"pulse\", \"amplitude\": 1.0, \"frequency\": 2000, \"duty\": 0.3, \"riseTime\": 10e-6,"
        " \"fallTime\": 20e-6},"
        "{\"waveform\": \"sine\", \"amplitude\": 0.5, \"frequency\": 20000, \"tones\": ["
        "{\"amplitude\": 0.5, \"frequency\": 23000}, {\"amplitude\": " + QByteArray::number(imd3, 'g', 17) +
        ", \"frequency\": 17000}, {\"amplitude\": " + QByteArray::number(imd2, 'g', 17) + ", \"frequency\": 3000}]}],"
        "\"crosstalk\": [{\"from\": 1, \"to\": 3, \"dB\": -100}]")));
    const QStringList args{"--resource", SimSystem::oneCardResource, "--scans", "65000", "-q"};
    const Result r = capture(args + QStringList{"--measure=json"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QProcess py;
    py.start(pythonPath, {"-c",
                          "import json, sys\n"
                          "for line in sys.stdin:\n"
                          "    o = json.loads(line)\n"
                          "    print(0, 'reference_channel', repr(o['reference_channel']))\n"
                          "    for c in o['channels']:\n"
                          "        for k, v in c.items(): print(c['channel'], k, repr(v))\n"
                          "    for x in o['crosstalk']:\n"
                          "        print(0, 'crosstalk_%d_%d' % (x['from_channel'], x['to_channel']), repr(x['level_dBc']),"
                          " repr(x['upper_bound']))\n"});
    QVERIFY(py.waitForStarted());
    py.write(r.out.toUtf8());
    py.closeWriteChannel();
    QVERIFY(py.waitForFinished(runTimeoutMs));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    QMap<int, QMap<QString, QString>> got;
    for (const QString &line : QString::fromLatin1(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(' ');
        got[f[0].toInt()][f[1]] = f.mid(2).join(' ');
    }
    auto near = [&](int ch, const char *key, double want, double tolerance) {
        const QString text = got[ch].value(key);
        bool ok = false;
        const double v = text.section(' ', 0, 0).toDouble(&ok);
        if (ok && std::fabs(v - want) <= tolerance)
            return true;
        qWarning("ch %d %s: %s, want %.12g +- %g", ch, key, qPrintable(text), want, tolerance);
        return false;
    };
    auto is = [&](int ch, const char *key, const char *want) {
        if (got[ch].value(key) == QLatin1String(want))
            return true;
        qWarning("ch %d %s: %s, want %s", ch, key, qPrintable(got[ch].value(key)), want);
        return false;
    };
    const double fs = 10.24, sampleTime = 1e-6;
    // Ch 1: the noise histogram and the crossings of a sine.
    QVERIFY(near(1, "rms_noise_V", 1 / std::sqrt(2.0), 1e-9));
    QVERIFY(near(1, "peak_to_peak_noise_V", 2.0, 1e-9));
    QVERIFY(near(1, "skewness", 0.0, 1e-9));
    QVERIFY(near(1, "excess_kurtosis", -1.5, 1e-9));
    QVERIFY(near(1, "effective_bits", std::log2(2 * fs * std::sqrt(2.0)), 1e-9));
    QVERIFY(near(1, "noise_free_bits", std::log2(fs), 1e-9));
    QVERIFY(near(1, "crossing_frequency_Hz", 1000.0, 1e-6));
    QVERIFY(near(1, "period_s", 1e-3, 1e-12));
    QVERIFY(near(1, "duty_cycle_percent", 50.0, 1e-3));
    QVERIFY(near(1, "rise_time_s", 2 * std::asin(0.8) / (2 * M_PI * 1000), 0.01 * sampleTime));
    QVERIFY(near(1, "fall_time_s", 2 * std::asin(0.8) / (2 * M_PI * 1000), 0.01 * sampleTime));
    QVERIFY(is(1, "pulse", "False"));
    for (const char *key : {"top_V", "base_V", "pulse_amplitude_V", "overshoot_percent", "imd2_dBc", "imd3_dBc"})
        QVERIFY(is(1, key, "None"));
    // Ch 2 against ch 1.
    QVERIFY(is(0, "reference_channel", "1"));
    QVERIFY(near(1, "phase_deg", 0.0, 1e-9));
    QVERIFY(near(2, "phase_deg", 30.0, 0.01));
    QVERIFY(near(2, "delay_s", -30.0 / 360 / 1000, 0.01 / 360 / 1000));
    QVERIFY(near(2, "gain_ratio_dB", 20 * std::log10(0.5), 0.01));
    QVERIFY(near(0, "crosstalk_1_2", 20 * std::log10(0.5), 0.05));
    // Ch 3: the pulse, at another frequency than the reference's.
    QVERIFY(is(3, "pulse", "True"));
    QVERIFY(near(3, "top_V", 1.0, 1e-4));
    QVERIFY(near(3, "base_V", 0.0, 1e-4));
    QVERIFY(near(3, "pulse_amplitude_V", 1.0, 1e-4));
    QVERIFY(near(3, "overshoot_percent", 0.0, 0.01));
    QVERIFY(near(3, "rise_time_s", 10e-6, 0.01 * sampleTime));
    QVERIFY(near(3, "fall_time_s", 20e-6, 0.01 * sampleTime));
    QVERIFY(near(3, "positive_width_s", 150e-6, 0.01 * sampleTime));
    QVERIFY(near(3, "negative_width_s", 350e-6, 0.01 * sampleTime));
    QVERIFY(near(3, "duty_cycle_percent", 30.0, 1e-3));
    QVERIFY(near(3, "crossing_frequency_Hz", 2000.0, 1e-3));
    QVERIFY(is(3, "phase_deg", "None"));
    QVERIFY(is(3, "two_tones", "False"));
    QVERIFY(near(0, "crosstalk_1_3", -100.0, 0.5));
    QVERIFY(got[0].value("crosstalk_1_3").endsWith(" False"));
    // Ch 4: two tones.
    QVERIFY(is(4, "two_tones", "True"));
    QVERIFY(near(4, "tone_a_Hz", 20000.0, 0.01));
    QVERIFY(near(4, "tone_b_Hz", 23000.0, 0.01));
    QVERIFY(near(4, "imd3_dBc", -80.0, 0.2));
    QVERIFY(near(4, "imd2_dBc", -90.0, 0.2));
    QVERIFY(is(4, "imd3_below_noise", "False"));

    // The table puts each figure in its channel's column.
    const Result table = capture(args + QStringList{"--measure"});
    QVERIFY2(table.status == 0, qPrintable(table.err));
    auto cells = [&table](const QString &label) {
        for (const QString &l : table.out.split('\n'))
            if (l.startsWith(label + "  "))
                return l.mid(label.size()).simplified().split(' ');
        return QStringList();
    };
    const QStringList rise = cells("Rise Time (s)"), leak = cells("Crosstalk from Ch 1 (dBc)");
    QCOMPARE(rise.size(), 4);
    QVERIFY2(std::fabs(rise[2].toDouble() - 10e-6) < 0.01 * sampleTime, qPrintable(rise.join(' ')));
    QCOMPARE(leak.size(), 4);
    QCOMPARE(leak[0], QString("n/a"));
    QVERIFY2(std::fabs(leak[2].toDouble() + 100.0) < 0.5, qPrintable(leak.join(' ')));
    QCOMPARE(cells("Phase vs Reference (deg)").value(3), QString("n/a"));
}

// The table: one column per channel. The demo's channel c is c+1 ... whole periods of
// (c+1)/2 V, whose RMS is the peak / sqrt(2).
void tst_capture::measureTable()
{
    const Result r = capture({"--demo", "--measure"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(r.out.startsWith("Record 1: 100 scans at 1e+06 Hz\n"), qPrintable(r.out));
    const QStringList lines = r.out.split('\n');
    QCOMPARE(lines[1].simplified(), QString("Ch 1 Ch 2 Ch 3 Ch 4"));
    QString rmsLine;
    for (const QString &l : lines)
        if (l.startsWith("RMS (V)"))
            rmsLine = l;
    const QStringList cells = rmsLine.mid(QString("RMS (V)").size()).simplified().split(' ');
    QCOMPARE(cells.size(), 4);
    for (int c = 0; c < 4; ++c)
        QVERIFY2(std::fabs(cells[c].toDouble() - (c + 1) * 0.5 / std::sqrt(2.0)) < 1e-5, qPrintable(rmsLine));
}

// An offset the card sets on its own 5 mV steps: said once on standard error, and the record
// names what the card took.
void tst_capture::offsetTakenDifferently()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.csv");
    const Result r = capture({"--resource", SimSystem::oneCardResource, "--channels", "1", "--offset", "1:0.1234",
                              "-o", file});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.err.count("Channel 1: the card set the offset to 0.125 V (asked for 0.1234 V)."), 1);
    hx6620fp_recordFile::Record rec;
    QString error;
    QVERIFY2(hx6620fp_recordFile::read(file, rec, &error), qPrintable(error));
    QCOMPARE(rec.metaValue("ch1_offset_V"), QString("0.125"));
}

QTEST_MAIN(tst_capture)
#include "tst_capture.moc"
