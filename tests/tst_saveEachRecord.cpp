// "Save each record": every record of a repeated run written to a file of its own, in the
// background; a write failure ends the run and leaves the earlier files whole.
#include <QtTest>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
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

QTEST_MAIN(tst_saveEachRecord)
#include "tst_saveEachRecord.moc"
