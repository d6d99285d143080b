// The panel with HDF5 records: Save and Open Record as HDF5, a record of a run file chosen on
// opening, "Save each record" into one run file, and the Analysis window's average over a run
// file's records.
#include <QtTest>

#include <QCheckBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cmath>
#include <cstring>
#include <hdf5.h>
#include <memory>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "TestPanel.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_analysisWindow.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_hdf5File.h"
#include "hx6620fp_hdf5Run.h"
#include "hx6620fp_hdf5RunWriter.h"

using Record = hx6620fp_recordFile::Record;

namespace {

// Compares doubles by their bits, without tolerance. The container has to be contiguous and hold
// double.
template <typename V>
QByteArray bytesOf(const V &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), static_cast<int>(v.size() * sizeof(double)));
}

// At 4096 scans per second a record lasts exactly 1 s and the bins of its spectrum are 1 Hz apart,
// so bin 64 is 64 Hz. Changing one of the two constants alone shifts that.
const int kScans = 4096;
const double kRate = 4096.0;

// A sine of peak amplitude a on channel 1 at bin 64 of a record of kScans (a whole number of
// periods: no leakage).
Record sineRecord(double a)
{
    // One period is 4096 / 64 = 64 scans, so scan 16 of each falls on the crest and the largest
    // value is a itself. The metadata repeats kRate as text and has to be changed along with it.
    Record r;
    r.chanPattern = 0x1;
    r.sampleRate = kRate;
    r.meta = {{"sampling_rate_Hz", "4096"}, {"ch1_gain", "1"}};
    r.time.resize(kScans);
    r.values.resize(kScans);
    for (int j = 0; j < kScans; ++j) {
        r.time[size_t(j)] = j / kRate;
        r.values[size_t(j)] = a * std::sin(2.0 * M_PI * 64.0 * j / kScans);
    }
    return r;
}

// The record given to open() only sets the shape, so the file holds as many records as there are
// amplitudes. Their starts are 1 s apart, the length of one record. The first failure ends the
// writing with false.
bool writeRun(const QString &path, const std::vector<double> &amplitudes)
{
    hx6620fp_hdf5Run run;
    QString error;
    if (!run.open(path, sineRecord(1.0), QDateTime::currentDateTime(), &error))
        return false;
    for (size_t k = 0; k < amplitudes.size(); ++k)
        if (!run.append(sineRecord(amplitudes[k]), double(k), &error))
            return false;
    return run.close(&error);
}

} // namespace

// Every test makes a panel of its own on the shared fc and works it through its buttons. File,
// folder and record choices are answered by replacing the panel's function members, and dialogs
// that do appear are answered by a ModalAnswerer. The saved files are then read back with the HDF5
// classes directly, so the panel's opening code is not the only witness.
class tst_hdf5Record : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    QTemporaryDir tmp;
    hx6620_fc fc;

    // The path is captured by value and serves both saving and opening, until the next call
    // replaces it.
    static void pathIs(hx6620fp_App &app, const QString &path)
    {
        app.choosePath = [path](const QString &, const QString &, const QString &, bool) { return path; };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid() && tmp.isValid());
        // Set before the first panel is made, so whatever is looked up through this variable lies
        // in the temporary folder and not in the machine's own profile.
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText(fc.modelText());
    }

    // Tasks may still be in the global pool after the last panel has gone. They have to end before
    // fc and the temporary folders are destroyed.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    // The About dialog lists the HDF5 library in use.
    void aboutListsHdf5()
    {
        auto app = TestPanel::demo(fc);
        QVERIFY(app);
        // The version is asked of the library loaded at run time, so the label must match that one
        // and not the headers used for building. The whole text of the label is compared, with its
        // colon.
        unsigned major = 0, minor = 0, release = 0;
        QVERIFY(H5get_libversion(&major, &minor, &release) >= 0);
        const QString want = QString("HDF5 library version %1.%2.%3:").arg(major).arg(minor).arg(release);
        bool listed = false;
        for (QLabel *l : app->aboutDialog->findChildren<QLabel *>())
            listed |= l->text() == want;
        QVERIFY2(listed, qPrintable(want));
    }

    // Save Record by the suffix: .h5 as HDF5, .csv as before; Open Record shows the HDF5 record.
    void saveAndOpen()
    {
        auto app = TestPanel::demo(fc);
        QVERIFY(app);
        app->startButton->click();
        QTRY_VERIFY(app->hasRecord());
        // A copy taken before saving. It serves as the reference for the file and again later,
        // after another record has been put on view.
        Record shown;
        QVERIFY(app->currentRecord(shown));

        const QString h5 = tmp.filePath("saved.h5"), csv = tmp.filePath("saved.csv");
        pathIs(*app, h5);
        app->saveButton->click();
        pathIs(*app, csv);
        app->saveButton->click();
        QVERIFY(hx6620fp_hdf5File::isHdf5(h5));
        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly) && csvFile.read(2) == "# ");
        Record back;
        QString error;
        QVERIFY2(hx6620fp_hdf5File::read(h5, back, &error), qPrintable(error));
        QCOMPARE(bytesOf(back.values), bytesOf(shown.values));
        QCOMPARE(back.meta, shown.meta);

        // Another record shown, then the saved one opened: it is shown again.
        app->startButton->click();
        QTRY_VERIFY(app->hasRecord());
        pathIs(*app, h5);
        app->openButton->click();
        Record reopened;
        QVERIFY(app->currentRecord(reopened));
        QCOMPARE(bytesOf(reopened.values), bytesOf(shown.values));
        // -1 stands for a file of a single record. For a run file this is the index of the record
        // from 0.
        QCOMPARE(app->runFileIndex, qint64(-1));

        // A damaged one: a message naming the file, the record shown stays.
        const QString bad = tmp.filePath("bad.h5");
        QFile f(bad);
        // The full 8-byte HDF5 signature and a version byte, followed by nonsense: the file is
        // recognised as HDF5 by its content and fails only when it is read.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("\x89HDF\r\n\x1a\n\x02 damaged") > 0);
        f.close();
        pathIs(*app, bad);
        ModalAnswerer answerer;
        // Set up before the click, as the message comes up during the opening that the click
        // starts.
        answerer.answer(QMessageBox::Ok);
        app->openButton->click();
        QVERIFY(answerer.waitDone());
        QVERIFY2(answerer.texts.value(0).contains(QDir::toNativeSeparators(bad)), qPrintable(answerer.texts.value(0)));
        QVERIFY(app->hasRecord());
    }

    // A run file: Open Record asks which record, proposing the last; the one chosen is shown.
    void openRunRecord()
    {
        const QString path = tmp.filePath("run.h5");
        QVERIFY(writeRun(path, {1.0, 2.0, 3.0, 4.0, 5.0}));
        auto app = TestPanel::demo(fc);
        QVERIFY(app);
        pathIs(*app, path);
        qint64 asked = 0;
        // The function gets the number of records and returns the choice counted from 1, while
        // runFileIndex counts from 0: answer 3 gives index 2, the record of amplitude 3.
        app->chooseRunRecord = [&](qint64 count) {
            asked = count;
            return qint64(3);
        };
        app->openButton->click();
        QCOMPARE(asked, qint64(5));
        QCOMPARE(app->runFileIndex, qint64(2));
        Record shown;
        QVERIFY(app->currentRecord(shown));
        QCOMPARE(bytesOf(shown.values), bytesOf(sineRecord(3.0).values));

        // The dialog proposes the last one.
        app->chooseRunRecord = nullptr;
        int proposed = 0;
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *w) {
            auto *ask = qobject_cast<QInputDialog *>(w);
            proposed = ask ? ask->intValue() : -1;
            if (ask) {
                QVERIFY(!ask->whatsThis().isEmpty() && !ask->toolTip().isEmpty());
                ask->accept();
            }
        });
        app->openButton->click();
        QVERIFY(answerer.waitDone());
        QCOMPARE(proposed, 5);
        QCOMPARE(app->runFileIndex, qint64(4));
        QVERIFY(app->currentRecord(shown));
        QCOMPARE(bytesOf(shown.values), bytesOf(sineRecord(5.0).values));
    }

    // Average over N records of a run file: the power average of tones of amplitudes 1..4 is a
    // tone of sqrt((1 + 4 + 9 + 16) / 4).
    void analysisAveragesRunFile()
    {
        const QString path = tmp.filePath("tones.h5");
        QVERIFY(writeRun(path, {1.0, 2.0, 3.0, 4.0}));
        auto app = TestPanel::demo(fc);
        QVERIFY(app);
        hx6620fp_analysisWindow *w = app->analysisWindow;
        w->averageBox->setValue(4);
        w->showBesidePanel();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        pathIs(*app, path);
        app->chooseRunRecord = [](qint64 count) { return count; };
        app->openButton->click();
        // All three conditions are needed: a result from before the change may still be there
        // while the new one is being worked out, and averaged() tells how many records it covers.
        QTRY_VERIFY_WITH_TIMEOUT(!w->busy() && w->result(0) && w->averaged() == 4, 20000);
        const recordAnalysis &r = *w->result(0);
        QVERIFY(r.tone.hasTone);
        // sqrt(30 / 4) is about 2.739, while the plain mean of the amplitudes would be 2.5. The
        // tight limit thus tells an average of powers from one of amplitudes.
        QVERIFY2(std::fabs(r.tone.amplitude - std::sqrt(7.5)) < 1e-6 * std::sqrt(7.5),
                 qPrintable(QString::number(r.tone.amplitude, 'g', 17)));
        // The statistics stay those of the record shown.
        QVERIFY(std::fabs(r.statistics.max - 4.0) < 1e-9);

        // Average 1: the record alone.
        w->averageBox->setValue(1);
        QTRY_VERIFY_WITH_TIMEOUT(!w->busy() && w->result(0) && w->averaged() == 1, 20000);
        QVERIFY(std::fabs(w->result(0)->tone.amplitude - 4.0) < 1e-6 * 4.0);
    }

    // "Save each record" with "One HDF5 file": one run file holding every record shown.
    void saveEachIntoOneFile()
    {
        QTemporaryDir dir;
        auto app = TestPanel::realOn(fc, SimSystem::oneCard("\"baseFreq\": 1000000", 0.001));
        QVERIFY(app);
        // The tabs count from 0, so tabs 1 and 3 are ch2 and ch4, the pattern 0xA checked below.
        for (int i = 0; i < 4; ++i)
            app->fePanel->chanTabs[i]->enabled->setChecked(i == 1 || i == 3);
        app->daqPanel->Scans->setValue(300);
        app->chooseFolder = [&dir](const QString &, const QString &) { return dir.path(); };
        app->repeatBox->setChecked(true);
        QVERIFY(!app->oneFileBox->toolTip().isEmpty() && !app->oneFileBox->whatsThis().isEmpty());
        // click() and not setChecked(), since only a click emits clicked(). The folder function
        // has to be in place by then.
        app->saveEachBox->click();
        app->oneFileBox->setChecked(true);

        std::vector<QByteArray> shown;
        // The values are copied as each record is shown, because the next one replaces it. They
        // are later compared with the file, record by record in the same order.
        connect(app.get(), &hx6620fp_App::runRecordShown, this, [&] {
            Record r;
            if (app->currentRecord(r))
                shown.push_back(bytesOf(r.values));
        });
        app->startButton->click();
        QVERIFY(!app->oneFileBox->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(app->recordCount >= 5, 10000);
        app->startButton->click();
        QCOMPARE(app->running, 0);
        // The run has ended but its file may still be in the writer's hands. Reading before this
        // returns could find fewer records than were shown.
        app->runFileWriter->waitDone();

        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(QRegularExpression("^6620_\\d{8}-\\d{6}_run\\.h5$").match(files.first()).hasMatch(),
                 qPrintable(files.first()));
        const QString path = dir.filePath(files.first());
        QString error;
        QCOMPARE(hx6620fp_hdf5File::runRecords(path, &error), qint64(app->recordCount));
        QCOMPARE(int(shown.size()), app->recordCount);
        QDateTime previous;
        for (int k = 0; k < app->recordCount; ++k) {
            Record rec;
            QVERIFY2(hx6620fp_hdf5File::read(path, rec, &error, k), qPrintable(error));
            QCOMPARE(rec.chanPattern, 0xA);
            QCOMPARE(bytesOf(rec.values), shown[size_t(k)]);
            const QDateTime at = QDateTime::fromString(rec.metaValue("date"), Qt::ISODateWithMs);
            // Equal dates are allowed: they are given in milliseconds, and a record of 300 scans
            // at 1 MHz lasts only 0.3 ms.
            QVERIFY(at.isValid() && (!previous.isValid() || at >= previous));
            previous = at;
        }
        // Each record's start since the run's start: from 0, rising by at least a record's length.
        QProcess py;
        // Prints the number of records, the first start and the smallest gap between neighbours.
        // The starts are read as stored, in seconds, because the dates above are too coarse for
        // gaps this short.
        py.start("/usr/bin/python3",
                 {"-c", "import h5py, sys\n"
                        "t = h5py.File(sys.argv[1], 'r')['record_time'][()]\n"
                        "print(len(t), t[0], min(b - a for a, b in zip(t, t[1:])))",
                  path});
        QVERIFY(py.waitForFinished(60000));
        const QStringList out = QString::fromLatin1(py.readAllStandardOutput()).split(' ');
        QVERIFY2(py.exitCode() == 0 && out.size() == 3, py.readAllStandardError().constData());
        QCOMPARE(out[0].toInt(), app->recordCount);
        QVERIFY(out[1].toDouble() >= 0.0 && out[1].toDouble() < 0.5);
        // 300 scans at a base frequency of 1000000 Hz take 0.0003 s, so no record may start sooner
        // than that after the one before.
        QVERIFY(out[2].toDouble() >= 300 / 1e6);
    }

    // The run file cannot be created: the run ends with one message naming it.
    void runFileFailureEndsRun()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("gone");
        QVERIFY(QDir().mkpath(folder));
        auto app = TestPanel::realOn(fc, SimSystem::oneCard("\"baseFreq\": 1000000", 0.001));
        QVERIFY(app);
        app->daqPanel->Scans->setValue(100);
        app->chooseFolder = [folder](const QString &, const QString &) { return folder; };
        app->repeatBox->setChecked(true);
        app->saveEachBox->click();
        app->oneFileBox->setChecked(true);
        // Removed after it was chosen and before the run starts, so the choice succeeds and the
        // failure comes from creating the run file.
        QVERIFY(QDir(folder).removeRecursively());
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::Ok);
        app->startButton->click();
        QVERIFY(answerer.waitDone(10000));
        QCOMPARE(app->running, 0);
        // With repeat on, further records could each bring a message of their own. One text in all
        // shows that the first failure stopped the run.
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY2(answerer.texts.first().contains(QDir::toNativeSeparators(folder)) &&
                     answerer.texts.first().contains("_run.h5") && answerer.texts.first().contains("run was ended"),
                 qPrintable(answerer.texts.first()));
        // The writer has to be finished before the panel and the temporary folder go out of scope.
        app->runFileWriter->waitDone();
    }
};

// Makes a QApplication, which the panel's widgets need, where the other test gets by with a
// QCoreApplication.
QTEST_MAIN(tst_hdf5Record)
#include "tst_hdf5Record.moc"
