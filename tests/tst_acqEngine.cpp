// The acquisition engine driven directly, against the simulated card: the calls it makes and
// their order, every failing call, its states, runs of records, the read's bounds, the demo
// record, one channel's front end and the figures of a running acquisition.
#include <QtTest>

#include <cmath>
#include <memory>

#include "SimSystem.h"
#include "hx6620_acqEngine.h"
#include "hx6620_acqSettings.h"
#include "hx6620_types.h"

using Engine = hx6620_acqEngine;
Q_DECLARE_METATYPE(Engine::State)

namespace {

const double kPi = 3.141592653589793;
const char *const kError = "0xBFFF0015";
const char *const kWarning = "0x3FFF0085";

// The start sequence as the card sees it, and as the engine spells each call.
const char *const kStartFunctions[] = {"hx6620_stopDAQ",     "hx6620_setNScans",      "hx6620_setChanPattern",
                                       "hx6620_setITRI",     "hx6620_setSynchSrc",    "hx6620_setClockSrc",
                                       "hx6620_setDAQmode",  "hx6620_setDecimFactor", "hx6620_startDAQ"};
const char *const kStartTexts[] = {"hx6620_stopDAQ(d_vi)",
                                   "hx6620_setNScans(d_vi, scans)",
                                   "hx6620_setChanPattern(d_vi, chanPattern)",
                                   "hx6620_setITRI(d_vi, trgSrc)",
                                   "hx6620_setSynchSrc(d_vi, daqPanel->Synch->currentIndex())",
                                   "hx6620_setClockSrc(d_vi, daqPanel->Clock->currentIndex())",
                                   "hx6620_setDAQmode(d_vi, daqPanel->Start->currentIndex(), 0, 0)",
                                   "hx6620_setDecimFactor(d_vi, daqPanel->Decim->value())",
                                   "hx6620_startDAQ(d_vi)"};
const char *const kPollText = "hx6620_checkAcquisition(d_vi, &state, &err, &scans)";
const char *const kReadText = "hx6620_readAcquisition(d_vi, hx6620_FLUSH_EMPTY, -1, 0,NULL, &scans, daqBuf)";

hx6620_acqSettings settingsFor(int pattern, int scans)
{
    hx6620_acqSettings s;
    for (int i = 0; i < 4; ++i)
        s.channel[i].enabled = pattern & (1 << i);
    s.scans = scans;
    return s;
}

// The functions of the calls since the last reset, without their arguments.
QStringList calledFunctions()
{
    QStringList names;
    for (const QString &entry : SimSystem::callLog())
        names << entry.left(entry.indexOf('('));
    return names;
}

QStringList callTexts(const Engine &engine)
{
    QStringList texts;
    for (const hx6620_acqCall &c : engine.lastCalls())
        texts << c.text;
    return texts;
}

// Every failing call the engine reported, as "text status".
struct FailureLog {
    QStringList entries;
    explicit FailureLog(Engine &engine)
    {
        QObject::connect(&engine, &Engine::callFailed,
                         [this](const QString &text, int status) { entries << QStringLiteral("%1 %2").arg(text).arg(status); });
    }
};

// The states an engine went through.
struct StateLog {
    QVector<Engine::State> states;
    explicit StateLog(Engine &engine)
    {
        QObject::connect(&engine, &Engine::stateChanged, [this](Engine::State s) { states << s; });
    }
};

bool waitStopped(Engine &engine, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (engine.state() != Engine::Stopped && t.elapsed() < ms)
        QTest::qWait(5);
    return engine.state() == Engine::Stopped;
}

} // namespace

class tst_acqEngine : public QObject
{
    Q_OBJECT

    // An engine with its own session on the one simulated card of a freshly loaded system.
    std::unique_ptr<Engine> openOn(const QByteArray &cardFields = QByteArray(), double timeScale = 0.001,
                                   const QByteArray &systemFields = QByteArray())
    {
        if (!SimSystem::load(SimSystem::oneCard(cardFields, timeScale, systemFields)))
            return nullptr;
        auto engine = std::make_unique<Engine>();
        if (!engine->open(QString::fromLatin1(SimSystem::oneCardResource), 1).isEmpty())
            return nullptr;
        engine->readCard();
        SimSystem::resetCounts();
        return engine;
    }

    std::unique_ptr<Engine> demoEngine()
    {
        auto engine = std::make_unique<Engine>();
        engine->setSession(0, true);
        engine->readCard();
        return engine;
    }

private slots:
    void initTestCase() { qRegisterMetaType<Engine::State>(); }

    // The settings reach the card in their fixed order, each call reported with its text; the
    // sampling rate follows the base frequency and the decimation.
    void sendsSettingsInOrder_data()
    {
        QTest::addColumn<int>("trigger");
        QTest::addColumn<int>("trgSrc");
        QTest::addColumn<int>("decim");
        QTest::addColumn<double>("baseFreq");
        QTest::addColumn<double>("rate");
        QTest::newRow("None, 625 kHz / 8") << 0 << 0 << 3 << 625000.0 << 78125.0;
        QTest::newRow("External High") << 1 << 2 << 0 << 1000000.0 << 1000000.0;
        QTest::newRow("External Low, / 16") << 2 << 3 << 4 << 1000000.0 << 62500.0;
        QTest::newRow("Motherboard, / 1024") << 3 << 4 << 10 << 1000000.0 << 976.5625;
    }
    void sendsSettingsInOrder()
    {
        QFETCH(int, trigger);
        QFETCH(int, trgSrc);
        QFETCH(int, decim);
        QFETCH(double, baseFreq);
        QFETCH(double, rate);
        auto engine = openOn("\"baseFreq\": " + QByteArray::number(baseFreq, 'g', 17) +
                                 ", \"externalTriggerMs\": null, \"externalSynchMs\": null",
                             1.0);
        QVERIFY(engine);
        engine->setAutoPoll(false);
        hx6620_acqSettings s = settingsFor(0xA, 100);
        s.trigger = trigger;
        s.start = 1;
        s.synch = 1;
        s.clock = 0;
        s.decimation = decim;
        QCOMPARE(engine->start(s), QString());
        const QStringList expected = {
            "hx6620_stopDAQ()",         "hx6620_setNScans(100)", "hx6620_setChanPattern(10)",
            QString("hx6620_setITRI(%1)").arg(trgSrc), "hx6620_setSynchSrc(1)", "hx6620_setClockSrc(0)",
            "hx6620_setDAQmode(1, 0, 0)", QString("hx6620_setDecimFactor(%1)").arg(decim), "hx6620_startDAQ()"};
        QCOMPARE(SimSystem::callLog(), expected);
        QStringList texts;
        for (const char *t : kStartTexts)
            texts << t;
        QCOMPARE(callTexts(*engine), texts);
        QVERIFY(!engine->lastCalls().first().checked);
        QCOMPARE(engine->sampleRate(), rate);
        QCOMPARE(engine->state(), Engine::Started);
        QVERIFY(engine->isRunning());

        SimSystem::resetCounts();
        QCOMPARE(engine->pulseTrigger(), ViStatus(0));
        QCOMPARE(SimSystem::callLog(), QStringList{"hx6620_pulseITRI(2)"});
        // Stopped by the caller: the card is stopped, nothing is read.
        SimSystem::resetCounts();
        engine->stop();
        QCOMPARE(SimSystem::callLog(), QStringList{"hx6620_stopDAQ()"});
        QCOMPARE(engine->state(), Engine::Stopped);
        QCOMPARE(engine->endReason(), Engine::StoppedByCaller);
    }

    // Stop and reset outside an acquisition: one call each, the reset's failure reported with its
    // text; neither while an acquisition runs, nor in demo mode.
    void stopAndResetCard()
    {
        auto engine = openOn();
        QVERIFY(engine);
        FailureLog failures(*engine);
        SimSystem::resetCounts();
        engine->stopCard();
        QCOMPARE(SimSystem::callLog(), QStringList{"hx6620_stopDAQ()"});
        SimSystem::resetCounts();
        QCOMPARE(engine->resetCard(), ViStatus(0));
        QCOMPARE(SimSystem::callCount("hx6620_reset"), 1);
        QCOMPARE(SimSystem::totalDriverCalls(), 1);
        QVERIFY(failures.entries.isEmpty());

        QVERIFY(SimSystem::addFault("hx6620_reset", SimSystem::status(kError), 1));
        QVERIFY(engine->resetCard() < 0);
        QCOMPARE(failures.entries.size(), 1);
        QVERIFY(failures.entries.first().startsWith("hx6620_reset(d_vi)"));

        QCOMPARE(engine->start(settingsFor(0x1, 100)), QString());
        SimSystem::resetCounts();
        engine->stopCard();
        QCOMPARE(engine->resetCard(), ViStatus(0));
        QCOMPARE(SimSystem::totalDriverCalls(), 0);
        engine->stop();

        hx6620_acqEngine demo;
        demo.setSession(0, true);
        SimSystem::resetCounts();
        demo.stopCard();
        QCOMPARE(demo.resetCard(), ViStatus(0));
        QCOMPARE(SimSystem::totalDriverCalls(), 0);
    }

    // Every checked call of the start, failing with an error or a warning: it is reported with
    // its text and status before the next call. A single acquisition goes on with the remaining
    // calls; a run ends at the call and makes no further one.
    void failingStartCall_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("run");
        for (int i = 1; i < 9; ++i) {
            for (const char *status : {kError, kWarning}) {
                for (bool run : {false, true}) {
                    const QByteArray name = QByteArray(kStartFunctions[i]) + (status == kError ? " error" : " warning") +
                                            (run ? ", run" : ", single");
                    QTest::newRow(name.constData()) << i << QByteArray(status) << run;
                }
            }
        }
    }
    void failingStartCall()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, status);
        QFETCH(bool, run);
        auto engine = openOn("\"externalTriggerMs\": null", 1.0);
        QVERIFY(engine);
        engine->setAutoPoll(false);
        const int code = SimSystem::status(status.constData());
        QVERIFY(SimSystem::addFault(kStartFunctions[index], code));
        FailureLog failures(*engine);
        hx6620_acqSettings s = settingsFor(0x1, 100);
        s.start = 1;
        const QString refused = engine->start(s, run ? 0 : 1);

        QCOMPARE(failures.entries, QStringList{QStringLiteral("%1 %2").arg(kStartTexts[index]).arg(code)});
        QStringList made;
        const int last = run ? index : 8;
        for (int i = 0; i <= last; ++i)
            made << kStartFunctions[i];
        QCOMPARE(calledFunctions(), made);
        if (run) {
            QCOMPARE(refused, QStringLiteral("%1 failed (status 0x%2)").arg(kStartTexts[index], QString(status).mid(2).toLower()));
            QCOMPARE(engine->state(), Engine::Stopped);
            QCOMPARE(engine->endReason(), Engine::Failed);
            QVERIFY(!engine->isRunning());
        } else {
            QCOMPARE(refused, QString());
            QCOMPARE(engine->state(), Engine::Started);
            engine->stop();
        }
    }

    // Failures after the start: of the poll, and of the read, in a single acquisition and in a
    // run. Columns: the fault, then the reports, the records delivered and how it ended.
    void failingLaterCall_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<int>("call");
        QTest::addColumn<bool>("run");
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("readFailed");
        const int err = SimSystem::status(kError), warn = SimSystem::status(kWarning);
        auto entry = [](const char *text, int status) { return QStringLiteral("%1 %2").arg(text).arg(status); };
        // A single acquisition ends at a poll error (the card stopped with a checked call) and
        // goes on after a poll warning; a failed read still ends it, with no complete record.
        QTest::newRow("poll error, single") << QByteArray("hx6620_checkAcquisition") << QByteArray(kError) << 1
                                            << false << QStringList{entry(kPollText, err)} << 0 << int(Engine::Failed)
                                            << false;
        QTest::newRow("poll warning, single") << QByteArray("hx6620_checkAcquisition") << QByteArray(kWarning) << 1
                                              << false << QStringList{entry(kPollText, warn)} << 1
                                              << int(Engine::Completed) << false;
        QTest::newRow("read error, single") << QByteArray("hx6620_readAcquisition") << QByteArray(kError) << 1
                                            << false << QStringList{entry(kReadText, err)} << 1
                                            << int(Engine::Completed) << true;
        // A run ends at its first failing call; a warning of a read comes after its record.
        QTest::newRow("poll error, run") << QByteArray("hx6620_checkAcquisition") << QByteArray(kError) << 3 << true
                                         << QStringList{entry(kPollText, err)} << 2 << int(Engine::Failed) << false;
        QTest::newRow("poll warning, run") << QByteArray("hx6620_checkAcquisition") << QByteArray(kWarning) << 1
                                           << true << QStringList{entry(kPollText, warn)} << 0 << int(Engine::Failed)
                                           << false;
        QTest::newRow("read error, run") << QByteArray("hx6620_readAcquisition") << QByteArray(kError) << 2 << true
                                         << QStringList{entry(kReadText, err)} << 1 << int(Engine::Failed) << false;
        QTest::newRow("read warning, run") << QByteArray("hx6620_readAcquisition") << QByteArray(kWarning) << 2
                                           << true << QStringList{entry(kReadText, warn)} << 2 << int(Engine::Failed)
                                           << false;
        QTest::newRow("next start, run") << QByteArray("hx6620_startDAQ") << QByteArray(kError) << 2 << true
                                         << QStringList{entry(kStartTexts[8], err)} << 1 << int(Engine::Failed)
                                         << false;
    }
    void failingLaterCall()
    {
        QFETCH(QByteArray, function);
        QFETCH(QByteArray, status);
        QFETCH(int, call);
        QFETCH(bool, run);
        QFETCH(QStringList, reported);
        QFETCH(int, records);
        QFETCH(int, reason);
        QFETCH(bool, readFailed);
        auto engine = openOn();
        QVERIFY(engine);
        QVERIFY(SimSystem::addFault(function.constData(), SimSystem::status(status.constData()), call));
        FailureLog failures(*engine);
        int delivered = 0;
        std::vector<double> lastGood;
        connect(engine.get(), &Engine::recordReady, this, [&](int) {
            ++delivered;
            if (!engine->readFailed())
                lastGood.assign(engine->values().begin(), engine->values().begin() + 100);
        });
        QCOMPARE(engine->start(settingsFor(0x1, 100), run ? 0 : 1), QString());
        QVERIFY(waitStopped(*engine));
        QCOMPARE(failures.entries, reported);
        QCOMPARE(delivered, records);
        QCOMPARE(int(engine->endReason()), reason);
        QCOMPARE(engine->readFailed(), readFailed);
        if (function == "hx6620_checkAcquisition" && status == kError) {
            QCOMPARE(engine->cardState(), -1);
            QCOMPARE(SimSystem::callLog().last(), QString("hx6620_stopDAQ()"));
        }
        hx6620fp_recordFile::Record record;
        QCOMPARE(engine->record(record), records > 0 && !readFailed);
        // A run's failed read leaves its last record as it was.
        if (run && records > 0)
            QVERIFY(std::equal(lastGood.begin(), lastGood.end(), engine->values().begin()));
    }

    // The states of one acquisition that waits for the external synchronisation and then for the
    // software trigger: each change is a legal one, and they come in the card's order.
    void stateSequence()
    {
        auto engine = openOn("\"externalSynchMs\": 300, \"externalTriggerMs\": null", 1.0);
        QVERIFY(engine);
        StateLog log(*engine);
        hx6620_acqSettings s = settingsFor(0x3, 100);
        s.synch = 1;
        s.start = 1;
        QCOMPARE(engine->start(s), QString());
        QTRY_COMPARE(engine->state(), Engine::Ready);
        QVERIFY(log.states.contains(Engine::Armed));
        QCOMPARE(engine->runningSeconds(), 0.0);
        QCOMPARE(engine->pulseTrigger(), ViStatus(0));
        QVERIFY(waitStopped(*engine));
        QCOMPARE(engine->endReason(), Engine::Completed);
        QCOMPARE(engine->cardState(), int(hx6620_STOPPED));

        Engine::State from = Engine::Idle;
        for (Engine::State to : log.states) {
            QVERIFY2(Engine::legalTransition(from, to), qPrintable(QString("%1 -> %2").arg(from).arg(to)));
            from = to;
        }
        const QVector<Engine::State> order = {Engine::Started, Engine::Armed, Engine::Ready, Engine::Reading,
                                              Engine::Stopped};
        int at = 0;
        for (Engine::State st : log.states)
            if (at < order.size() && st == order[at])
                ++at;
        QCOMPARE(at, order.size());
    }

    // What is refused or ignored, with no driver call: a second start, a start with bad settings
    // or no channel, a poll or stop with nothing running.
    void refusedRequests()
    {
        auto engine = openOn("\"externalTriggerMs\": null", 1.0);
        QVERIFY(engine);
        engine->poll();
        engine->stop();
        engine->abort(true);
        QCOMPARE(SimSystem::totalDriverCalls(), 0);
        QCOMPARE(engine->state(), Engine::Idle);

        QCOMPARE(engine->start(settingsFor(0x0, 100)), QString("No channel was enabled, cannot start Acquisition"));
        hx6620_acqSettings bad = settingsFor(0x1, 100);
        bad.decimation = 11;
        QVERIFY(engine->start(bad).startsWith("decimation 11"));
        QVERIFY(!engine->start(settingsFor(0x1, 100), -1).isEmpty());
        QCOMPARE(SimSystem::totalDriverCalls(), 0);

        hx6620_acqSettings s = settingsFor(0x1, 100);
        s.start = 1;
        QCOMPARE(engine->start(s), QString());
        SimSystem::resetCounts();
        QVERIFY(!engine->start(s).isEmpty());
        QCOMPARE(SimSystem::callCount("hx6620_startDAQ"), 0);
        engine->stop();
    }

    void legalTransitions_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("legal");
        QTest::newRow("idle: start") << int(Engine::Idle) << int(Engine::Started) << true;
        QTest::newRow("idle: failed run start") << int(Engine::Idle) << int(Engine::Stopped) << true;
        QTest::newRow("idle: no read") << int(Engine::Idle) << int(Engine::Reading) << false;
        QTest::newRow("idle: no card state") << int(Engine::Idle) << int(Engine::Running) << false;
        QTest::newRow("ready -> running") << int(Engine::Ready) << int(Engine::Running) << true;
        QTest::newRow("running -> unknown") << int(Engine::Running) << int(Engine::CardUnknown) << true;
        QTest::newRow("unknown -> reading") << int(Engine::CardUnknown) << int(Engine::Reading) << true;
        QTest::newRow("reading: run's next") << int(Engine::Reading) << int(Engine::Started) << true;
        QTest::newRow("reading: no poll") << int(Engine::Reading) << int(Engine::Running) << false;
        QTest::newRow("stopped: no card state") << int(Engine::Stopped) << int(Engine::Ready) << false;
        QTest::newRow("stopped: no read") << int(Engine::Stopped) << int(Engine::Reading) << false;
        QTest::newRow("stopped: new session") << int(Engine::Stopped) << int(Engine::Idle) << true;
        QTest::newRow("running: no idle") << int(Engine::Running) << int(Engine::Idle) << false;
        QTest::newRow("no change") << int(Engine::Running) << int(Engine::Running) << false;
    }
    void legalTransitions()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, legal);
        QCOMPARE(Engine::legalTransition(Engine::State(from), Engine::State(to)), legal);
    }

    // A run of a given number of records ends by itself; each record is delivered with its
    // number and holds what the card delivered. A caller that takes the buffer keeps it: the
    // engine reads the next record elsewhere.
    void runOfRecords()
    {
        auto engine = openOn("\"freshNoise\": true, \"noise\": 0.01");
        QVERIFY(engine);
        QVector<int> counts;
        std::vector<double> taken;
        std::vector<double> firstRecord;
        connect(engine.get(), &Engine::recordReady, this, [&](int count) {
            counts << count;
            QCOMPARE(engine->recordScans(), 100);
            const QVector<double> delivered = SimSystem::lastRead(2);
            QVERIFY(std::equal(delivered.begin(), delivered.end(), engine->values().begin()));
            if (count == 1) {
                engine->swapValues(taken);
                firstRecord.assign(taken.begin(), taken.begin() + 100);
            }
        });
        QCOMPARE(engine->start(settingsFor(0x2, 100), 3), QString());
        QVERIFY(waitStopped(*engine));
        QCOMPARE(counts, QVector<int>({1, 2, 3}));
        QCOMPARE(engine->recordCount(), 3);
        QCOMPARE(engine->endReason(), Engine::Completed);
        QCOMPARE(SimSystem::callCount("hx6620_startDAQ"), 3);
        QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), 3);
        QVERIFY(std::equal(firstRecord.begin(), firstRecord.end(), taken.begin()));
        QVERIFY(!std::equal(firstRecord.begin(), firstRecord.end(), engine->values().begin()));
    }

    // A run until stop: stopped after its second record, the card is stopped, nothing more is
    // read and the second record stays.
    void runUntilStop()
    {
        auto engine = openOn();
        QVERIFY(engine);
        std::vector<double> second;
        connect(engine.get(), &Engine::recordReady, this, [&](int count) {
            if (count == 2) {
                second.assign(engine->values().begin(), engine->values().begin() + 200);
                engine->stop();
            }
        });
        QCOMPARE(engine->start(settingsFor(0x5, 100), 0), QString());
        QVERIFY(waitStopped(*engine));
        QCOMPARE(engine->recordCount(), 2);
        QCOMPARE(engine->endReason(), Engine::StoppedByCaller);
        QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), 2);
        QCOMPARE(SimSystem::callLog().last(), QString("hx6620_stopDAQ()"));
        QVERIFY(std::equal(second.begin(), second.end(), engine->values().begin()));
        // Stopped from within the record's signal: the run started no further acquisition.
        QCOMPARE(SimSystem::callCount("hx6620_startDAQ"), 2);
    }

    // The read has no length argument: the buffer holds the largest record a card delivers,
    // and the scans used are what the read reports, within 0 .. 65536.
    void readIsBounded_data()
    {
        QTest::addColumn<QByteArray>("misbehave");
        QTest::addColumn<int>("scans");
        QTest::newRow("as asked") << QByteArray("{}") << 100;
        QTest::newRow("70000 reported") << QByteArray(R"({"readScans": 70000})") << 65536;
        QTest::newRow("2^31-1 reported") << QByteArray(R"({"readScans": 2147483647})") << 65536;
        QTest::newRow("-1 reported") << QByteArray(R"({"readScans": -1})") << 0;
        QTest::newRow("-2^31 reported") << QByteArray(R"({"readScans": -2147483648})") << 0;
    }
    void readIsBounded()
    {
        QFETCH(QByteArray, misbehave);
        QFETCH(int, scans);
        for (int records : {1, 2}) {
            auto engine = openOn("\"misbehave\": " + misbehave);
            QVERIFY(engine);
            QCOMPARE(engine->start(settingsFor(0xF, 100), records), QString());
            QVERIFY(waitStopped(*engine));
            QCOMPARE(engine->recordScans(), scans);
            QVERIFY(engine->values().size() >= size_t(4 * 65536));
            hx6620fp_recordFile::Record record;
            QCOMPARE(engine->record(record), scans > 0);
        }
    }

    // The demo's record: the closed-form sines at 1 MHz whatever the decimation, its description
    // naming only what the demo applied; runs of demo records too, each one poll long.
    void demoRecord_data()
    {
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("scans");
        QTest::addColumn<int>("records");
        QTest::newRow("ch3, 1000 scans") << 0x4 << 1000 << 1;
        QTest::newRow("all, 64 scans, run of 3") << 0xF << 64 << 3;
    }
    void demoRecord()
    {
        QFETCH(int, pattern);
        QFETCH(int, scans);
        QFETCH(int, records);
        auto engine = demoEngine();
        Engine::Identity id;
        id.model = "6620";
        id.variant = "6620-AA";
        id.resource = id.card = id.firmware = id.driver = "demo";
        engine->setIdentity(id);
        hx6620_acqSettings s = settingsFor(pattern, scans);
        s.decimation = 10;
        s.channel[0].offset = 0.25;
        QSignalSpy ready(engine.get(), &Engine::recordReady);
        QCOMPARE(engine->start(s, records), QString());
        QVERIFY(waitStopped(*engine, 5000));
        QCOMPARE(ready.count(), records);
        QCOMPARE(engine->sampleRate(), 1e6);

        hx6620fp_recordFile::Record r;
        QVERIFY(engine->record(r));
        QCOMPARE(r.scans(), scans);
        QCOMPARE(r.chanPattern, pattern);
        int k = 0;
        for (int c = 0; c < 4; ++c) {
            if (!(pattern & (1 << c)))
                continue;
            for (int j = 0; j < scans; ++j) {
                QCOMPARE(r.time[j], j * 1e-6);
                const double expected = (c + 1) * 0.5 * std::sin(2 * kPi * j * (c + 1) / scans);
                QVERIFY(std::fabs(r.values[k * scans + j] - expected) < 1e-12);
            }
            ++k;
        }
        QStringList keys;
        for (const auto &kv : engine->recordMeta())
            keys << kv.first;
        QCOMPARE(keys, QStringList({"model", "variant", "resource", "card", "firmware", "driver", "date",
                                    "sampling_rate_Hz"}));
        QCOMPARE(r.metaValue("sampling_rate_Hz"), QString("1000000"));
        QCOMPARE(r.metaValue("firmware"), QString("demo"));
    }

    // A real record's description: the identity, then the settings as record files spell them,
    // with the date and the rate of the data filled in.
    void realRecordDescription()
    {
        auto engine = openOn("\"baseFreq\": 625000");
        QVERIFY(engine);
        hx6620_acqSettings s = settingsFor(0x2, 100);
        s.decimation = 3;
        s.channel[1].offset = 0.25;
        s.channel[1].gain = 10;
        QCOMPARE(engine->start(s), QString());
        QVERIFY(waitStopped(*engine));
        hx6620fp_recordFile::Record r;
        QVERIFY(engine->record(r));
        QCOMPARE(r.metaValue("sampling_rate_Hz"), QString("78125"));
        QCOMPARE(r.metaValue("decimation"), QString("3"));
        QCOMPARE(r.metaValue("ch2_offset_V"), QString("0.25"));
        QCOMPARE(r.metaValue("ch2_gain"), QString("10"));
        QVERIFY(r.metaValue("ch1_gain").isNull());
        QVERIFY(QDateTime::fromString(r.metaValue("date"), Qt::ISODate).isValid());
        QCOMPARE(r.time[99], 99 / 78125.0);
    }

    // One channel's front end written and read back with the channel tab's calls; a gain the
    // card does not offer is refused before any call.
    void channelFrontEnd()
    {
        auto engine = openOn("\"gains\": [1, 2, 5, 10]");
        QVERIFY(engine);
        hx6620_acqSettings::Channel c;
        c.source = 0;
        c.coupling = 1;
        c.gain = 10;
        c.offset = 0.25;
        c.termination = 0;
        hx6620_acqSettings::Channel back;
        QCOMPARE(engine->writeChannel(2, c, &back), QString());
        QCOMPARE(SimSystem::callLog(), QStringList({"hx6620_setChanConfig(2, 0, 1, 10, 0.25, 0)",
                                                    "hx6620_getChanConfig(2)"}));
        SimSystem::Channel held;
        QVERIFY(SimSystem::chanConfig(SimSystem::oneCardResource, 1, 2, held));
        QCOMPARE(held.source, 0);
        QCOMPARE(held.coupling, 1);
        QCOMPARE(held.gain, 10);
        QCOMPARE(held.offset, 0.25);
        QCOMPARE(held.termination, 0);
        QCOMPARE(back, c);
        hx6620_acqSettings::Channel read;
        QCOMPARE(engine->readChannel(2, read), QString());
        QCOMPARE(read, c);

        SimSystem::resetCounts();
        c.gain = 20;
        QCOMPARE(engine->writeChannel(2, c, &back), QString("gain 20 is not offered by the card"));
        QVERIFY(!engine->writeChannel(5, c, &back).isEmpty());
        QCOMPARE(SimSystem::totalDriverCalls(), 0);

        QVERIFY(SimSystem::addFault("hx6620_setChanConfig", SimSystem::status(kError)));
        c.gain = 5;
        QVERIFY(engine->writeChannel(1, c, &back).startsWith("hx6620_setChanConfig(d_vi, this->chan,"));
    }

    // What a long acquisition shows of its progress: the time the record takes, and the time the
    // card has been acquiring (not while it waits for the trigger).
    void progressFigures()
    {
        auto engine = openOn("\"baseFreq\": 625000, \"externalTriggerMs\": null", 1.0);
        QVERIFY(engine);
        hx6620_acqSettings s = settingsFor(0x1, 65534);
        s.decimation = 10;
        s.start = 1;
        QCOMPARE(engine->start(s), QString());
        // 65534 scans at 625000 / 1024 Hz.
        QVERIFY(std::fabs(engine->expectedSeconds() - 107.3709056) < 1e-6);
        QTRY_COMPARE(engine->state(), Engine::Ready);
        QTest::qWait(100);
        QCOMPARE(engine->runningSeconds(), 0.0);
        engine->pulseTrigger();
        QTRY_COMPARE(engine->state(), Engine::Running);
        QTRY_VERIFY(engine->runningSeconds() > 0.05);
        QVERIFY(engine->runningSeconds() < 60.0);
        engine->stop();
    }
};

QTEST_GUILESS_MAIN(tst_acqEngine)
#include "tst_acqEngine.moc"
