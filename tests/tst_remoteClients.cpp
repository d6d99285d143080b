// Remote control of the panel by real clients over the loopback interface, against the
// simulated instrument: PyVISA (pure-Python backend) configures, acquires and fetches the
// largest record as REAL,64 and as ASCII; lxi asks *IDN? in raw mode; the panel's controls
// follow a client's settings; a client that leaves mid-record leaves the record to complete.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

#include "SimSystem.h"
#include "TestPanel.h"
#include "hx6500fp_messages.h"
#include "hx6620_acqEngine.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_remoteLink.h"
#include "remoteServer.h"

namespace {

// Drives the remote-control server with separate client programs and with plain sockets, and
// compares the answers with what the simulated card delivered or with closed-form figures. One
// group of tests builds a panel and its server inside the test process through makeBench, so
// panel, engine and simulator can be inspected directly. The other group starts the panel program
// or the capture tool as a child process and, where it serves, takes the port from its first
// output line. In the first group server and test share one thread, so waiting for an answer must
// keep the event loop running; runClient and ask do this with short QTest::qWait steps.
const char *const kPython = "/usr/bin/python3";

// Configures all four channels, takes a 65534-scan record and writes what it fetched as
// REAL,64 (little- and big-endian) and as ASCII, and the times, to files of raw doubles.
const char *const kPyvisaScript = R"(
import sys, numpy, pyvisa
port, folder = sys.argv[1], sys.argv[2]
rm = pyvisa.ResourceManager('@py')
inst = rm.open_resource('TCPIP::127.0.0.1::%s::SOCKET' % port, read_termination='\n',
                        write_termination='\n', timeout=60000)
inst.chunk_size = 1 << 20
for ch in range(1, 5):
    inst.write('CONF:CHAN%d:STAT ON;GAIN 1;COUP DC;SOUR SING' % ch)
inst.write('ACQ:SCAN 65534;DEC 0;STAR IMM;TRIG NONE')
assert inst.query('INIT;*OPC?') == '1'
inst.write('FORM REAL,64')
le = inst.query_binary_values('FETC?', datatype='d', is_big_endian=False, container=numpy.array)
inst.write('FORM:BORD NORM')
be = inst.query_binary_values('FETC?', datatype='d', is_big_endian=True, container=numpy.array)
inst.write('FORM ASC')
asc = numpy.array(inst.query_ascii_values('FETC?'))
inst.write('FORM REAL,64;BORD SWAP')
t = inst.query_binary_values('FETC:TIME?', datatype='d', container=numpy.array)
for name, a in (('le', le), ('be', be), ('asc', asc), ('time', t)):
    a.astype('<f8').tofile('%s/%s.bin' % (folder, name))
print(inst.query('ACQ:RATE?;:SYST:ERR?'))
inst.close()
)";

// Returns an empty vector if the file can't be opened, so a missing result shows up in the
// caller's size comparison. The bytes are copied as they are, which matches the script's '<f8'
// files on a little-endian host.
QVector<double> readDoubles(const QString &path)
{
    QFile f(path);
    QVector<double> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = f.readAll();
    // Integer division drops an incomplete last value: 20 bytes give 2 doubles, and the copy below
    // then takes 16 bytes.
    out.resize(bytes.size() / 8);
    std::memcpy(out.data(), bytes.constData(), static_cast<size_t>(out.size()) * 8);
    return out;
}

// Runs a program to its end while the panel's event loop goes on; its standard output.
QByteArray runClient(const QString &program, const QStringList &args, int timeoutMs, bool *ok)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    *ok = p.waitForStarted(10000);
    // Polling with qWait instead of blocking in waitForFinished is essential: the server the
    // client talks to lives in this thread, and would never answer while the thread is blocked.
    // The limit counts nominal 20 ms steps, so 30000 ms is 1500 turns and may take somewhat longer
    // in real time.
    for (int waited = 0; *ok && p.state() != QProcess::NotRunning && waited < timeoutMs; waited += 20)
        QTest::qWait(20);
    // Still running here means the time is up. The process is killed and reaped before p is
    // destroyed, and the run counts as failed whatever its exit code.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        *ok = false;
    }
    *ok = *ok && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // The channels are kept separate, so a Python traceback lands in the test log and not in the
    // output that callers compare.
    if (!*ok)
        qWarning("%s", p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// Sends one program message and returns the first line that comes back, without its line end. The
// message should contain a query: without one the call waits out its 500 turns of 10 ms, about 5
// s, and returns "(no answer)", which then appears in the failed comparison. Several queries in
// one message are answered on one line, separated by semicolons, which callers split.
QByteArray ask(QTcpSocket &s, const QByteArray &line)
{
    s.write(line + '\n');
    // qWait serves both ends: it sends the socket's buffered bytes and, for a panel in this
    // process, lets the server read, execute and reply.
    for (int i = 0; i < 500 && !s.canReadLine(); ++i)
        QTest::qWait(10);
    return s.canReadLine() ? s.readLine().trimmed() : QByteArray("(no answer)");
}

} // namespace

// The fixture keeps only what the tests share, the profile folder and fc. Panels, sockets and
// child processes are local to each test, so no settings or records carry over through them.
class tst_remoteClients : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    // Passed to the panels that makeBench builds and also the source of the version text expected
    // in *IDN? answers. As a member it outlives the panels, which are local to the tests.
    hx6620_fc fc;

    // A panel on the simulator's one card with four distinct signals, and its server on a
    // free loopback port.
    struct Bench {
        std::unique_ptr<hx6620fp_App> panel;
        // Stays null if the panel could not be made. Tests therefore check panel, link and
        // isListening() in that order before using the server.
        hx6620fp_remoteLink *link = nullptr;
    };
    // Both arguments are JSON fragments. cardFields is appended after the channel array and so
    // must begin with a comma, as in ", \"externalTriggerMs\": null"; channels is the inside of
    // the array, without its brackets, with channel 1 first.
    Bench makeBench(const QByteArray &cardFields = QByteArray(),
                    const QByteArray &channels = "{\"waveform\": \"sine\", \"amplitude\": 2.0, \"frequency\": 1000},"
                                                 "{\"waveform\": \"dc\", \"dc\": 0.75},"
                                                 "{\"waveform\": \"triangle\", \"amplitude\": 1.5, \"frequency\": 250},"
                                                 "{\"waveform\": \"square\", \"amplitude\": 0.5, \"frequency\": 2000}")
    {
        const QByteArray fields = "\"baseFreq\": 1000000, \"channels\": [" + channels + "]" + cardFields;
        Bench b;
        b.panel = TestPanel::realOn(fc, SimSystem::oneCard(fields, 0.01));
        if (!b.panel)
            return b;
        b.link = new hx6620fp_remoteLink(b.panel.get());
        QString error;
        // Port 0 lets the system pick a free port, which tests read back from server->port(). A
        // failure to listen is only logged here; the test's own isListening() check makes it fail.
        if (!b.link->listen(QHostAddress::LocalHost, 0, &error))
            qWarning("%s", qPrintable(error));
        return b;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid());
        // Set before the first panel is made, so that what is looked up under this variable is
        // found in the temporary folder. Child processes started later inherit it too.
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText(fc.modelText());
    }

    void pyvisaFetchesTheSimulatorsSamples();
    void lxiAsksIdentity();
    void panelFollowsAClientsGain();
    void clientLeavesMidRecord();
    void measuresTheSimulatorsSignals();
    void indicatorShowsClients();
    void programPortInUse();
    void programBadEndpoint();
    void programServes();
    void captureServes();
    void capturePortInUse();
    void captureServesACard();
};

// The same record is fetched in three encodings and must be identical in each. The client runs as
// a separate process while this one serves it.
void tst_remoteClients::pyvisaFetchesTheSimulatorsSamples()
{
    if (!QFile::exists(kPython))
        QSKIP("no /usr/bin/python3");
    Bench b = makeBench();
    QVERIFY(b.panel && b.link && b.link->server->isListening());
    QTemporaryDir out;
    const QString script = out.filePath("client.py");
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kPyvisaScript);
    // Closing flushes the buffered text; Python opens the file by its path and would otherwise
    // find it incomplete.
    f.close();
    bool ok = false;
    const QByteArray printed =
        runClient(kPython, {script, QString::number(b.link->server->port()), out.path()}, 120000, &ok);
    QVERIFY(ok);
    // Two answers on one line: the scan rate, which with DEC 0 is the card's baseFreq of 1000000,
    // and an empty error queue after the whole exchange.
    QCOMPARE(printed.trimmed(), QByteArray("1000000;0,\"No error\""));

    // What the simulator delivered, channel by channel; the 1 V dc channel closed form too.
    QVector<double> expected;
    // FETC? without a channel list returns the enabled channels one after the other, so the
    // expected values are joined the same way: 4 x 65534 = 262136 values, with channel 2 at
    // indexes 65534 to 131067.
    for (int ch = 1; ch <= 4; ++ch) {
        const QVector<double> delivered = SimSystem::lastRead(ch);
        QCOMPARE(delivered.size(), 65534);
        expected += delivered;
    }
    for (int k = 0; k < 65534; ++k)
        QVERIFY(std::abs(expected[65534 + k] - 0.75) <= 0.0005);
    for (const char *name : {"le.bin", "be.bin", "asc.bin"}) {
        const QVector<double> got = readDoubles(out.filePath(name));
        QCOMPARE(got.size(), expected.size());
        // Exact equality is meant for the ASCII file too: the server must print enough digits for
        // each double to be read back unchanged.
        QVERIFY2(got == expected, name);
    }
    const QVector<double> times = readDoubles(out.filePath("time.bin"));
    QCOMPARE(times.size(), 65534);
    // Times count from 0 at the first scan, so the last of 65534 scans at 1 MHz lies at 0.065533
    // s, not 0.065534 s.
    QCOMPARE(times[65533], 65533 / 1e6);
}

void tst_remoteClients::lxiAsksIdentity()
{
    const QString lxi = QStandardPaths::findExecutable("lxi");
    if (lxi.isEmpty())
        QSKIP("lxi-tools not installed");
    Bench b = makeBench();
    QVERIFY(b.panel && b.link && b.link->server->isListening());
    bool ok = false;
    const QByteArray printed = runClient(
        lxi, {"scpi", "-a", "127.0.0.1", "-p", QString::number(b.link->server->port()), "-r", "*IDN?"}, 30000, &ok);
    QVERIFY(ok);
    QVERIFY2(printed.startsWith("Halvex,6620-"), printed.constData());
    // The identity ends with a 0 in the serial number field and a version field of two parts
    // joined by a slash. The second part is what fc reports; in demo mode the first is the word
    // "demo".
    QVERIFY2(printed.trimmed().endsWith(",0,3.1.0.7/" + fc.swVersion().toUtf8()), printed.constData());
}

// Follows one setting both ways: from the client to the panel's control and the simulated card,
// then from the control back to the client.
void tst_remoteClients::panelFollowsAClientsGain()
{
    Bench b = makeBench();
    QVERIFY(b.panel && b.link && b.link->server->isListening());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, b.link->server->port());
    QVERIFY(client.waitForConnected(5000));
    // After a semicolon the next header stays at the same level, so GAIN? here means
    // CONF:CHAN2:GAIN?. A leading colon, as in ":SYST:ERR?" further down, goes back to the root.
    QCOMPARE(ask(client, "CONF:CHAN2:GAIN 10;GAIN?"), QByteArray("10"));
    // The tabs count from 0, the remote commands from 1: chanTabs[1] is the client's CHAN2.
    hx6620fp_chanConfigTab *tab = b.panel->fePanel->chanTabs[1];
    QCOMPARE(tab->gain->currentText(), QString("10"));
    SimSystem::Channel card;
    // Reads the setting from the simulator as well, so a gain that changed only in the panel's
    // control would not pass.
    QVERIFY(SimSystem::chanConfig(SimSystem::oneCardResource, 1, 2, card));
    QCOMPARE(card.gain, 10);
    // A change by hand is what the client reads.
    tab->gain->setCurrentIndex(tab->gain->findText("20"));
    QCOMPARE(ask(client, "CONF:CHAN2:GAIN?"), QByteArray("20"));
    QCOMPARE(ask(client, "ACQ:SCAN 5000;SCAN?;:SYST:ERR?"), QByteArray("5000;0,\"No error\""));
}

// The record of an acquisition whose client has gone is completed and kept; a later client
// fetches it.
void tst_remoteClients::clientLeavesMidRecord()
{
    // With a null time no external trigger comes by itself. The acquisition waits until
    // fireExternal, which leaves time for the client to go away in between.
    Bench b = makeBench(", \"externalTriggerMs\": null");
    QVERIFY(b.panel && b.link && b.link->server->isListening());
    {
        // The inner block sets the client's lifetime: its end destroys the socket and so closes
        // the connection while the acquisition is pending.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, b.link->server->port());
        QVERIFY(client.waitForConnected(5000));
        QCOMPARE(ask(client, "CONF:CHAN1:STAT ON;:CONF:CHAN3:STAT ON;:ACQ:SCAN 2000;TRIG EHIG;STAR TRIG;:INIT;"
                             ":ACQ:STAT?"),
                 QByteArray("Armed"));
        QTRY_VERIFY(b.panel->startButton->text() == "Stop DAQ");
        QVERIFY(!b.panel->feButton->isEnabled());
    }
    // The server must have noticed the departure before the engine is checked; otherwise
    // isRunning() would say nothing about surviving it.
    QTRY_COMPARE(b.link->server->clientCount(), 0);
    QVERIFY(b.panel->engine->isRunning());
    // Fires only once the simulator reports state 3, so the trigger can't come while the card is
    // still on its way there.
    QTRY_COMPARE(SimSystem::acquisitionState(SimSystem::oneCardResource, 1), 3);
    QCOMPARE(SimSystem::fireExternal("trigger"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!b.panel->engine->isRunning(), 10000);
    // A stopped engine alone proves little; the end reason tells a completed record from one that
    // was cut short.
    QCOMPARE(b.panel->engine->endReason(), hx6620_acqEngine::Completed);
    QVERIFY(b.panel->hasRecord());
    QVERIFY(b.panel->feButton->isEnabled());

    QTcpSocket later;
    later.connectToHost(QHostAddress::LocalHost, b.link->server->port());
    QVERIFY(later.waitForConnected(5000));
    // Channels 1 and 3 were recorded, but only channel 3 is asked for. The 2000 values come as one
    // line with 1999 commas.
    const QByteArray values = ask(later, "FORM ASC;:FETC? CH3");
    const QVector<double> delivered = SimSystem::lastRead(3);
    QCOMPARE(delivered.size(), 2000);
    QCOMPARE(values.count(',') + 1, 2000);
    QCOMPARE(values.left(values.indexOf(',')).toDouble(), delivered[0]);
}

// The figures of a full record of signals the simulator makes in closed form: two sines 45 deg
// apart, a pulse train with 10 and 20 us edges and a quarter duty, two tones (10 and 13 kHz) with
// 2fa - fb at -80 dBc; then the grounded input's Gaussian noise of 100 uV rms.
void tst_remoteClients::measuresTheSimulatorsSignals()
{
    Bench b = makeBench(", \"noise\": 0, \"noiseRms\": 0.0001",
                        "{\"waveform\": \"sine\", \"amplitude\": 2.0, \"frequency\": 1000},"
                        "{\"waveform\": \"sine\", \"amplitude\": 1.0, \"frequency\": 1000, \"phase\": 45},"
                        "{\"waveform\": \"pulse\", \"amplitude\": 1.0, \"frequency\": 2000, \"duty\": 0.25,"
                        " \"riseTime\": 1e-5, \"fallTime\": 2e-5},"
                        "{\"waveform\": \"sine\", \"amplitude\": 1.0, \"frequency\": 10000, \"tones\": ["
                        " {\"amplitude\": 1.0, \"frequency\": 13000}, {\"amplitude\": 0.0001, \"frequency\": 7000}]}");
    QVERIFY(b.panel && b.link && b.link->server->isListening());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, b.link->server->port());
    QVERIFY(client.waitForConnected(5000));
    // *OPC? answers only after the acquisition started by INIT is complete, so the measurements
    // that follow see the full record.
    QCOMPARE(ask(client, "CONF:CHAN1:STAT ON;:CONF:CHAN2:STAT ON;:CONF:CHAN3:STAT ON;:CONF:CHAN4:STAT ON;"
                         ":ACQ:SCAN 65534;:INIT;*OPC?"),
             QByteArray("1"));
    // Nine measurements and the error queue give ten answers. Splitting at semicolons works
    // because the error text contains a comma but no semicolon.
    const QList<QByteArray> got = ask(client, "MEAS:PHAS? CH2,CH1;DEL? CH2,CH1;GRAT? CH2,CH1;DCYC? CH3;RISE? CH3;"
                                              "FALL? CH3;PWID? CH3;IMD3? CH4;PER? CH3;:SYST:ERR?")
                                      .split(';');
    // Must come before the loop, which indexes the answers up to got[8].
    QCOMPARE(got.size(), 10);
    // In the order of the queries. Channel 2 leads by 45 degrees, which at 1 kHz is 45 / 360 /
    // 1000 = 125 us, negative because it is earlier. Half the amplitude is -6.02 dB. A quarter of
    // the 500 us period makes a 125 us pulse. 2 x 10 kHz - 13 kHz = 7 kHz, where a tone of 0.0001
    // beside 1.0 lies at -80 dB.
    const double expected[] = {45, -45 / 360.0 / 1000, 20 * std::log10(0.5), 25, 1e-5, 2e-5, 125e-6, -80, 500e-6};
    // The tolerance of the delay is that of the phase, 0.01 degrees, converted to time at 1 kHz:
    // about 28 ns.
    const double tolerance[] = {0.01, 0.01 / 360 / 1000, 0.01, 0.01, 2e-8, 2e-8, 2e-8, 0.2, 1e-9};
    for (int i = 0; i < 9; ++i)
        QVERIFY2(std::abs(got[i].toDouble() - expected[i]) <= tolerance[i],
                 qPrintable(QStringLiteral("answer %1: %2, expected %3").arg(i).arg(got[i].constData()).arg(expected[i])));
    QCOMPARE(got[9], QByteArray("0,\"No error\""));
    // A single tone has no intermodulation, a sine no top.
    QCOMPARE(ask(client, "MEAS:IMD3? CH1;TOP? CH2"), QByteArray("9.91E37;9.91E37"));

    // Must equal the noiseRms given to makeBench above.
    const double rms = 1e-4;
    const QList<QByteArray> noise = ask(client, "CONF:CHAN3:SOUR GRO;:INIT;*OPC?;:MEAS:NOIS:RMS? CH3;ERES? CH3;"
                                                "SKEW? CH3;KURT? CH3;:MEAS:PER? CH3")
                                        .split(';');
    // The answer to *OPC?, four noise figures and the period.
    QCOMPARE(noise.size(), 6);
    QCOMPARE(noise[0], QByteArray("1"));
    // The limits leave room for chance: over 65534 independent Gaussian samples the standard error
    // is about 0.3 % for the RMS, 0.01 for the skewness and 0.02 for the kurtosis.
    QVERIFY2(std::abs(noise[1].toDouble() / rms - 1) < 0.02, noise[1].constData());
    // Effective resolution is the full span over the noise, in bits: log2(20.48 V / 100 uV) =
    // log2(204800), about 17.64.
    QVERIFY2(std::abs(noise[2].toDouble() - std::log2(2 * 10.24 / rms)) < 0.05, noise[2].constData());
    QVERIFY2(std::abs(noise[3].toDouble()) < 0.05, noise[3].constData());
    // Near 0 for Gaussian noise because this is excess kurtosis; the plain fourth-moment ratio
    // would be 3.
    QVERIFY2(std::abs(noise[4].toDouble()) < 0.1, noise[4].constData());
}

// The label's enabled state stands for a connected client and its tool tip gives the number, so
// both are checked before, during and after a connection.
void tst_remoteClients::indicatorShowsClients()
{
    Bench b = makeBench();
    QVERIFY(b.panel && b.link && b.link->server->isListening());
    QLabel *remote = b.link->indicator;
    QCOMPARE(remote->text(), QString("Remote"));
    QVERIFY(!remote->whatsThis().isEmpty());
    QVERIFY(!remote->isEnabled());
    QVERIFY(remote->toolTip().contains("no client"));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, b.link->server->port());
    QVERIFY(client.waitForConnected(5000));
    // waitForConnected covers only the client's side. The server accepts the connection in a later
    // turn of the event loop, hence the retry.
    QTRY_VERIFY(remote->isEnabled());
    QVERIFY(remote->toolTip().contains("1 client"));
    client.disconnectFromHost();
    QTRY_VERIFY(!remote->isEnabled());
}

namespace {

// The program is expected in the same folder as the test executable.
QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/softfrontpanel"); }

// The inherited environment plus Qt's offscreen platform, so that the panel program starts on a
// machine without a display.
QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

} // namespace

// A port in use: one message before any window, and a nonzero status.
void tst_remoteClients::programPortInUse()
{
    // Holds the port until the end of the test; the child must find it occupied when it tries to
    // listen.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    QProcess p;
    p.setProcessEnvironment(offscreen());
    p.start(program(), {"--demo", "--remote", QString::number(taken.serverPort())});
    // Blocking is fine here, since the child needs nothing from this process. A program that
    // opened a window or a message box and stayed would run into the timeout.
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(err.count("cannot listen"), 1);
    QVERIFY2(err.contains(QStringLiteral("softfrontpanel: cannot listen on 127.0.0.1:%1: the port is in use\n")
                              .arg(taken.serverPort())),
             qPrintable(err));
    // The line that announces the listening address must not appear when listening failed.
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

// The host is acceptable but the port is a service name, and only numbers are taken. A bad
// argument ends with status 2, distinct from the 1 of a port in use.
void tst_remoteClients::programBadEndpoint()
{
    QProcess p;
    p.setProcessEnvironment(offscreen());
    p.start(program(), {"--demo", "--remote", "localhost:http"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains("Option '--remote': not a port number: \"http\""), qPrintable(err));
}

// The program says where it listens; a client acquires a demo record through it.
void tst_remoteClients::programServes()
{
    QProcess p;
    p.setProcessEnvironment(offscreen());
    p.start(program(), {"--demo", "--remote", "0"});
    QVERIFY(p.waitForStarted(10000));
    // Also stops waiting when the process ends, so an early exit fails at the next check and not
    // after 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine() || p.state() == QProcess::NotRunning, 30000);
    const QByteArray line = p.readLine().trimmed();
    QVERIFY2(line.startsWith("Remote control on 127.0.0.1:"), line.constData());
    const quint16 port = static_cast<quint16>(line.mid(line.lastIndexOf(':') + 1).toUInt());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    QCOMPARE(ask(client, "*IDN?"), "Halvex,6620-AA,0,demo/" + fc.swVersion().toUtf8());
    // The demo's channel 3: three periods of 1.5 sin; over whole periods its RMS is 1.5 / sqrt(2).
    const QList<QByteArray> answer = ask(client, "CONF:CHAN3:STAT ON;:ACQ:SCAN 1000;:INIT;*OPC?;:MEAS:RMS? CH3").split(';');
    QCOMPARE(answer.size(), 2);
    QCOMPARE(answer[0], QByteArray("1"));
    QVERIFY(std::abs(answer[1].toDouble() - 1.5 / std::sqrt(2.0)) < 1e-12);
    p.kill();
    QVERIFY(p.waitForFinished(10000));
}

// The capture tool without a window: the same server on its own engine, until a signal.
void tst_remoteClients::captureServes()
{
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/korvid6620-capture", {"--demo", "--serve", "0"});
    QVERIFY(p.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine() || p.state() == QProcess::NotRunning, 30000);
    const QByteArray line = p.readLine().trimmed();
    QVERIFY2(line.startsWith("Remote control on 127.0.0.1:"), line.constData());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(line.mid(line.lastIndexOf(':') + 1).toUInt()));
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(ask(client, "*IDN?").startsWith("Halvex,6620-AA,0,demo/"));
    const QList<QByteArray> answer =
        ask(client, "CONF:CHAN3:STAT ON;:ACQ:SCAN 1000;:INIT;*OPC?;:MEAS:RMS? CH3;:SYST:ERR?").split(';');
    QCOMPARE(answer.size(), 3);
    QCOMPARE(answer[0], QByteArray("1"));
    QVERIFY(std::abs(answer[1].toDouble() - 1.5 / std::sqrt(2.0)) < 1e-12);
    QCOMPARE(answer[2], QByteArray("0,\"No error\""));
    // Sends SIGTERM on Unix, and the tool is expected to end by itself with 128 + 15 = 143, the
    // shell's convention for that signal.
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 143);
}

void tst_remoteClients::capturePortInUse()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/korvid6620-capture",
            {"--demo", "--serve", QString::number(taken.serverPort())});
    QVERIFY(p.waitForFinished(30000));
    // The capture tool has its own status for this case, 5, where the panel program ends with 1.
    QCOMPARE(p.exitCode(), 5);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(err.count("cannot listen"), 1);
    QVERIFY2(err.contains(QStringLiteral("127.0.0.1:%1: the port is in use").arg(taken.serverPort())), qPrintable(err));
}

// The capture tool's own settings reach the card: a 2 V input clips at 10.24 V / 10 with gain 10.
void tst_remoteClients::captureServesACard()
{
    QTemporaryDir dir;
    QFile system(dir.filePath("system.json"));
    QVERIFY(system.open(QIODevice::WriteOnly));
    // Without noise the 2 V input is constant, which is what allows the exact mean of 2 and
    // peak-to-peak of 0 below.
    system.write(SimSystem::oneCard("\"noise\": 0, \"channels\": [{\"waveform\": \"dc\", \"dc\": 2.0}]", 0.01));
    // Closed before the tool starts so that the file it reads is complete; dir keeps the file
    // until the test ends.
    system.close();
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/korvid6620-capture",
            {"--system", system.fileName(), "--resource", SimSystem::oneCardResource, "--channels", "1", "--serve", "0"});
    QVERIFY(p.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine() || p.state() == QProcess::NotRunning, 30000);
    const QByteArray line = p.readLine().trimmed();
    QVERIFY2(line.startsWith("Remote control on 127.0.0.1:"), line.constData());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(line.mid(line.lastIndexOf(':') + 1).toUInt()));
    QVERIFY(client.waitForConnected(5000));
    // "--channels 1" must have switched on channel 1 and left channel 2 off, before the client has
    // set anything.
    QCOMPARE(ask(client, "CONF:CHAN1:STAT?;GAIN?;:CONF:CHAN2:STAT?"), QByteArray("1;1;0"));
    QCOMPARE(ask(client, "ACQ:SCAN 100;:INIT;*OPC?;:MEAS:MEAN? CH1;PTP? CH1"), QByteArray("1;2;0"));
    // The 14 characters cover the gain, the *OPC? answer, the first value and the start of the
    // second. Gain 10 narrows the range to 1.024 V, so the 2 V input reads 1.024.
    QCOMPARE(ask(client, "CONF:CHAN1:GAIN 10;GAIN?;:INIT;*OPC?;:FETC? CH1").left(14), QByteArray("10;1;1.024,1.0"));
    // Clipped values are still a valid record and leave no entry in the error queue.
    QCOMPARE(ask(client, "SYST:ERR?"), QByteArray("0,\"No error\""));
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
}

// Supplies a main() with a QApplication, which the panel's widgets need. The .moc include below is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_remoteClients)
#include "tst_remoteClients.moc"
