// "Save each record": every record of a repeated run written to a file of its own, in the
// background; a write failure ends the run and leaves the earlier files whole.
#include <QtTest>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThreadPool>
#include <memory>

#include <qwt_plot_curve.h>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "TestPanel.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_recordFile.h"
#include "hx6620fp_recordWriter.h"

namespace {

using TestPanel::enableChannels;

// The record shown, as (time, value) columns per shown channel.
struct Shown {
    hx6620fp_recordFile::Samples time;
    hx6620fp_recordFile::Samples values;
};

Shown shownRecord(const hx6620fp_App &app)
{
    Shown s;
    bool first = true;
    for (QwtPlotCurve *c : app.curves) {
        const size_t n = c->dataSize();
        if (!n)
            continue;
        for (size_t j = 0; j < n; ++j) {
            if (first)
                s.time.push_back(c->sample(static_cast<int>(j)).x());
            s.values.push_back(c->sample(static_cast<int>(j)).y());
        }
        first = false;
    }
    return s;
}

QStringList csvFiles(const QString &folder)
{
    return QDir(folder).entryList({"*.csv"}, QDir::Files, QDir::Name);
}

// Holds the writer's thread before each file until opened; opens for good when it goes out of
// scope (declare it after the panel, so that the writer is not waited for while held).
struct WriteGate {
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>(0);
    explicit WriteGate(hx6620fp_recordWriter &writer)
    {
        writer.beforeWrite = [g = gate](const QString &) { g->acquire(); };
    }
    ~WriteGate() { open(); }
    void open() { gate->release(1 << 20); }
};

// Every file in folder is a whole record of `scans` scans, numbered 1, 2, ... in the run.
void checkRunFiles(const QString &folder, int count, int scans)
{
    const QStringList files = csvFiles(folder);
    QCOMPARE(files.size(), count);
    for (int k = 0; k < files.size(); ++k) {
        QVERIFY2(files[k].endsWith(QStringLiteral("_%1.csv").arg(k + 1, 6, 10, QLatin1Char('0'))),
                 qPrintable(files[k]));
        hx6620fp_recordFile::Record rec;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(QDir(folder).filePath(files[k]), rec, &error), qPrintable(error));
        QCOMPARE(rec.scans(), scans);
    }
}

// A small record of one channel.
hx6620fp_recordFile::Record smallRecord()
{
    hx6620fp_recordFile::Record r;
    r.chanPattern = 0x1;
    r.time = {0.0, 1e-6, 2e-6};
    r.values = {0.5, -0.5, 0.25};
    return r;
}

const char *const exitChildVariable = "SFP_TST_SAVEEACH_EXIT_CHILD";
const int kExitRecords = 5;

// The child of exitWritesQueue: a panel with records queued for a folder whose writes are slow
// ("slow") or never end ("hang"), then Yes in an error box. Only the end of the process may
// follow; 3 if showError returns.
int exitChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    hx6620_fc fc;
    hx6500fp_setModelText(fc.modelText());
    auto panel = TestPanel::realOn(fc, SimSystem::oneCard("\"baseFreq\": 1000000", 0.001));
    if (!panel)
        return 4;
    const bool hang = qgetenv(exitChildVariable) == "hang";
    static QSemaphore never;
    hx6620fp_recordWriter &writer = *panel->recordWriter;
    writer.boundMs = hang ? 500 : 20000;
    // A slow disk: each write waits a while; a hanging one: for ever.
    writer.beforeWrite = [hang](const QString &) { never.tryAcquire(1, hang ? -1 : 100); };
    const QString folder = qEnvironmentVariable("SFP_TST_SAVEEACH_FOLDER");
    const QDateTime t(QDate(2026, 12, 19), QTime(1, 2, 3));
    for (int k = 1; k <= kExitRecords; ++k)
        writer.write(writer.nextPath(folder, "6620", t, k), smallRecord());
    ModalAnswerer answerer;
    answerer.answer(QMessageBox::Yes);
    showError(QStringLiteral("the card went away"));
    return 3;
}

} // namespace

class tst_saveEachRecord : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    hx6620_fc fc;

    std::unique_ptr<hx6620fp_App> makeReal()
    {
        return TestPanel::realOn(fc, SimSystem::oneCard("\"baseFreq\": 1000000", 0.001));
    }

    // Repeat and "Save each record" on, writing to folder.
    static void saveTo(hx6620fp_App &app, const QString &folder)
    {
        app.chooseFolder = [folder](const QString &, const QString &) { return folder; };
        app.repeatBox->setChecked(true);
        app.saveEachBox->click();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid());
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText(fc.modelText());
    }

    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    // Each record of the run is one complete file, numbered in the run, holding what was shown.
    void everyRecordWritten()
    {
        QTemporaryDir dir;
        auto app = makeReal();
        QVERIFY(app);
        enableChannels(*app, 0x6);
        app->daqPanel->Scans->setValue(250);
        saveTo(*app, dir.path());
        QVERIFY(app->saveEachBox->isChecked());

        std::vector<Shown> shown;
        connect(app.get(), &hx6620fp_App::runRecordShown, this, [&] { shown.push_back(shownRecord(*app)); });
        app->startButton->click();
        QVERIFY(!app->saveEachBox->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(app->recordCount >= 4, 10000);
        app->startButton->click();
        QCOMPARE(app->running, 0);
        app->recordWriter->waitDone();

        const QStringList files = csvFiles(dir.path());
        QCOMPARE(files.size(), app->recordCount);
        QCOMPARE(int(shown.size()), app->recordCount);
        const QRegularExpression name("^6620_(\\d{8})-(\\d{6})_(\\d{6})\\.csv$");
        for (int k = 0; k < files.size(); ++k) {
            const QRegularExpressionMatch m = name.match(files[k]);
            QVERIFY2(m.hasMatch(), qPrintable(files[k]));
            QCOMPARE(m.captured(3).toInt(), k + 1);
            hx6620fp_recordFile::Record rec;
            QString error;
            QVERIFY2(hx6620fp_recordFile::read(dir.filePath(files[k]), rec, &error), qPrintable(error));
            QCOMPARE(rec.chanPattern, 0x6);
            QCOMPARE(rec.scans(), 250);
            QCOMPARE(rec.time, shown[k].time);
            QCOMPARE(rec.values, shown[k].values);
        }
        // No temporary file is left beside them.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), files.size());
    }

    // The folder goes away after two records: the third file fails, the run ends with one
    // message naming it, and the two files before it are whole.
    void writeFailureEndsRun()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("records");
        const QString moved = dir.filePath("moved");
        QVERIFY(QDir().mkpath(folder));
        auto app = makeReal();
        QVERIFY(app);
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(100);
        saveTo(*app, folder);

        int written = 0;
        connect(app->recordWriter, &hx6620fp_recordWriter::written, this, [&] {
            if (++written == 2)
                QVERIFY(QDir().rename(folder, moved));
        });
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::Ok);
        app->startButton->click();
        QVERIFY(answerer.waitDone(10000));
        QCOMPARE(app->running, 0);
        QVERIFY(!app->timer.isActive());
        QCOMPARE(app->startButton->text(), QString("Start DAQ"));
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY2(answerer.texts.first().contains(QDir::toNativeSeparators(folder) + QDir::separator() + "6620_") &&
                     answerer.texts.first().contains("_000003.csv"),
                 qPrintable(answerer.texts.first()));
        QVERIFY(answerer.titles.first().contains("Save each record"));
        QVERIFY(app->recordCount >= 3);
        // The last record shown stays.
        QCOMPARE(int(app->curves[0]->dataSize()), 100);

        app->recordWriter->waitDone();
        const QStringList files = csvFiles(moved);
        QCOMPARE(files.size(), 2);
        for (const QString &f : files) {
            hx6620fp_recordFile::Record rec;
            QString error;
            QVERIFY2(hx6620fp_recordFile::read(QDir(moved).filePath(f), rec, &error), qPrintable(error));
            QCOMPARE(rec.scans(), 100);
        }
        QVERIFY(!QDir(folder).exists());

        // Unchecked, so that the next run does not write to the folder that went away; checking
        // it again asks for a folder.
        QVERIFY(!app->saveEachBox->isChecked());
        QStringList asked;
        app->chooseFolder = [&](const QString &, const QString &start) {
            asked << start;
            return moved;
        };
        app->saveEachBox->click();
        QCOMPARE(asked.size(), 1);
        QVERIFY(app->saveEachBox->isChecked());
    }

    // Records of a stopped run are still queued when the next run starts; their folder is gone, so
    // they fail. The message names the first run's file, and the run in progress goes on.
    void earlierRunFailureKeepsRun()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath("first");
        const QString second = dir.filePath("second");
        QVERIFY(QDir().mkpath(first));
        QVERIFY(QDir().mkpath(second));
        auto app = makeReal();
        QVERIFY(app);
        WriteGate held(*app->recordWriter);
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(100);
        saveTo(*app, first);

        app->startButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(app->recordCount >= 2, 10000);
        app->startButton->click();
        QCOMPARE(app->running, 0);
        QCOMPARE(app->recordWriter->queued(), app->recordCount);
        QVERIFY(QDir(first).removeRecursively());

        app->saveEachBox->click();
        QVERIFY(!app->saveEachBox->isChecked());
        saveTo(*app, second);
        QVERIFY(app->saveEachBox->isChecked());
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::Ok);
        app->startButton->click();
        QCOMPARE(app->running, 1);
        held.open();
        QVERIFY(answerer.waitDone(10000));
        const QString text = answerer.texts.first();
        QVERIFY2(text.contains(QDir::toNativeSeparators(first) + QDir::separator() + "6620_") &&
                     text.contains("_000001.csv") && !text.contains("ended"),
                 qPrintable(text));
        QCOMPARE(app->running, 1);
        QCOMPARE(app->startButton->text(), QString("Stop DAQ"));
        // The folder in use has not failed.
        QVERIFY(app->saveEachBox->isChecked());

        const int atMessage = app->recordCount;
        QTRY_VERIFY_WITH_TIMEOUT(app->recordCount >= atMessage + 2, 10000);
        app->startButton->click();
        QCOMPARE(app->running, 0);
        app->recordWriter->waitDone();
        QCoreApplication::processEvents();
        QCOMPARE(answerer.texts.size(), 1);
        checkRunFiles(second, app->recordCount, 100);
    }

    // The disk holds the writes back: the queue fills, and the record after it ends the run at
    // once with one message instead of waiting for the disk. The records queued are all written.
    void fullQueueEndsRun()
    {
        QTemporaryDir dir;
        auto app = makeReal();
        QVERIFY(app);
        WriteGate held(*app->recordWriter);
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(100);
        saveTo(*app, dir.path());

        ModalAnswerer answerer;
        answerer.answer(QMessageBox::Ok);
        app->startButton->click();
        // The box comes while the writer is still held: the GUI thread is not waiting for it.
        QVERIFY(answerer.waitDone(20000));
        QCOMPARE(app->recordWriter->queued(), hx6620fp_recordWriter::maxQueued);
        QCOMPARE(app->running, 0);
        QVERIFY(!app->timer.isActive());
        QCOMPARE(app->startButton->text(), QString("Start DAQ"));
        QVERIFY(app->saveEachBox->isEnabled());
        QCOMPARE(app->recordCount, hx6620fp_recordWriter::maxQueued + 1);
        QCOMPARE(SimSystem::callCount("hx6620_startDAQ"), hx6620fp_recordWriter::maxQueued + 1);
        QVERIFY(answerer.titles.first().contains("Save each record"));
        QVERIFY2(answerer.texts.first().contains("faster") &&
                     answerer.texts.first().contains(QDir::toNativeSeparators(dir.path())),
                 qPrintable(answerer.texts.first()));
        // The last record shown stays.
        QCOMPARE(int(app->curves[0]->dataSize()), 100);

        held.open();
        app->recordWriter->waitDone();
        QCoreApplication::processEvents();
        QCOMPARE(answerer.texts.size(), 1);
        checkRunFiles(dir.path(), hx6620fp_recordWriter::maxQueued, 100);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), hx6620fp_recordWriter::maxQueued);
    }

    // Yes in an error box ends the process with status 0 once the queued records are written;
    // a folder that hangs holds it back a bounded time, and the files not written are named.
    void exitWritesQueue_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("written");
        QTest::newRow("slow folder: all written") << QByteArray("slow") << kExitRecords;
        QTest::newRow("hanging folder: none written, all named") << QByteArray("hang") << 0;
    }
    void exitWritesQueue()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, written);
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(exitChildVariable, QString::fromLatin1(mode));
        env.insert("SFP_TST_SAVEEACH_FOLDER", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        checkRunFiles(dir.path(), written, 3);
        for (int k = 1; k <= kExitRecords; ++k) {
            const QString name = QStringLiteral("6620_20261219-010203_%1.csv").arg(k, 6, 10, QLatin1Char('0'));
            QVERIFY2((errors.contains("Records not written: ") && errors.contains(name)) == (written == 0),
                     qPrintable(errors));
        }
    }

    // The writer gives up on a write that hangs after the time asked: the files not written are
    // named, and the write that comes back later touches nothing of the writer that is gone.
    void hangingWriteGivenUp()
    {
        QTemporaryDir dir;
        auto gate = std::make_shared<QSemaphore>(0);
        QStringList paths;
        {
            hx6620fp_recordWriter writer;
            writer.beforeWrite = [gate](const QString &) { gate->acquire(); };
            for (int k = 0; k < 3; ++k) {
                paths << dir.filePath(QStringLiteral("r%1.csv").arg(k));
                QVERIFY(writer.write(paths.last(), smallRecord()));
            }
            QCOMPARE(writer.finish(100), paths);
            writer.boundMs = 100;
            QTest::ignoreMessage(QtWarningMsg, qPrintable(hx6620fp_recordWriter::notWrittenText(paths)));
        }
        gate->release(3);
        // The write held back ends once let go; the records behind it are not written for a
        // writer that is gone.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(paths[0]), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(gate->available() == 3 - 1, 10000);
        QVERIFY(!QFileInfo::exists(paths[1]) && !QFileInfo::exists(paths[2]));
    }

    // Closing the panel with a folder that hangs: it closes after the bounded wait and names the
    // files not written.
    void closeWithHangingFolder()
    {
        QTemporaryDir dir;
        auto app = makeReal();
        QVERIFY(app);
        auto gate = std::make_shared<QSemaphore>(0);
        app->recordWriter->beforeWrite = [gate](const QString &) { gate->acquire(); };
        app->recordWriter->boundMs = 200;
        const QDateTime t(QDate(2026, 12, 19), QTime(1, 2, 3));
        QStringList paths;
        for (int k = 1; k <= 2; ++k) {
            paths << app->recordWriter->nextPath(dir.path(), "6620", t, k);
            QVERIFY(app->recordWriter->write(paths.last(), smallRecord()));
        }
        QTest::ignoreMessage(QtWarningMsg, qPrintable(hx6620fp_recordWriter::notWrittenText(paths)));
        app.reset();
        gate->release(2);
    }

    // Without Repeat the option can't be set and a single acquisition writes nothing; cancelling
    // the folder leaves it off.
    void onlyWithRepeat()
    {
        QTemporaryDir dir;
        auto app = makeReal();
        QVERIFY(app);
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(100);
        QVERIFY(!app->saveEachBox->isEnabled());

        app->repeatBox->setChecked(true);
        app->chooseFolder = [](const QString &, const QString &) { return QString(); };
        app->saveEachBox->click();
        QVERIFY(!app->saveEachBox->isChecked());

        saveTo(*app, dir.path());
        QVERIFY(app->saveEachBox->isChecked());
        QVERIFY(app->saveEachBox->toolTip().contains(QDir::toNativeSeparators(dir.path())));
        app->repeatBox->setChecked(false);
        QVERIFY(!app->saveEachBox->isEnabled());
        app->startButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);
        QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), 1);
        app->recordWriter->waitDone();
        QCoreApplication::processEvents();
        QVERIFY(csvFiles(dir.path()).isEmpty());
    }

    // Names: model, local time, number in six digits; a name taken gets a suffix, never a file
    // written over.
    void fileNames()
    {
        QTemporaryDir dir;
        hx6620fp_recordWriter writer;
        const QDateTime t(QDate(2026, 12, 18), QTime(14, 30, 5));
        const QString first = writer.nextPath(dir.path(), "6620", t, 42);
        QCOMPARE(QFileInfo(first).fileName(), QString("6620_20261218-143005_000042.csv"));
        QCOMPARE(QFileInfo(first).absolutePath(), QDir(dir.path()).absolutePath());

        QFile taken(first);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        const QString second = writer.nextPath(dir.path(), "6620", t, 42);
        QCOMPARE(QFileInfo(second).fileName(), QString("6620_20261218-143005_000042-2.csv"));
        QCOMPARE(QFileInfo(writer.nextPath(dir.path(), "6620", t, 1234567)).fileName(),
                 QString("6620_20261218-143005_1234567.csv"));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(exitChildVariable))
        return exitChild(argc, argv);
    QApplication app(argc, argv);
    tst_saveEachRecord t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_saveEachRecord.moc"
