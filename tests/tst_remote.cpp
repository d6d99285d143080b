// Remote control: the SCPI interpreter of one client against a stand-in instrument (headers,
// errors, status, data blocks, waits, measurements, files), and the TCP server (endpoints,
// a port in use, several clients, a client that leaves).
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "FakeRemoteBackend.h"
#include "remoteServer.h"
#include "remoteSession.h"

namespace {

// One client's interpreter with what it answered.
struct Interpreter {
    FakeRemoteBackend backend;
    remoteSession session{&backend};
    QByteArray out;
    Interpreter()
    {
        // Without a context object the lambda runs inside the emitting call, so whatever receive()
        // answers is already in out when send() takes it. It captures this, so an Interpreter has
        // to stay where it was built.
        QObject::connect(&session, &remoteSession::output, [this](const QByteArray &b) { out += b; });
    }
    // Sends line and returns everything answered since the last call.
    QByteArray send(const QByteArray &line)
    {
        // The added newline is what ends the line. A line that holds a newline of its own
        // therefore arrives as two lines in one receive(), as opcWaitsForTheRecord() does.
        const QByteArray data = line + '\n';
        session.receive(data.constData(), data.size());
        return take();
    }
    // Empties out as it returns it, so an answer is seen once. Called directly where the answer
    // comes from the backend and not from a line sent, for example after backend.finish().
    QByteArray take()
    {
        const QByteArray o = out;
        out.clear();
        return o;
    }
    // Takes the oldest error off the session's queue, so calling it twice tells one error from
    // several. It is a query like any other: while the session waits for a record it would get no
    // answer.
    QByteArray nextError() { return send("SYST:ERR?").trimmed(); }
};

// The doubles of a REAL,64 / REAL,32 block.
QVector<double> decodeBlock(const QByteArray &response, int width, bool bigEndian, bool *ok)
{
    *ok = false;
    // The layout is '#', one digit n, n digits of byte count, the data, and the newline that ends
    // the response. Two doubles give "#216", 16 bytes and a newline: 21 bytes in all.
    QVector<double> out;
    if (response.size() < 2 || response.at(0) != '#')
        return out;
    const int digits = response.at(1) - '0';
    const int length = response.mid(2, digits).toInt();
    const QByteArray data = response.mid(2 + digits, length);
    // The total size has to match exactly, so a cut block, a second response behind it or a lost
    // newline leaves ok false. A count digit of 0 is refused as well, since no length would follow
    // it.
    if (digits < 1 || data.size() != length || length % width != 0 || response.size() != 2 + digits + length + 1)
        return out;
    for (int i = 0; i < length; i += width) {
        const uchar *p = reinterpret_cast<const uchar *>(data.constData()) + i;
        // The bytes are put in order as an integer first and then copied into the floating-point
        // value. Reading through uchar needs no alignment, which the data behind the header need
        // not have.
        if (width == 8) {
            const quint64 bits = bigEndian ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
            double v;
            std::memcpy(&v, &bits, 8);
            out.append(v);
        } else {
            // The float is widened to double without change, so what it is compared with has to
            // pass through float too, as fetchBlocks() does.
            const quint32 bits = bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
            float v;
            std::memcpy(&v, &bits, 4);
            out.append(v);
        }
    }
    *ok = true;
    return out;
}

// A client socket on the loopback interface that reads whole lines.
struct LineClient {
    QTcpSocket socket;
    bool connectTo(quint16 port)
    {
        // Blocking works although the server lives in the same thread, because the system
        // completes the connection for a listening socket. The server notices the client only when
        // the event loop runs, hence the QTRY_COMPARE on clientCount() in the tests.
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(5000);
    }
    QByteArray ask(const QByteArray &line)
    {
        socket.write(line + '\n');
        // qWait() runs the event loop, which the server in this thread needs to read the line and
        // answer it. It gives up after 500 rounds of 10 ms, about 5 s.
        for (int i = 0; i < 500 && !socket.canReadLine(); ++i)
            QTest::qWait(10);
        // Takes one line; further ones stay in the socket for the next ask(). The text for a
        // timeout keeps it apart from an empty answer when a comparison fails.
        return socket.canReadLine() ? socket.readLine().trimmed() : QByteArray("(no answer)");
    }
};

} // namespace

// Qt Test runs each private slot as a test, and one with a matching _data() slot once per row of
// that table. The tests build their own interpreter or server, so none relies on what another left
// behind.
class tst_remote : public QObject
{
    Q_OBJECT
private slots:
    void malformedLines_data();
    void malformedLines();
    void headerForms_data();
    void headerForms();
    void queriesOfOneLineAnswerTogether();
    void settingsReadBack();
    void errorQueueOverflows();
    void statusRegisters();
    void opcWaitsForTheRecord();
    void fetchBlocks_data();
    void fetchBlocks();
    void fetchAscii();
    void longLineRefusedSessionKept();
    void measurements();
    void noiseFigures();
    void timeDomainFigures();
    void channelToChannel();
    void twoTone();
    void figuresFollowTheRecordAndWindow();
    void storeRecord();
    void endpoints_data();
    void endpoints();
    void portInUse();
    void twoClients();
    void clientDroppedMidRecord();
    void unreadResponsesHoldTheSession_data();
    void unreadResponsesHoldTheSession();
};

// Each row is a line and the one error code it has to give. Roughly, -1xx stands for a line that
// cannot be parsed or matched to a command, -222 for a well-formed one whose value is not
// accepted.
void tst_remote::malformedLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    QTest::newRow("missing parameter") << QByteArray("CONF:CHAN2:GAIN") << -109;
    QTest::newRow("two parameters") << QByteArray("CONF:CHAN2:GAIN 10,20") << -108;
    QTest::newRow("query with parameter") << QByteArray("*IDN? 1") << -108;
    QTest::newRow("unknown node") << QByteArray("CONF:CHAN2:GAIM 10") << -113;
    QTest::newRow("neither short nor long") << QByteArray("CONF:CHANN2:GAIN 10") << -113;
    // The channel is part of the header here, so a wrong number makes the header unknown. As a
    // parameter, in MEAS:XTAL? CH2,CH5 below, the same number is a value out of range and gives
    // -222.
    QTest::newRow("channel 5") << QByteArray("CONF:CHAN5:GAIN 10") << -113;
    QTest::newRow("suffix where none") << QByteArray("ACQ2:SCAN 10") << -113;
    QTest::newRow("set form of a query") << QByteArray("*IDN") << -113;
    QTest::newRow("query form of a command") << QByteArray("INIT?") << -113;
    // The first command is valid, yet malformedLines() expects no setting applied. The headers of
    // a line thus have to be checked before its first command runs, unlike values, whose errors
    // leave the rest of the line running.
    QTest::newRow("later header bad") << QByteArray("CONF:CHAN2:GAIN 10;BOGUS") << -113;
    QTest::newRow("gain not offered") << QByteArray("CONF:CHAN2:GAIN 3") << -222;
    // 65534 scans are accepted in settingsReadBack().
    QTest::newRow("scans too many") << QByteArray("ACQ:SCAN 70000") << -222;
    QTest::newRow("scans fraction") << QByteArray("ACQ:SCAN 1.5") << -222;
    QTest::newRow("offset too large") << QByteArray("CONF:CHAN1:OFFS 5") << -222;
    QTest::newRow("unknown choice") << QByteArray("ACQ:CLOC SIDEWAYS") << -222;
    QTest::newRow("format width") << QByteArray("FORM REAL,16") << -222;
    QTest::newRow("mask too large") << QByteArray("*ESE 300") << -222;
    QTest::newRow("word for number") << QByteArray("CONF:CHAN2:GAIN ten") << -102;
    // Too large for a double, so it fails as a number and not as a value outside the range of the
    // gain.
    QTest::newRow("number overflows") << QByteArray("CONF:CHAN2:GAIN 1e999") << -102;
    // An empty command between two others spoils the whole line: neither the gain is set nor *IDN?
    // answered. A blank one at the end is allowed, see "spaces and tab" in headerForms_data().
    QTest::newRow("empty command") << QByteArray("CONF:CHAN2:GAIN 10;;*IDN?") << -102;
    QTest::newRow("empty parameter") << QByteArray("FORM REAL,") << -102;
    QTest::newRow("unterminated string") << QByteArray("MMEM:STOR:REC \"/tmp/x.csv") << -102;
    QTest::newRow("path not quoted") << QByteArray("MMEM:STOR:REC /tmp/x.csv") << -102;
    QTest::newRow("control character") << QByteArray("CONF:CHAN2:GAIN 10\x01") << -102;
    QTest::newRow("colons only") << QByteArray(":::") << -102;
    QTest::newRow("header glued to text") << QByteArray("*IDN?X") << -102;
    QTest::newRow("binary bytes") << QByteArray("\xff\xfe\x80", 3) << -102;
    QTest::newRow("pair missing its reference") << QByteArray("MEAS:PHAS? CH2") << -109;
    QTest::newRow("pair of three") << QByteArray("MEAS:DEL? CH2,CH1,CH3") << -108;
    QTest::newRow("aggressor channel 5") << QByteArray("MEAS:XTAL? CH2,CH5") << -222;
    QTest::newRow("reference quoted") << QByteArray("MEAS:GRAT? CH2,'CH1'") << -222;
    QTest::newRow("reference without number") << QByteArray("MEAS:PHAS? CH2,CHAN") << -222;
    QTest::newRow("one-channel figure of two") << QByteArray("MEAS:NOIS:RMS? CH1,CH2") << -108;
    // NOIS only leads to the figures below it, such as NOIS:RMS?, and is no query itself.
    QTest::newRow("noise node alone") << QByteArray("MEAS:NOIS? CH1") << -113;
    QTest::newRow("no such order") << QByteArray("MEAS:IMD4? CH1") << -113;
    QTest::newRow("set form of a figure") << QByteArray("MEAS:DCYC CH1") << -113;
    QTest::newRow("channel 0") << QByteArray("MEAS:PWID? CH0") << -222;
}

// Each gives one error, answers nothing and changes nothing.
void tst_remote::malformedLines()
{
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    Interpreter in;
    QCOMPARE(in.send(line), QByteArray());
    QCOMPARE(in.backend.applies, 0);
    QCOMPARE(in.backend.starts, 0);
    // The comma and quote are part of the comparison, so the code has to match to its last digit.
    // The second nextError() shows that the line queued one error and no more.
    const QByteArray error = in.nextError();
    QVERIFY2(error.startsWith(QByteArray::number(code) + ",\""), error.constData());
    QCOMPARE(in.nextError(), QByteArray("0,\"No error\""));
}

// Every row is a different spelling of the same setting, gain 10 on channel 2, and has to be
// accepted without an error.
void tst_remote::headerForms_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("short") << QByteArray("CONF:CHAN2:GAIN 10");
    QTest::newRow("long lower") << QByteArray("configure:channel2:gain 10");
    QTest::newRow("mixed, leading colon") << QByteArray(":Conf:Channel2:Gain 10");
    QTest::newRow("decimal form") << QByteArray("CONF:CHAN2:GAIN +1.0E1");
    // A header without a leading colon continues from the one before it, so GAIN is found under
    // CONF:CHAN2.
    QTest::newRow("relative header") << QByteArray("CONF:CHAN2:COUP AC;GAIN 10");
    // The leading colon goes back to the root; without it the second header would be looked up
    // from ACQ.
    QTest::newRow("absolute after") << QByteArray("ACQ:SCAN 10;:CONF:CHAN2:GAIN 10");
    QTest::newRow("spaces and tab") << QByteArray("  CONF:CHAN2:GAIN\t 10 ;  ");
    // The interpreter splits at the newline, so a client that ends lines with CR LF leaves the
    // carriage return at the end of the parameter.
    QTest::newRow("carriage return") << QByteArray("CONF:CHAN2:GAIN 10\r");
}

void tst_remote::headerForms()
{
    QFETCH(QByteArray, line);
    Interpreter in;
    QCOMPARE(in.send(line), QByteArray());
    QCOMPARE(in.nextError(), QByteArray("0,\"No error\""));
    // The array counts from 0, so index 1 is channel 2. Channel 1 still at gain 1 shows that the
    // suffix picked the channel.
    QCOMPARE(in.backend.current.channel[1].gain, 10);
    QCOMPARE(in.backend.current.channel[0].gain, 1);
}

void tst_remote::queriesOfOneLineAnswerTogether()
{
    Interpreter in;
    // The answers of one line are joined by ';' and end in one newline; the setting in front adds
    // nothing. GAIN? already reads the 20 set before it in the same line.
    QCOMPARE(in.send("conf:chan2:gain 20;gain?;:ACQ:SCAN?;*IDN?"),
             QByteArray("20;100;Halvex,Korvid 6620,0,3.1.0.7/4.3.1\n"));
    // A query of a line with a bad value is still answered; the error is queued.
    QCOMPARE(in.send("CONF:CHAN1:GAIN 3;GAIN?"), QByteArray("1\n"));
    // Gain 3 is not offered, so GAIN? above read the untouched 1.
    QVERIFY(in.nextError().startsWith("-222,\"Data out of range"));
}

void tst_remote::settingsReadBack()
{
    Interpreter in;
    // After the first header each name continues under CONF:CHAN3, and in the next line under ACQ.
    in.send("CONF:CHAN3:STAT ON;SOUR DIFF;COUP AC;OFFS -0.25;TERM 50");
    in.send("ACQ:SCAN 65534;DEC 3;CLOC EXT;SYNC EXT;TRIG MBO;STAR TRIG;COUN 5");
    QCOMPARE(in.nextError(), QByteArray("0,\"No error\""));
    QCOMPARE(in.send("CONF:CHAN3:STAT?;SOUR?;COUP?;OFFS?;TERM?"), QByteArray("1;DIFF;AC;-0.25;50\n"));
    // The rate is derived, not set: with DEC 3 it is 78125, which is 625000 / 2^3, where 625000 is
    // the rate behind the times in fetchBlocks().
    QCOMPARE(in.send("ACQ:SCAN?;DEC?;CLOC?;SYNC?;TRIG?;STAR?;COUN?;RATE?"),
             QByteArray("65534;3;EXT;EXT;MBO;TRIG;5;78125\n"));
    // The number is read back in plain digits, whichever way it was written, and a switch as 1 or
    // 0.
    QCOMPARE(in.send("CONF:CHAN4:TERM 1E6;TERM?;STAT OFF;STAT?"), QByteArray("1000000;0\n"));
    in.send("*RST");
    QCOMPARE(in.backend.resets, 1);
    // The scans return from 65534 to 100. Format, byte order and window were not changed above, so
    // for these the line only pins the defaults.
    QCOMPARE(in.send("ACQ:SCAN?;:FORM?;BORD?;:MEAS:WIND?"), QByteArray("100;ASC;SWAP;BH7\n"));
}

void tst_remote::errorQueueOverflows()
{
    Interpreter in;
    // 25 errors go into a queue of 20. The first 19 are kept, and the last place holds -350 in
    // place of the 6 that did not fit.
    for (int i = 0; i < 25; ++i)
        in.send("NOPE");
    QCOMPARE(in.send("SYST:ERR:COUN?"), QByteArray("20\n"));
    for (int i = 0; i < 19; ++i)
        QVERIFY(in.nextError().startsWith("-113,\"Undefined header"));
    QCOMPARE(in.send("SYSTEM:ERROR:NEXT?"), QByteArray("-350,\"Queue overflow\"\n"));
    QCOMPARE(in.nextError(), QByteArray("0,\"No error\""));
}

void tst_remote::statusRegisters()
{
    Interpreter in;
    // Reading the event register clears it, so the same query gives 0 in the next line.
    QCOMPARE(in.send("*ESR?"), QByteArray("128\n"));  // power on
    QCOMPARE(in.send("*ESR?;*STB?"), QByteArray("0;0\n"));
    // 60 = 4 + 8 + 16 + 32 lets the four error bits through to the event summary, and 32 lets that
    // summary raise the master summary in the status byte.
    in.send("*ESE 60;*SRE 32");
    in.send("NOPE");                 // command error
    in.send("CONF:CHAN1:GAIN 3");    // execution error
    // Error queue not empty (4), event summary (32), master summary (64).
    QCOMPARE(in.send("*STB?"), QByteArray("100\n"));
    // 48 = 32 (command error) + 16 (execution error). The second query of the same line already
    // finds the register cleared.
    QCOMPARE(in.send("*ESR?;*ESR?"), QByteArray("48;0\n"));
    // Clears the error queue and the events but not the masks, which still read 60 and 32.
    in.send("*CLS");
    QCOMPARE(in.send("SYST:ERR:COUN?;*STB?;*ESE?;*SRE?"), QByteArray("0;0;60;32\n"));
    // *OPC sets its bit when the operations pending are done: at once when idle, else at the end.
    in.send("*OPC");
    QCOMPARE(in.send("*ESR?"), QByteArray("1\n"));
    // INIT is accepted here without a leading colon although it follows a CONF header: an
    // undefined header would have set bit 32, and the next *ESR? reads 0.
    in.send("CONF:CHAN1:STAT ON;INIT;*OPC");
    // The record is still running, so the operation-complete bit is not set yet. backend.finish()
    // sets it without a further line from the client.
    QCOMPARE(in.send("*ESR?"), QByteArray("0\n"));
    in.backend.finish();
    QCOMPARE(in.send("*ESR?"), QByteArray("1\n"));
    QCOMPARE(in.send("*TST?"), QByteArray("0\n"));
}

void tst_remote::opcWaitsForTheRecord()
{
    Interpreter in;
    in.send("CONF:CHAN1:STAT ON;:ACQ:SCAN 10");
    // Lines after the wait stay unanswered until the record is there.
    QCOMPARE(in.send("INIT;*OPC?;:ACQ:STAT?\n*IDN?"), QByteArray());
    // The session stopped inside the first line, at *OPC?. The rest of that line and the whole
    // *IDN? line are held back.
    QVERIFY(in.session.waiting());
    QCOMPARE(in.backend.starts, 1);
    in.backend.finish();
    // The held line goes on where it stopped, so its answers 1 and Idle still come out as one
    // response. The second line then gives its own.
    QCOMPARE(in.take(), QByteArray("1;Idle\nHalvex,Korvid 6620,0,3.1.0.7/4.3.1\n"));
    QCOMPARE(in.nextError(), QByteArray("0,\"No error\""));
    // A wait whose acquisition ends without a record: answered, and the queue says so.
    QCOMPARE(in.send("INIT;*WAI;*OPC?"), QByteArray());
    // *WAI answers nothing, so the single 1 below is that of *OPC?. The wait has to end here too,
    // or the client would hang after an abort.
    in.backend.abort();
    QCOMPARE(in.take(), QByteArray("1\n"));
    QVERIFY(in.nextError().startsWith("-410,\"Query interrupted"));
    // Settings are not changed under a running acquisition, nor a second one started.
    in.send("INIT");
    // Both this and the second INIT are refused with -221; the scans read back as 10 at the end.
    // *TRG and ABOR, by contrast, are accepted while an acquisition runs.
    in.send("ACQ:SCAN 20");
    QVERIFY(in.nextError().startsWith("-221,\"Settings conflict"));
    in.send("INIT");
    QVERIFY(in.nextError().startsWith("-221,\"Settings conflict"));
    in.send("*TRG;ABOR");
    QCOMPARE(in.backend.triggers, 1);
    QVERIFY(!in.backend.running);
    QCOMPARE(in.send("ACQ:SCAN?"), QByteArray("10\n"));
}

void tst_remote::fetchBlocks_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("bigEndian");
    // Sends no byte order, so it covers the default, which is little-endian like SWAP.
    QTest::newRow("REAL,64 swapped (default)") << QByteArray("FORM REAL,64") << 8 << false;
    QTest::newRow("REAL,64 normal") << QByteArray("FORM REAL,64;BORD NORM") << 8 << true;
    QTest::newRow("REAL,32 swapped") << QByteArray("FORM:DATA REAL,32;BORD SWAP") << 4 << false;
    QTest::newRow("REAL,32 normal") << QByteArray("FORM REAL,32;BORD NORMAL") << 4 << true;
}

// Values channel c, scan k: c + k / 1000, per channel in ascending order.
void tst_remote::fetchBlocks()
{
    QFETCH(QByteArray, format);
    QFETCH(int, width);
    QFETCH(bool, bigEndian);
    Interpreter in;
    // Bit 0 of the pattern is channel 1, so 0b1010 holds channels 2 and 4: 2 x 1500 = 3000 values.
    in.backend.makeRecord(1500, 0b1010);
    in.send(format);
    bool ok = false;
    const QVector<double> all = decodeBlock(in.send("FETC?"), width, bigEndian, &ok);
    QVERIFY(ok);
    QCOMPARE(all.size(), 3000);
    for (int k = 0; k < 1500; ++k) {
        // The channels follow one another as whole blocks, so scan k of channel 4 is at 1500 + k.
        // With REAL,32 the expected value is rounded to float in the same way as the one sent.
        const double ch2 = 2 + k / 1000.0, ch4 = 4 + k / 1000.0;
        QCOMPARE(all[k], width == 8 ? ch2 : double(float(ch2)));
        QCOMPARE(all[1500 + k], width == 8 ? ch4 : double(float(ch4)));
    }
    const QVector<double> ch4 = decodeBlock(in.send("FETC? CH4"), width, bigEndian, &ok);
    QVERIFY(ok);
    QCOMPARE(ch4, all.mid(1500));
    QCOMPARE(decodeBlock(in.send("FETCH:DATA? CHANNEL2"), width, bigEndian, &ok), all.mid(0, 1500));
    const QVector<double> times = decodeBlock(in.send("FETC:TIME?"), width, bigEndian, &ok);
    QCOMPARE(times.size(), 1500);
    // Scan k lies at k / 625000 s, counted from 0, so the last of 1500 is at 1499 / 625000 s.
    QCOMPARE(times[1499], width == 8 ? 1499 / 625000.0 : double(float(1499 / 625000.0)));
    // A channel the record lacks.
    QCOMPARE(in.send("FETC? CH1"), QByteArray());
    QVERIFY(in.nextError().startsWith("-221,"));
    QCOMPARE(in.nextError(), QByteArray("0,\"No error\""));
}

void tst_remote::fetchAscii()
{
    Interpreter in;
    // With no record yet the query answers nothing and only queues an error, so a client that
    // waits for a line has to ask for the error instead.
    QCOMPARE(in.send("FETC?"), QByteArray());
    QVERIFY(in.nextError().startsWith("-200,\"Execution error;No record"));
    in.backend.makeRecord(4, 0b0001);
    QCOMPARE(in.send("FETC?"), QByteArray("1,1.001,1.002,1.003\n"));
    QCOMPARE(in.send("FORM ASC;:FETC? CH1"), QByteArray("1,1.001,1.002,1.003\n"));
    // One scan is 1 / 625000 s = 1.6e-06 s.
    QCOMPARE(in.send("FETC:TIME?"), QByteArray("0,1.6e-06,3.2e-06,4.8e-06\n"));
    // The header text is sent as a block even in ASCII format, because it contains newlines. Its
    // lines are 14 + 11 + 10 = 35 bytes, hence "#235"; the last newline ends the response.
    QCOMPARE(in.send("FETC:META?"), QByteArray("#235# model: 6620\n# scans: 4\n# unit: V\n\n"));
}

// A line over 64 KiB gives one error; the line after it is answered, and the session never
// holds much more than the limit while the long line streams in.
void tst_remote::longLineRefusedSessionKept()
{
    Interpreter in;
    // 256 pieces of 4096 bytes make 1 MiB without a newline, 16 times the limit.
    const QByteArray piece(4096, 'A');
    int most = 0;
    for (int i = 0; i < 256; ++i) {
        in.session.receive(piece.constData(), piece.size());
        most = qMax(most, in.session.pendingInput());
    }
    // One piece more than the limit is allowed, since a piece is handed over whole before its
    // length can be judged.
    QVERIFY(most <= scpiLineSplitter::maxLine + piece.size());
    // The newline in front ends the long line; *IDN? is then the first line after it. A single
    // -100 shows that the rest of the long line was not taken for further commands.
    QCOMPARE(in.send("\n*IDN?").left(7), QByteArray("Halvex,"));
    QVERIFY(in.nextError().startsWith("-100,\"Command error"));
    QCOMPARE(in.nextError(), QByteArray("0,\"No error\""));
    // Exactly at the limit is still a line.
    QCOMPARE(in.send("*IDN?;" + QByteArray(scpiLineSplitter::maxLine - 6, ' ')).left(7), QByteArray("Halvex,"));
}

void tst_remote::measurements()
{
    Interpreter in;
    // Channel 1: 2 sin(2 pi 16 k / 1024), coherent; channel 2: a constant 0.5 V.
    in.backend.makeRecord(1024, 0b0011);
    const double pi = 3.141592653589793;
    for (int k = 0; k < 1024; ++k) {
        // The values are stored channel after channel, so channel 2 starts at index 1024. With 16
        // whole cycles in the record the tone falls on one frequency line, and scan 16 hits the
        // peak exactly.
        in.backend.record.values[static_cast<size_t>(k)] = 2.0 * std::sin(2 * pi * 16 * k / 1024.0);
        in.backend.record.values[static_cast<size_t>(1024 + k)] = 0.5;
    }
    const double fs = in.backend.record.sampleRate;
    // An empty or unreadable answer becomes 0 here, which none of the values expected below is
    // near.
    auto value = [&](const QByteArray &q) { return in.send(q).trimmed().toDouble(); };
    // 16 cycles in 1024 scans are fs / 64. The RMS of a 2 V sine is 2 / sqrt(2) = sqrt(2), its
    // peak to peak 4.
    QVERIFY(std::abs(value("MEAS:FREQ? CH1") - 16 * fs / 1024) < 1e-6 * fs);
    QVERIFY(std::abs(value("MEAS:AMPL? CH1") - 2.0) < 1e-6);
    QVERIFY(std::abs(value("MEAS:RMS? CH1") - std::sqrt(2.0)) < 1e-12);
    QVERIFY(std::abs(value("MEAS:PTP? CH1") - 4.0) < 1e-9);
    QVERIFY(std::abs(value("MEAS:MEAN? CH2") - 0.5) < 1e-15);
    // No tone on a constant: not applicable.
    for (const char *q : {"MEAS:FREQ? CH2", "MEAS:SNR? CH2", "MEAS:THD? CH2", "MEAS:ENOB? CH2"})
        QCOMPARE(in.send(q), QByteArray("9.91E37\n"));
    // Another window has to leave the amplitude at 2 V, so the measurement must allow for the
    // window's own gain.
    in.send("MEAS:WIND HANN");
    QCOMPARE(in.send("MEAS:WIND?"), QByteArray("HANN\n"));
    QVERIFY(std::abs(value("MEAS:AMPL? CH1") - 2.0) < 1e-6);
    // Channel 3 exists but is not in this record, which conflicts with its state (-221). Channel 9
    // does not exist, so the parameter itself is out of range (-222).
    QCOMPARE(in.send("MEAS:MEAN? CH3"), QByteArray());
    QVERIFY(in.nextError().startsWith("-221,"));
    QCOMPARE(in.send("MEAS:MEAN? CH9"), QByteArray());
    QVERIFY(in.nextError().startsWith("-222,"));
}

namespace {

const double kPi = 3.141592653589793;

// A record of the stand-in whose channel blocks (in channel order) the test fills.
double *block(Interpreter &in, int k)
{
    // k counts the blocks in the record, not channel numbers: with pattern 0b0100, block 0 is
    // channel 3. k is not checked, and the pointer belongs to the present record, so get it again
    // after makeRecord().
    return in.backend.record.values.data() + static_cast<size_t>(k) * in.backend.record.time.size();
}

double valueOf(Interpreter &in, const QByteArray &query)
{
    bool ok = false;
    const double v = in.send(query).trimmed().toDouble(&ok);
    // A failed query gives NaN, for which every "less than" check is false. A plain 0 would pass
    // where 0 is expected, as for MEAS:PHAS? CH1,CH1.
    return ok ? v : std::nan("");
}

} // namespace

// Two levels with a quarter of the samples high: the moments of a Bernoulli distribution
// with p = 1/4; a constant has no spread.
void tst_remote::noiseFigures()
{
    Interpreter in;
    in.backend.makeRecord(1024, 0b0011);
    const double lo = 0.25, step = 0.002;
    for (int k = 0; k < 1024; ++k) {
        // One scan in four is high, so p = 256 / 1024 holds exactly and the formulas below need no
        // allowance for chance.
        block(in, 0)[k] = k % 4 == 1 ? lo + step : lo;
        block(in, 1)[k] = -0.125;
    }
    // fs is a voltage here, half of the 20.48 V span. The RMS is 0.002 * sqrt(0.1875) = 0.866 mV,
    // which gives log2(20.48 / 0.000866) = 14.5 bits; noise-free, with the 2 mV peak to peak, it
    // is 13.3 bits.
    const double p = 0.25, q = 0.75, rms = step * std::sqrt(p * q), fs = 10.24;
    QVERIFY(std::abs(valueOf(in, "MEAS:NOIS:RMS? CH1") - rms) < 1e-12);
    // Without a channel the query answers for channel 1, the first of the record.
    QVERIFY(std::abs(valueOf(in, "measure:noise:ptpeak?") - step) < 1e-12);
    QVERIFY(std::abs(valueOf(in, "MEAS:NOIS:ERES? CH1") - std::log2(2 * fs / rms)) < 1e-9);
    QVERIFY(std::abs(valueOf(in, "MEAS:NOIS:NFREE? CHAN1") - std::log2(2 * fs / step)) < 1e-9);
    QVERIFY(std::abs(valueOf(in, "MEAS:NOIS:SKEW? CH1") - (1 - 2 * p) / std::sqrt(p * q)) < 1e-6);
    // This is the excess kurtosis, 0 for a normal distribution: (1 - 1.125) / 0.1875 = -0.667. The
    // skewness is 0.5 / 0.433 = 1.155.
    QVERIFY(std::abs(valueOf(in, "MEAS:NOIS:KURTOSIS? CH1") - (1 - 6 * p * q) / (p * q)) < 1e-6);
    // RMS and peak to peak of a constant are true zeros. The other four would divide by that zero
    // and are answered as not applicable, without an error.
    QCOMPARE(in.send("MEAS:NOIS:RMS? CH2;PTP? CH2;ERES? CH2;NFR? CH2;SKEW? CH2;KURT? CH2"),
             QByteArray("0;0;9.91E37;9.91E37;9.91E37;9.91E37\n"));
    QCOMPARE(in.nextError(), QByteArray("0,\"No error\""));
}

// A trapezoid pulse train of period 200 scans from 0.5 V to 2.5 V: rising 0 to 100 % over 20
// scans, falling over 10, 60 scans between the 50 % points, one scan at 2.7 V on the top.
void tst_remote::timeDomainFigures()
{
    Interpreter in;
    in.backend.makeRecord(2000, 0b0111);
    const double base = 0.5, amp = 2.0;
    // m is the scan within a period. The edges pass 50 % at m = 10 and m = 70, which gives the 60
    // scans of width, and 10 % and 90 % at m = 2 and 18, then 66 and 74, which gives 16 scans of
    // rise and 8 of fall.
    auto level = [&](int m) {
        if (m < 20)
            return base + amp * m / 20.0;
        if (m == 40)
            return base + 1.1 * amp;
        if (m < 65)
            return base + amp;
        if (m < 75)
            return base + amp * (75 - m) / 10.0;
        return base;
    };
    double mean = 0;
    for (int k = 0; k < 2000; ++k) {
        // The shift by 100 starts the record on the base (m = 100) and ends it there (m = 99), so
        // all ten pulses are whole.
        block(in, 0)[k] = level((k + 100) % 200);
        block(in, 1)[k] = 2.0 * std::sin(2 * kPi * 10 * k / 2000.0);
        block(in, 2)[k] = 1.5;
        mean += block(in, 0)[k] / 2000;
    }
    // The AC RMS is the RMS about the mean, so the mean has to be complete before this second
    // pass.
    double var = 0;
    for (int k = 0; k < 2000; ++k)
        var += (block(in, 0)[k] - mean) * (block(in, 0)[k] - mean) / 2000;
    const double ts = 1.0 / in.backend.record.sampleRate;
    struct Expect { const char *query; double value; double tolerance; };
    // A tolerance of 0 asks for the exact value, which the <= in the loop allows. The overshoot is
    // in percent of the amplitude: 0.2 V of 2 V is 10. The duty cycle is 60 / 200 = 30 %.
    const Expect expected[] = {
        {"MEAS:TOP? CH1", base + amp, 1e-12},     {"MEAS:BASE? CH1", base, 1e-12},
        {"MEAS:PAMP? CH1", amp, 1e-12},           {"MEAS:OVER? CH1", 10.0, 1e-9},
        {"MEAS:MIN? CH1", base, 0},               {"MEAS:MAX? CH1", base + 1.1 * amp, 0},
        {"MEAS:ACRM? CH1", std::sqrt(var), 1e-12}, {"MEAS:PER? CH1", 200 * ts, 1e-6 * ts},
        {"MEAS:RISE? CH1", 16 * ts, 1e-6 * ts},   {"MEAS:FALL? CH1", 8 * ts, 1e-6 * ts},
        {"MEAS:PWID? CH1", 60 * ts, 1e-6 * ts},   {"MEAS:NWID? CH1", 140 * ts, 1e-6 * ts},
        {"MEAS:DCYC? CH1", 30.0, 1e-6},
        // A sine's period from its crossings; it has no top and base.
        {"MEAS:PER? CH2", 200 * ts, 1e-6 * ts},   {"MEAS:MAXIMUM? CH2", 2.0, 1e-12},
        {"MEAS:MIN? CH3", 1.5, 0},                {"MEAS:ACRMS? CH3", 0.0, 1e-15},
    };
    for (const Expect &e : expected) {
        const double v = valueOf(in, e.query);
        QVERIFY2(std::abs(v - e.value) <= e.tolerance,
                 qPrintable(QStringLiteral("%1 %2, expected %3").arg(e.query).arg(v, 0, 'g', 12).arg(e.value, 0, 'g', 12)));
    }
    // The sine has no flat levels to take as top and base, and the constant has no crossings, so
    // there is nothing to time.
    for (const char *q : {"MEAS:TOP? CH2", "MEAS:BASE? CH2", "MEAS:PAMP? CH2", "MEAS:OVER? CH2", "MEAS:PER? CH3",
                          "MEAS:RISE? CH3", "MEAS:PWID? CH3", "MEAS:DCYC? CH3"})
        QVERIFY2(in.send(q) == "9.91E37\n", q);
    QCOMPARE(in.nextError(), QByteArray("0,\"No error\""));
}

// Sines of one frequency at known phases and amplitudes, and a channel carrying its own tone
// with a leak of channel 1's at -80 dBc.
void tst_remote::channelToChannel()
{
    Interpreter in;
    in.backend.makeRecord(4096, 0b1111);
    const double a = 2.0, deg = kPi / 180;
    // cycles is the number of periods in the 4096 scans. 64 and 301 are both whole, so the two
    // tones stay apart in the spectrum.
    auto wave = [](double amplitude, double cycles, double phase, int k) {
        return amplitude * std::sin(2 * kPi * cycles * k / 4096.0 + phase);
    };
    for (int k = 0; k < 4096; ++k) {
        block(in, 0)[k] = wave(a, 64, 0, k);
        block(in, 1)[k] = wave(0.5 * a, 64, 30 * deg, k);
        block(in, 2)[k] = wave(0.75 * a, 64, -160 * deg, k);
        // The leak is 1e-4 of channel 1's 2 V, so it is -80 dB against the aggressor's amplitude,
        // not against channel 4's own 1 V tone.
        block(in, 3)[k] = wave(1.0, 301, 0, k) + wave(1e-4 * a, 64, 0, k);
    }
    const double f = 64 * in.backend.record.sampleRate / 4096;
    struct Expect { const char *query; double value; double tolerance; };
    // The figure is the first channel against the second. CH2,CH3 is 30 - (-160) = 190 degrees,
    // wrapped to -170; the delay is minus the wrapped phase / (360 f), so CH3,CH2 with 170 gives a
    // negative one.
    const Expect expected[] = {
        {"MEAS:PHAS? CH2,CH1", 30, 1e-6},  {"MEAS:PHAS? CH1,CH2", -30, 1e-6},
        {"MEAS:PHAS? CH3,CH1", -160, 1e-6}, {"MEAS:PHAS? CH1,CH1", 0, 0},
        // Wrapped into (-180, 180].
        {"MEAS:PHAS? CH2,CH3", -170, 1e-6}, {"MEAS:PHASE? CHAN3,CHAN2", 170, 1e-6},
        // A channel that leads is early: a negative delay.
        {"MEAS:DEL? CH2,CH1", -30 / (360 * f), 1e-9 / f}, {"MEAS:DELAY? CH3,CH2", -170 / (360 * f), 1e-9 / f},
        {"MEAS:GRAT? CH2,CH1", 20 * std::log10(0.5), 1e-6}, {"MEAS:GRAT? CH1,CH3", 20 * std::log10(1 / 0.75), 1e-6},
        {"MEAS:XTAL? CH4,CH1", -80, 0.01},
    };
    for (const Expect &e : expected) {
        const double v = valueOf(in, e.query);
        QVERIFY2(std::abs(v - e.value) <= e.tolerance,
                 qPrintable(QStringLiteral("%1 %2, expected %3").arg(e.query).arg(v, 0, 'g', 12).arg(e.value, 0, 'g', 12)));
    }
    // Channel 4's tone is not at the reference's frequency; no channel leaks into itself.
    for (const char *q : {"MEAS:PHAS? CH4,CH1", "MEAS:DEL? CH1,CH4", "MEAS:GRAT? CH4,CH2", "MEAS:XTAL? CH1,CH1"})
        QVERIFY2(in.send(q) == "9.91E37\n", q);
    QCOMPARE(in.nextError(), QByteArray("0,\"No error\""));
    // The new record lacks channel 3, so a missing reference has to be refused just like a missing
    // first channel.
    in.backend.makeRecord(4096, 0b0011);
    QCOMPARE(in.send("MEAS:PHAS? CH2,CH3"), QByteArray());
    QVERIFY(in.nextError().startsWith("-221,"));
}

// Two 1 V tones at bins 400 and 460 with fb - fa at -70 dBc and 2fa - fb at -80 dBc; a single
// sine is no two-tone signal.
void tst_remote::twoTone()
{
    Interpreter in;
    in.backend.makeRecord(4096, 0b0011);
    auto tone = [](double amplitude, double bin, int k) { return amplitude * std::sin(2 * kPi * bin * k / 4096.0); };
    for (int k = 0; k < 4096; ++k) {
        // fb - fa = 460 - 400 = 60 and 2fa - fb = 800 - 460 = 340. Against 1 V, 10^(-70/20) =
        // 3.16e-4 V is -70 dBc and 1e-4 V is -80 dBc.
        block(in, 0)[k] = tone(1, 400, k) + tone(1, 460, k) + tone(std::pow(10, -70 / 20.0), 60, k)
                          + tone(1e-4, 340, k);
        block(in, 1)[k] = tone(1, 400, k);
    }
    QVERIFY(std::abs(valueOf(in, "MEAS:IMD2? CH1") - -70) < 0.2);
    QVERIFY(std::abs(valueOf(in, "MEAS:IMD3?") - -80) < 0.2);
    QCOMPARE(in.send("MEAS:IMD2? CH2;IMD3? CH2"), QByteArray("9.91E37;9.91E37\n"));
}

// A new record, or another window, is measured anew.
void tst_remote::figuresFollowTheRecordAndWindow()
{
    Interpreter in;
    in.backend.makeRecord(1000, 0b0001);
    for (int k = 0; k < 1000; ++k)
        block(in, 0)[k] = k % 2 ? 0.001 : -0.001;
    QVERIFY(std::abs(valueOf(in, "MEAS:NOIS:RMS? CH1") - 0.001) < 1e-15);
    // The stand-in's next record: channel 1 a ramp k / 1000 V, whose variance is (n^2 - 1) / 12 mV^2.
    in.backend.current.channel[0].enabled = true;
    in.backend.current.scans = 500;
    in.backend.finish();
    QVERIFY(std::abs(valueOf(in, "MEAS:NOIS:RMS? CH1") - 1e-3 * std::sqrt((500.0 * 500 - 1) / 12)) < 1e-12);
    // 100.5 cycles of a sine: Hann's side lobes leak into the noise where the default's do not.
    in.backend.makeRecord(1024, 0b0001);
    // Half a cycle too many puts the tone midway between two frequency lines, where leakage is
    // strong.
    for (int k = 0; k < 1024; ++k)
        block(in, 0)[k] = std::sin(2 * kPi * 100.5 * k / 1024);
    const double bh7 = valueOf(in, "MEAS:SNR? CH1");
    in.send("MEAS:WIND HANN");
    const double hann = valueOf(in, "MEAS:SNR? CH1");
    // The wide gap between the limits, in dB, also catches a ratio kept from before the change of
    // window: both values would then be the same.
    QVERIFY2(bh7 > 100 && hann < 60, qPrintable(QStringLiteral("%1 %2").arg(bh7).arg(hann)));
}

void tst_remote::storeRecord()
{
    Interpreter in;
    QTemporaryDir dir;
    in.backend.makeRecord(50, 0b0100);
    const QString path = dir.filePath("rec.csv");
    // The path goes in double quotes here and in single quotes below; both have to be accepted.
    in.send("MMEM:STOR:REC \"" + path.toUtf8() + "\"");
    QCOMPARE(in.nextError(), QByteArray("0,\"No error\""));
    hx6620fp_recordFile::Record back;
    QString error;
    QVERIFY2(hx6620fp_recordFile::read(path, back, &error), qPrintable(error));
    // Reading the file back proves the contents, not just that a file exists. The pattern has
    // channel 3 alone, so there are 50 values and the last is 3 + 49 / 1000 = 3.049.
    QCOMPARE(back.chanPattern, 0b0100);
    QCOMPARE(back.values.size(), size_t(50));
    QCOMPARE(back.values[49], 3 + 49 / 1000.0);
    // A folder that does not exist, or is a file: refused, nothing written.
    for (const QString &bad : {dir.filePath("none/rec.csv"), path + "/rec.csv"}) {
        in.send("MMEM:STOR:REC '" + bad.toUtf8() + "'");
        QVERIFY(in.nextError().startsWith("-200,\"Execution error;Folder not writable"));
        QVERIFY(!QFile::exists(bad));
    }
    // Root may write into a folder regardless of its permissions, so the refusal can only be
    // tested as another user.
    if (geteuid() != 0) {
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        in.send("MMEM:STOR:REC '" + dir.filePath("b.csv").toUtf8() + "'");
        QVERIFY(in.nextError().startsWith("-200,"));
        // The write permission is given back so that QTemporaryDir can remove the folder and its
        // files.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void tst_remote::endpoints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("port alone: loopback") << "5025" << true << "127.0.0.1" << 5025;
    // Port 0 is valid: it leaves the choice to the system, which the server tests below rely on.
    QTest::newRow("any port") << "0" << true << "127.0.0.1" << 0;
    QTest::newRow("IPv4") << "0.0.0.0:6000" << true << "0.0.0.0" << 6000;
    QTest::newRow("IPv6 in brackets") << "[::1]:7000" << true << "::1" << 7000;
    QTest::newRow("localhost") << "localhost:5025" << true << "127.0.0.1" << 5025;
    QTest::newRow("word") << "abc" << false << "" << 0;
    QTest::newRow("port too large") << "70000" << false << "" << 0;
    QTest::newRow("bad address") << "1.2.3:5" << false << "" << 0;
    QTest::newRow("no port") << "127.0.0.1:" << false << "" << 0;
    // localhost is the only name accepted in this table; others are refused, not looked up.
    QTest::newRow("host name") << "example.org:5025" << false << "" << 0;
}

void tst_remote::endpoints()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    QFETCH(int, port);
    QHostAddress parsed;
    // Starts at a value that no row expects, so the "any port" row shows that 0 was really
    // written.
    quint16 parsedPort = 1;
    QString error;
    QCOMPARE(remoteServer::parseEndpoint(text, parsed, parsedPort, &error), ok);
    // The error text has to be set on failure and left empty on success, so a caller may go by
    // either.
    QCOMPARE(error.isEmpty(), ok);
    if (!ok)
        return;
    QCOMPARE(parsed, QHostAddress(address));
    QCOMPARE(int(parsedPort), port);
    // Only an address beyond this machine gets the warning.
    QCOMPARE(remoteServer::exposureWarning(parsed, parsedPort).contains("no authentication"), !parsed.isLoopback());
}

void tst_remote::portInUse()
{
    FakeRemoteBackend backend;
    remoteServer first(&backend), second(&backend);
    QString error;
    // Asking for port 0 avoids a clash with whatever else uses this machine; port() then tells
    // which one was given.
    QVERIFY2(first.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
    QVERIFY(first.port() != 0);
    QVERIFY(!second.listen(QHostAddress::LocalHost, first.port(), &error));
    QCOMPARE(error, QString("cannot listen on 127.0.0.1:%1: the port is in use").arg(first.port()));
}

// The first client controls; a second may ask but not change, until the first leaves.
void tst_remote::twoClients()
{
    FakeRemoteBackend backend;
    remoteServer server(&backend);
    QString error;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0, &error));
    QSignalSpy clients(&server, &remoteServer::clientsChanged);
    // On the heap, so that the first client can be made to leave in the middle of the test with
    // reset().
    auto a = std::make_unique<LineClient>();
    LineClient b;
    QVERIFY(a->connectTo(server.port()));
    // The first client has to be counted before the second connects, since the order of arrival
    // decides which one controls.
    QTRY_COMPARE(server.clientCount(), 1);
    QVERIFY(b.connectTo(server.port()));
    QTRY_COMPARE(server.clientCount(), 2);
    // The setting is refused but the query behind it in the same line still answers, with the
    // unchanged gain 1.
    QCOMPARE(b.ask("CONF:CHAN2:GAIN 10;GAIN?"), QByteArray("1"));
    QCOMPARE(b.ask("SYST:ERR?"), QByteArray("-200,\"Controlled by another client\""));
    QCOMPARE(b.ask("*IDN?").left(7), QByteArray("Halvex,"));
    // SYST:ERR? in the same line both gives ask() something to read and empties the queue for the
    // next round.
    for (const char *line : {"INIT", "ABOR", "*RST", "*TRG", "ACQ:SCAN 5", "MMEM:STOR:REC 'x.csv'"}) {
        QCOMPARE(b.ask(QByteArray(line) + ";SYST:ERR?"), QByteArray("-200,\"Controlled by another client\""));
    }
    // Its own formats and queue are its own business.
    QCOMPARE(b.ask("FORM REAL,32;*ESE 4;FORM?;SYST:ERR?"), QByteArray("REAL,32;0,\"No error\""));
    // The format is kept per client: the second one's REAL,32 does not show here, while the gain
    // goes to the shared backend.
    QCOMPARE(a->ask("CONF:CHAN2:GAIN 10;GAIN?;:FORM?"), QByteArray("10;ASC"));
    QCOMPARE(backend.resets, 0);
    a.reset();
    QTRY_COMPARE(server.clientCount(), 1);
    QCOMPARE(b.ask("CONF:CHAN2:GAIN 20;GAIN?;:SYST:ERR?"), QByteArray("20;0,\"No error\""));
    // Two arrivals and one departure.
    QCOMPARE(clients.count(), 3);
}

// The acquisition a client started goes on when it leaves, and its record is kept.
void tst_remote::clientDroppedMidRecord()
{
    FakeRemoteBackend backend;
    remoteServer server(&backend);
    QString error;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0, &error));
    {
        LineClient a;
        QVERIFY(a.connectTo(server.port()));
        QCOMPARE(a.ask("CONF:CHAN1:STAT ON;:ACQ:SCAN 20;:INIT;:ACQ:STAT?"), QByteArray("Running"));
        // Written without ask(), since no answer comes while the record runs. The client thus
        // leaves while its session waits, and flush() hands the bytes over before the socket is
        // destroyed at the end of the scope.
        a.socket.write("*OPC?\n");
        a.socket.flush();
    }
    QTRY_COMPARE(server.clientCount(), 0);
    // The departure must not abort the acquisition. The record that finish() then makes belongs to
    // the backend, so a later client can fetch it.
    QVERIFY(backend.running);
    backend.finish();
    LineClient b;
    QVERIFY(b.connectTo(server.port()));
    QCOMPARE(b.ask("FORM ASC;:FETC? CH1").left(12), QByteArray("1,1.001,1.00"));
}

void tst_remote::unreadResponsesHoldTheSession_data()
{
    // The two rows separate holding back between lines from holding back between the commands of
    // one line.
    QTest::addColumn<QByteArray>("separator");
    QTest::newRow("a line each") << QByteArray("\n");
    QTest::newRow("all in one line") << QByteArray(";");
}

// A client that sends queries and never reads: the server stops executing its lines (and the
// commands of a line) once a bounded amount of responses waits, and goes on when they are read.
void tst_remote::unreadResponsesHoldTheSession()
{
    QFETCH(QByteArray, separator);
    FakeRemoteBackend backend;
    // One FETC? response carries 65534 * 4 * 8 = 2097088 bytes of data.
    backend.makeRecord(65534, 0b1111);
    remoteServer server(&backend);
    QString error;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0, &error));
    LineClient a;
    QVERIFY(a.connectTo(server.port()));
    // With a full 64 KiB buffer the client's socket stops reading, the system's buffers fill up,
    // and the responses then pile up in the server, where queuedBytes() sees them.
    a.socket.setReadBufferSize(64 * 1024);
    QByteArray many = "FORM REAL,64\n";
    for (int i = 0; i < 40; ++i)
        many += (i ? separator : QByteArray()) + "FETC?";  // 2 MB each
    many += "\n*IDN?\n";
    a.socket.write(many);
    // The server holds at most its bound and one response more (80 MB were asked for).
    qint64 most = 0;
    // Samples the queue for about 0.3 s and keeps the peak, since a single look could miss it.
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(10);
        most = qMax(most, server.queuedBytes());
    }
    QVERIFY(most > 0);
    // The 16 bytes of slack cover the block's 9-byte header and its separator.
    QVERIFY2(most <= remoteServer::maxUnsent + 65534 * 4 * 8 + 16, qPrintable(QString::number(most)));
    // At most the bound plus one response is queued on the server's side.
    a.socket.setReadBufferSize(0);
    QByteArray got;
    // A buffer size of 0 lifts the limit, so reading now drains the server and it goes on. The
    // *IDN? answer comes last and marks the end; the loop gives up after about 15 s.
    for (int i = 0; i < 3000 && !got.endsWith("4.3.1\n"); ++i) {
        QTest::qWait(5);
        got += a.socket.readAll();
    }
    const QByteArray idn = "Halvex,Korvid 6620,0,3.1.0.7/4.3.1\n";
    QVERIFY(got.endsWith(idn));
    // Each response is "#7", 7 digits of length, the data and one byte after it. That byte is ';'
    // or a newline depending on the row, so the total is the same and shows that no response was
    // lost or repeated.
    QCOMPARE(got.size(), 40 * (2 + 7 + 65534 * 4 * 8 + 1) + idn.size());
    QCOMPARE(got.at(2 + 7 + 65534 * 4 * 8), separator == ";" ? ';' : '\n');
}

QTEST_MAIN(tst_remote)
#include "tst_remote.moc"
