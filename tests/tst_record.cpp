// The panel's Record group: Save Record, Open Record and Save Plot Image, in demo mode and
// against the simulated card.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "TestPanel.h"
#include "axisConfig.h"
#include "hx6500fp_digitCtrl.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_recordFile.h"
#include "myQwtPlotPicker.h"

using Record = hx6620fp_recordFile::Record;

namespace {

using TestPanel::enableChannels;
using TestPanel::curveValues;

// Enough digits to give the double nearest to pi, because the sines computed from it are compared
// with the demo's values to within 1e-12.
const double kPi = 3.141592653589793;

// The seam answers every file dialog with the queued paths and notes what it was offered.
struct Chooser {
    // Used up from the front, one path per dialog, so a test queues them in the order of its
    // clicks. Once the list is empty a dialog gets an empty string, as if nothing had been chosen.
    QStringList paths;
    // Filled before the path is handed out, so a dialog answered with an empty path leaves its
    // entry too; saveDemoRecord() reads its second proposal that way.
    QStringList proposals;
    // The lambda keeps a pointer to this object, so the Chooser must stay alive and in place for
    // as long as a button of the panel may be clicked. The panel keeps one seam: installing a
    // second Chooser replaces the first.
    void install(hx6620fp_App &app)
    {
        app.choosePath = [this](const QString &, const QString &proposal, const QString &, bool) {
            proposals.append(proposal);
            return paths.isEmpty() ? QString() : paths.takeFirst();
        };
    }
};

// A file that cannot be opened gives an empty array, so the callers' contains() and startsWith()
// checks simply fail and need no check of their own for opening.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns on the custom unit as an accepted value-axis dialog leaves it.
void setCustomUnit(hx6620fp_App &app, const QString &name, double offset, double mult)
{
    app.yAxisCfg->unitGroup->setChecked(true);
    app.yAxisCfg->unitEdit->setText(name);
    app.yAxisCfg->offsetBox->setValue(offset);
    app.yAxisCfg->multiplier->setValue(mult);
    // The panel keeps these two numbers beside the boxes, so both places are set to agree. Nothing
    // is redrawn here; customUnit() calls updatePlot() afterwards.
    app.unitOffset = offset;
    app.unitMult = mult;
}

} // namespace

// Each test builds its own panel, so no record, unit or running acquisition passes from one to the
// next. What they share is the fc object and the two temporary folders.
class tst_record : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    // The tests write here under different names, so they do not depend on the order they run in;
    // the rows of openFaults() overwrite the same fault.csv.
    QTemporaryDir files;
    // A member, so that it outlives the panels built on it, which are local to the test functions.
    hx6620_fc fc;

    std::unique_ptr<hx6620fp_App> makeDemo()
    {
        return TestPanel::demo(fc);
    }

    // May come back null, so the caller checks it before use. With Decim at 1, realRecord()
    // expects half of this base frequency, 312500 Hz.
    std::unique_ptr<hx6620fp_App> makeReal()
    {
        return TestPanel::realOn(fc, SimSystem::oneCard("\"baseFreq\": 625000"));
    }

    // Bit c of the pattern turns on channel c + 1, so 0x5 means channels 1 and 3. A QVERIFY that
    // fails here leaves this helper only: the test is marked as failed but runs on in its caller.
    static void acquire(hx6620fp_App &app, int pattern, int scans)
    {
        enableChannels(app, pattern);
        app.daqPanel->Scans->setValue(scans);
        QVERIFY(TestPanel::acquire(app));
    }

private slots:
    // QtTest calls this once before the first test. The variables and the model text must be in
    // place before a panel is built.
    void initTestCase()
    {
        QVERIFY(profile.isValid() && files.isValid());
        // Whatever is looked up under these two variables lands in an empty temporary folder, so
        // the settings of the user running the test neither affect it nor get changed.
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        qputenv("HOME", profile.path().toLocal8Bit());
        hx6500fp_setModelText(fc.modelText());
    }

    void buttons()
    {
        auto app = makeDemo();
        // The row of groups is the second item in the layout around ctrlGroup. The cast gives null
        // if that item is not a horizontal row, which the next check reports.
        auto *row = qobject_cast<QHBoxLayout *>(app->ctrlGroup->parentWidget()->layout()->itemAt(1)->layout());
        QVERIFY(row);
        // The three groups must be direct neighbours, in the order control, record, status.
        // indexOf() gives -1 for a widget that is not in the row.
        QCOMPARE(row->indexOf(app->recordGroup), row->indexOf(app->ctrlGroup) + 1);
        QCOMPARE(row->indexOf(app->statusGroup), row->indexOf(app->recordGroup) + 1);
        QCOMPARE(app->recordGroup->title(), QString("Record"));
        const struct {
            QPushButton *button;
            const char *text;
            QKeySequence keys;
        } expected[] = {{app->saveButton, "Save Record…", QKeySequence("Ctrl+S")},
                        {app->openButton, "Open Record…", QKeySequence("Ctrl+O")},
                        {app->imageButton, "Save Plot Image…", QKeySequence("Ctrl+Shift+S")}};
        for (const auto &e : expected) {
            QCOMPARE(e.button->parentWidget(), app->recordGroup);
            // fromUtf8 is needed because the names end in an ellipsis character, which is more
            // than one byte in the source text.
            QCOMPARE(e.button->accessibleName(), QString::fromUtf8(e.text));
            QVERIFY(!e.button->icon().isNull());
            QVERIFY(e.button->toolTip().startsWith(QString::fromUtf8(e.text)));
            QCOMPARE(e.button->shortcut(), e.keys);
            QVERIFY(!e.button->toolTip().isEmpty());
            QVERIFY(!e.button->whatsThis().isEmpty());
        }
    }

    // At 800 x 600 every button of the panel gets at least the width it asks for, inside the window.
    void fitsTheWindow()
    {
        auto app = makeDemo();
        app->show();
        app->resize(800, 600);
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        // resize() cannot go below the window's minimum size, so a layout that needs more than 800
        // x 600 makes this wait run out and fail.
        QTRY_COMPARE(app->size(), QSize(800, 600));
        for (QPushButton *b : app->findChildren<QPushButton *>()) {
            // Leaves out buttons on pages that are not in front, which have no final geometry, and
            // those in dialogs, which belong to another window.
            if (!b->isVisibleTo(app.get()) || b->window() != app.get())
                continue;
            // The button's place is relative to its parent, so it is mapped into the window's
            // coordinates before it is compared with the window's rectangle.
            const QRect r(b->mapTo(app.get(), QPoint(0, 0)), b->size());
            // Buttons that carry only an icon are named by their accessible name in a failure
            // message.
            const QString name = b->text().isEmpty() ? b->accessibleName() : b->text();
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(name));
            QVERIFY2(b->height() >= b->sizeHint().height(), qPrintable(name));
            QVERIFY2(app->rect().contains(r), qPrintable(name));
        }
    }

    // Save exactly while a complete record is shown; Open whenever no acquisition runs.
    void enableRules()
    {
        auto app = makeDemo();
        QSignalSpy shown(app.get(), &hx6620fp_App::recordShown);
        QSignalSpy cleared(app.get(), &hx6620fp_App::recordCleared);
        QVERIFY(!app->hasRecord() && !app->saveButton->isEnabled());
        QVERIFY(app->openButton->isEnabled() && app->imageButton->isEnabled());

        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(100);
        app->startButton->click();
        // Checked right after the click, before the event loop runs again, so the acquisition
        // cannot have ended yet.
        QVERIFY(!app->saveButton->isEnabled() && !app->openButton->isEnabled());
        // Runs the event loop until the demo's timer has ended the acquisition; a plain comparison
        // would see it still running.
        QTRY_COMPARE(app->running, 0);
        QCOMPARE(shown.count(), 1);
        QVERIFY(app->hasRecord() && app->saveButton->isEnabled() && app->openButton->isEnabled());

        // "Stop DAQ" in demo mode shows the demo's record too.
        app->startButton->click();
        // One signal for two starts: the first start had no record to drop and so emitted nothing.
        QCOMPARE(cleared.count(), 1);
        QVERIFY(!app->saveButton->isEnabled());
        // With the timer stopped, the next click and not a timeout ends the run, so the record
        // that appears comes from the stop.
        app->timer.stop();
        app->startButton->click();
        QCOMPARE(shown.count(), 2);
        QVERIFY(app->saveButton->isEnabled());

        // A start refused for want of a channel empties the plot.
        enableChannels(*app, 0);
        // The answer is arranged before the click, because a modal box keeps click() from
        // returning until it is closed.
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::Ok);
        app->startButton->click();
        QVERIFY(answerer.waitDone());
        QCOMPARE(cleared.count(), 2);
        QVERIFY(!app->hasRecord() && !app->saveButton->isEnabled() && app->openButton->isEnabled());
    }

    // The demo record saved: the closed-form values and the time of each scan, the description right.
    void saveDemoRecord()
    {
        auto app = makeDemo();
        // Set on purpose although the demo ignores it: the times below must still be 1 microsecond
        // apart.
        app->daqPanel->Decim->setValue(3);
        acquire(*app, 0x5, 200);
        Chooser chooser;
        chooser.install(*app);
        const QString path = files.filePath("demo.csv");
        chooser.paths << path;
        app->saveButton->click();
        QCOMPARE(chooser.proposals.size(), 1);
        // The documents folder (or home) and a name from the model and the date-time.
        QVERIFY2(QRegularExpression("/6620_\\d{8}-\\d{6}\\.csv$").match(chooser.proposals[0]).hasMatch(),
                 qPrintable(chooser.proposals[0]));

        Record r;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(path, r, &error), qPrintable(error));
        QCOMPARE(r.chanPattern, 0x5);
        QCOMPARE(r.scans(), 200);
        // Counts the stored channels, while c is the channel's index on the panel. Values lie
        // channel by channel, so channel 1 fills 0 to 199 and channel 3, the second one stored,
        // fills 200 to 399.
        int k = 0;
        for (int c : {0, 2}) {
            for (int j = 0; j < 200; ++j) {
                QCOMPARE(r.time[j], j / 1.0e6);
                // Channel c + 1 has an amplitude of (c + 1) / 2 volts and c + 1 periods over the
                // record. For channel 3 at scan 50 the sine is at 1.5 pi, so -1.5 V is expected.
                const double expected = (c + 1) * 0.5 * std::sin(2 * kPi * j * (c + 1) / 200);
                QVERIFY(std::fabs(r.values[k * 200 + j] - expected) < 1e-12);
            }
            ++k;
        }
        QCOMPARE(r.metaValue("resource"), QString("demo"));
        QCOMPARE(r.metaValue("card"), QString("demo"));
        QCOMPARE(r.metaValue("model"), QString("6620"));
        QCOMPARE(r.metaValue("variant"), QString("6620-AA"));
        QCOMPARE(r.metaValue("firmware"), QString("demo"));
        QCOMPARE(r.metaValue("driver"), QString("demo"));
        QCOMPARE(r.metaValue("version"), fc.swVersion());
        // The demo applies neither decimation nor front end: the file notes only the rate its
        // time values have.
        QCOMPARE(r.metaValue("sampling_rate_Hz"), QString("1000000"));
        for (const char *key : {"decimation", "clock", "synch", "trigger", "start", "ch1_source", "ch1_offset_V",
                                "ch3_gain", "ch3_termination"})
            QVERIFY2(r.metaValue(key).isNull(), key);
        // secsTo() compares moments and not clock readings, so it holds whatever zone the text
        // names. The next check wants that zone to be written at all.
        const QDateTime when = QDateTime::fromString(r.metaValue("date"), Qt::ISODate);
        QVERIFY(when.isValid() && std::abs(when.secsTo(QDateTime::currentDateTime())) < 60);
        QVERIFY(QRegularExpression("(Z|[+-]\\d\\d:\\d\\d)$").match(r.metaValue("date")).hasMatch());
        // Channels that were off get no column, and the names keep the panel's channel numbers
        // instead of counting 1, 2.
        QVERIFY(readAll(path).contains("\ntime_s,ch1_V,ch3_V\n"));

        // The next dialog starts in the folder used last.
        chooser.paths << QString();
        app->saveButton->click();
        QCOMPARE(QFileInfo(chooser.proposals[1]).absolutePath(), files.path());
    }

    void realRecord_data()
    {
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("scans");
        // A single scan has no interval between two times, so neither the rate nor the end of the
        // time axis can be taken from its times.
        QTest::newRow("ch1, 1 scan") << 0x1 << 1;
        QTest::newRow("ch1+3, 2 scans") << 0x5 << 2;
        QTest::newRow("all, 65534 scans") << 0xF << 65534;
    }
    // What the card delivered is saved bit for bit and, opened again, shown again.
    void realRecord()
    {
        QFETCH(int, pattern);
        QFETCH(int, scans);
        auto app = makeReal();
        QVERIFY(app);
        app->daqPanel->Decim->setValue(1);
        // The fourth entry of the trigger list, which the file must describe as "Motherboard".
        app->daqPanel->Trig->setCurrentIndex(3);
        acquire(*app, pattern, scans);
        Chooser chooser;
        chooser.install(*app);
        const QString path = files.filePath(QStringLiteral("real%1.csv").arg(scans));
        chooser.paths << path;
        app->saveButton->click();

        Record r;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(path, r, &error), qPrintable(error));
        QCOMPARE(r.chanPattern, pattern);
        QCOMPARE(r.scans(), scans);
        QCOMPARE(r.metaValue("resource"), QString(SimSystem::oneCardResource));
        QCOMPARE(r.metaValue("card"), QString("1"));
        QCOMPARE(r.metaValue("sampling_rate_Hz"), QString("312500"));
        QCOMPARE(r.metaValue("trigger"), QString("Motherboard"));
        QVERIFY(!r.metaValue("driver").isEmpty());
        QVERIFY(!r.metaValue("firmware").isEmpty());
        // The first scan is at 0, so the last is at (scans - 1) / rate: 3.2e-06 s for 2 scans and
        // 0.2097056 s for 65534.
        QCOMPARE(r.time.back(), (scans - 1) / 312500.0);
        int k = 0;
        for (int c = 0; c < 4; ++c) {
            if (!(pattern & (1 << c)))
                continue;
            // lastRead() counts channels from 1. What it returns is what the simulated card handed
            // out, so the file is compared with the source and not with the panel's own copy.
            const QVector<double> read = SimSystem::lastRead(c + 1);
            QCOMPARE(read.size(), scans);
            QVERIFY(std::equal(read.begin(), read.end(), r.values.begin() + k * scans));
            ++k;
        }

        // Stop DAQ empties the plot; the file brings the record back without a call to the card.
        app->startButton->click();
        // The click before started a new run and this one stops it. Unlike in demo mode, a stopped
        // run on a card leaves no record.
        app->startButton->click();
        QCOMPARE(app->running, 0);
        QVERIFY(!app->hasRecord());
        const int callsBefore = SimSystem::totalDriverCalls();
        chooser.paths << path;
        app->openButton->click();
        QCOMPARE(SimSystem::totalDriverCalls(), callsBefore);
        QVERIFY(app->hasRecord() && app->saveButton->isEnabled());
        // Channels outside the pattern must have empty curves. The others are compared with the
        // reads of the saved run, so the run just stopped must not have replaced them.
        for (int c = 0; c < 4; ++c) {
            const QVector<double> read = SimSystem::lastRead(c + 1);
            QCOMPARE(curveValues(*app, c), (pattern & (1 << c)) ? read : QVector<double>());
        }
        // The axis ends at the last time. One scan would give an axis of no width, so it ends one
        // sample interval after 0 instead.
        QCOMPARE(app->plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), scans >= 2 ? r.time.back() : 1 / 312500.0);
    }

    // Values in a custom unit are saved as the axis shows them; opened again, the unit returns.
    void customUnit()
    {
        auto app = makeDemo();
        acquire(*app, 0x2, 100);
        setCustomUnit(*app, "bar", 0.5, 4.0);
        app->updatePlot();
        Chooser chooser;
        chooser.install(*app);
        const QString path = files.filePath("bar.csv");
        chooser.paths << path;
        app->saveButton->click();
        Record r;
        QString error;
        QVERIFY2(hx6620fp_recordFile::read(path, r, &error), qPrintable(error));
        QVERIFY(r.customUnit);
        QCOMPARE(r.unit, QString("bar"));
        QCOMPARE(r.unitOffset, 0.5);
        QCOMPARE(r.unitMult, 4.0);
        QVERIFY(readAll(path).contains("\ntime_s,ch2_bar\n"));
        // The axis shows (volts - offset) * multiplier: scan 0 has 0 V and is saved as (0 - 0.5) *
        // 4 = -2 bar.
        for (int j = 0; j < 100; ++j) {
            const double volts = 2 * 0.5 * std::sin(2 * kPi * j * 2 / 100);
            QVERIFY(std::fabs(r.values[j] - (volts - 0.5) * 4.0) < 1e-12);
        }

        // A panel showing volts takes the unit from the file.
        auto other = makeDemo();
        Chooser second;
        second.install(*other);
        second.paths << path;
        other->openButton->click();
        QVERIFY(other->yAxisCfg->unitGroup->isChecked());
        QCOMPARE(other->yAxisCfg->unitEdit->text(), QString("bar"));
        QCOMPARE(other->plot->axisTitle(QwtPlot::yLeft).text(), QString("bar"));
        QCOMPARE(other->picker->unitName, QString("bar"));
        const QVector<double> shown = curveValues(*other, 1);
        // Curve index 1 is channel 2. The size is checked first, because the loop below indexes up
        // to 99.
        QCOMPARE(shown.size(), 100);
        for (int j = 0; j < 100; ++j)
            QVERIFY(std::fabs(shown[j] - r.values[j]) < 1e-12);

        // And a volts file switches the unit off again.
        const QString volts = files.filePath("volts.csv");
        // No describing lines at all: that the values are volts follows from the column name
        // alone.
        QFile f(volts);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("time_s,ch1_V\n0,1\n1,2\n");
        // Closed before the panel opens it, so that the buffered text is on disk.
        f.close();
        second.paths << volts;
        other->openButton->click();
        QVERIFY(!other->yAxisCfg->unitGroup->isChecked());
        QCOMPARE(other->plot->axisTitle(QwtPlot::yLeft).text(), QString("Volts"));
        QCOMPARE(curveValues(*other, 0), (QVector<double>{1, 2}));
    }

    void openFaults_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("fault");
        QTest::newRow("text in a number column") << QByteArray("t,a\n0,1\n1,x\n") << "line 3";
        QTest::newRow("non-increasing time") << QByteArray("t,a\n0,1\n0,2\n") << "line 3";
        // With a multiplier of 0 every voltage would be shown as 0, so the values cannot be turned
        // back into volts.
        QTest::newRow("unit the axis cannot hold")
            << QByteArray("# unit: kV\n# unit_multiplier: 0\ntime_s,ch1_kV\n0,1\n") << "multiplier";
        // The panel needs volts: scan 1 converts, but 1e10 / 1e-300 would be 1e310, beyond the
        // largest double of about 1.8e308.
        QTest::newRow("values beyond volts")
            << QByteArray("# unit: bar\n# unit_multiplier: 1e-300\ntime_s,ch1_bar\n0,0\n1,1e10\n") << "scan 2";
        // No text stands for opening the temporary folder itself instead of a file in it.
        QTest::newRow("a folder") << QByteArray() << "folder";
    }
    // A message naming the file and the fault; the record shown before stays shown.
    void openFaults()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, fault);
        auto app = makeDemo();
        acquire(*app, 0x1, 100);
        // Copied before the failed opening, so that the curve can be compared value by value
        // afterwards.
        const QVector<double> before = curveValues(*app, 0);
        QString path = files.path();
        if (!text.isEmpty()) {
            path = files.filePath("fault.csv");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        Chooser chooser;
        chooser.install(*app);
        chooser.paths << path;
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::Ok);
        app->openButton->click();
        QVERIFY(answerer.waitDone());
        // value(0) gives an empty string when no box appeared, so the check fails instead of
        // reading past the end of the list.
        QVERIFY2(answerer.texts.value(0).contains(QDir::toNativeSeparators(path)), qPrintable(answerer.texts.value(0)));
        QVERIFY2(answerer.texts.value(0).contains(fault), qPrintable(answerer.texts.value(0)));
        QVERIFY(app->hasRecord());
        QCOMPARE(curveValues(*app, 0), before);
        // Two of the files name a unit before their fault is found; the panel must not have
        // switched to it.
        QVERIFY(!app->yAxisCfg->unitGroup->isChecked());
    }

    // A read that fails is no record: nothing to save or measure, though the plot shows the buffer.
    void failedReadIsNoRecord()
    {
        // The simulated card fails the second call of the read function, so the first acquisition
        // below is good, the second fails and the third is good again.
        auto app = TestPanel::realOn(fc, SimSystem::oneCard("\"baseFreq\": 625000", 0.001,
                                                           R"("faults": [{"function": "hx6620_readAcquisition", )"
                                                           R"("status": "0xBFFF0015", "call": 2}])"));
        QVERIFY(app);
        acquire(*app, 0x1, 100);
        QVERIFY(app->hasRecord() && app->saveButton->isEnabled());
        // Set up after the first good read, so it counts only what the failed read and the one
        // after it show.
        QSignalSpy shown(app.get(), &hx6620fp_App::recordShown);
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::No);
        // acquire() still has to report success: it tells that the run has ended, not that the
        // data were read.
        acquire(*app, 0x1, 100);
        QVERIFY(answerer.waitDone());
        QVERIFY(answerer.texts.value(0).contains("hx6620_readAcquisition"));
        QVERIFY(!app->hasRecord() && !app->saveButton->isEnabled() && app->openButton->isEnabled());
        QCOMPARE(shown.count(), 0);
        // The next good read is a record again.
        acquire(*app, 0x1, 100);
        QVERIFY(app->hasRecord() && app->saveButton->isEnabled());
        QCOMPARE(shown.count(), 1);
    }

    // A demo record after an opened file has the demo's rate, not the file's.
    void demoRateAfterOpen()
    {
        auto app = makeDemo();
        const QString path = files.filePath("slow.csv");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("# sampling_rate_Hz: 2\ntime_s,ch1_V\n0,0.5\n0.5,0.25\n1,0\n");
        }
        Chooser chooser;
        chooser.install(*app);
        chooser.paths << path;
        app->openButton->click();
        QVERIFY(app->hasRecord());
        // Three scans half a second apart, which agrees with the 2 Hz in the describing line.
        QCOMPARE(app->sampleRate, 2.0);
        acquire(*app, 0x1, 100);
        QCOMPARE(app->sampleRate, 1e6);
        // Scan 99 lies at 99 microseconds; with the file's rate left in place it would be at 49.5
        // s.
        QCOMPARE(app->timeBuf[99], 99 / 1e6);
    }

    // A failing save: a box with the path and the reason; the record stays.
    void saveFails()
    {
        auto app = makeDemo();
        acquire(*app, 0x1, 100);
        Chooser chooser;
        chooser.install(*app);
        // The folders are not created by a save, so this path fails on opening.
        const QString path = files.filePath("no/such/folder/r.csv");
        chooser.paths << path;
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::Ok);
        app->saveButton->click();
        QVERIFY(answerer.waitDone());
        QVERIFY(answerer.texts.value(0).contains(QDir::toNativeSeparators(path)));
        QVERIFY(answerer.texts.value(0).contains("No such file or directory"));
        QVERIFY(app->hasRecord() && app->saveButton->isEnabled());
        // The curve still holds its 100 points: a failed save changes nothing on the plot.
        QCOMPARE(app->curves[0]->dataSize(), size_t(100));
    }

    // The picture has the plot's size on the screen; SVG and PDF are drawings.
    void plotImage()
    {
        auto app = makeDemo();
        app->show();
        app->resize(800, 600);
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        acquire(*app, 0xF, 500);
        // Taken once the window has its final size, since the layout decides how large the plot
        // is.
        const QSize size = app->plot->size();
        Chooser chooser;
        chooser.install(*app);
        const QString png = files.filePath("plot.png"), svg = files.filePath("plot.svg"),
                      pdf = files.filePath("plot.pdf");
        // One answer for each of the three clicks below; the suffix of the path chooses the
        // format.
        chooser.paths << png << svg << pdf;
        for (int i = 0; i < 3; ++i)
            app->imageButton->click();
        QVERIFY2(QRegularExpression("/6620_\\d{8}-\\d{6}\\.png$").match(chooser.proposals.value(0)).hasMatch(),
                 qPrintable(chooser.proposals.value(0)));

        // A file that is missing or cannot be decoded gives a null image of size 0 x 0, which the
        // comparison of sizes catches.
        QImage image(png);
        QCOMPARE(image.size(), size);
        // Not a blank picture: the dark blue canvas and the curves are in it.
        QVERIFY(image.pixelColor(size.width() / 2, size.height() / 3) != QColor(Qt::white));
        const QByteArray svgText = readAll(svg);
        // The drawing's own coordinates span the plot's size in pixels, so it keeps the
        // proportions seen on the screen.
        QVERIFY(svgText.contains(QStringLiteral("viewBox=\"0 0 %1 %2\"").arg(size.width()).arg(size.height()).toLatin1()));
        QVERIFY(readAll(pdf).startsWith("%PDF"));

        // An unknown suffix is refused with a message, nothing written.
        chooser.paths << files.filePath("plot.bmp");
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::Ok);
        app->imageButton->click();
        QVERIFY(answerer.waitDone());
        QVERIFY(answerer.texts.value(0).contains(".png, .svg or .pdf"));
        QVERIFY(!QFile::exists(files.filePath("plot.bmp")));
    }
};

// Creates a QApplication, which the panel's widgets need.
QTEST_MAIN(tst_record)
#include "tst_record.moc"
