// Repeated acquisitions of the card panel: a run until "Stop DAQ", what Stop keeps, a box ending
// the run, the zoom across records. Against the simulated card, and in demo mode.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <memory>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "TestPanel.h"
#include "hx6500fp_led.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"

namespace {

using TestPanel::enableChannels;
using TestPanel::sampleCount;
using TestPanel::curveValues;

QRectF scaleRect(const hx6620fp_App &app)
{
    const QwtScaleDiv &x = app.plot->axisScaleDiv(QwtPlot::xBottom);
    const QwtScaleDiv &y = app.plot->axisScaleDiv(QwtPlot::yLeft);
    return QRectF(QPointF(x.lowerBound(), y.lowerBound()), QPointF(x.upperBound(), y.upperBound()));
}

// The panel is back where a single acquisition leaves it, after a stop.
void verifyIdle(const hx6620fp_App &app)
{
    QCOMPARE(app.running, 0);
    QVERIFY(!app.repeating);
    QVERIFY(!app.timer.isActive());
    QCOMPARE(app.startButton->text(), QString("Start DAQ"));
    QCOMPARE(app.statusLed->value(), 0);
    QCOMPARE(app.statusLed->text(), QString("Stopped"));
    QVERIFY(app.feButton->isEnabled() && app.daqButton->isEnabled() && app.repeatBox->isEnabled());
    QVERIFY(!app.trigButton->isEnabled());
}

// Answers an error box with No, a warning with OK.
void answerNo(QWidget *w)
{
    auto *box = qobject_cast<QMessageBox *>(w);
    if (box && box->button(QMessageBox::No))
        box->button(QMessageBox::No)->click();
    else if (box && box->button(QMessageBox::Ok))
        box->button(QMessageBox::Ok)->click();
    else
        w->close();
}

} // namespace

class tst_repeat : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    hx6620_fc fc;

    std::unique_ptr<hx6620fp_App> makeDemo()
    {
        return TestPanel::demo(fc);
    }

    std::unique_ptr<hx6620fp_App> makeReal(const QByteArray &cardFields = "\"baseFreq\": 1000000")
    {
        return TestPanel::realOn(fc, SimSystem::oneCard(cardFields, 0.001));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid());
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText(fc.modelText());
    }

    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    // A run goes on record after record with the settings of its start, the configuration
    // stays locked for the whole run, and "Stop DAQ" keeps the last complete record.
    void runUntilStop_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("simulated card") << true;
        QTest::newRow("demo") << false;
    }
    void runUntilStop()
    {
        QFETCH(bool, real);
        auto app = real ? makeReal() : makeDemo();
        QVERIFY(app);
        enableChannels(*app, 0x5);
        app->daqPanel->Scans->setValue(300);
        QVERIFY(!app->recordCountLabel->isVisibleTo(app.get()));
        app->repeatBox->setChecked(true);
        QVERIFY(app->recordCountLabel->isVisibleTo(app.get()));

        // What each record of the run shows, as it is shown.
        QList<int> counts;
        bool lockedThroughout = true;
        connect(app.get(), &hx6620fp_App::runRecordShown, this, [&](int count) {
            counts << count;
            lockedThroughout = lockedThroughout && app->running == 1 && !app->feButton->isEnabled() &&
                               !app->daqButton->isEnabled() && app->trigButton->isEnabled() &&
                               !app->repeatBox->isEnabled() && app->startButton->text() == "Stop DAQ";
        });
        app->startButton->click();
        QVERIFY(app->repeating);
        const int wanted = 4;
        QTRY_VERIFY_WITH_TIMEOUT(app->recordCount >= wanted, 10000);
        app->startButton->click();
        verifyIdle(*app);

        const int records = app->recordCount;
        QVERIFY(records >= wanted);
        QCOMPARE(counts.size(), records);
        QCOMPARE(counts.last(), records);
        QVERIFY(lockedThroughout);
        QCOMPARE(app->recordCountLabel->text(), QString("Records: %1").arg(records));
        QCOMPARE(sampleCount(*app, 0), 300);
        QCOMPARE(sampleCount(*app, 2), 300);
        QCOMPARE(sampleCount(*app, 1), 0);
        if (real) {
            QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), records);
            const int starts = SimSystem::callCount("hx6620_startDAQ");
            QVERIFY2(starts == records || starts == records + 1, qPrintable(QString::number(starts)));
            // Every start sends what the first did.
            QCOMPARE(SimSystem::argsOf("hx6620_setNScans"), QStringList(QVector<QString>(starts, "300").toList()));
            QCOMPARE(SimSystem::argsOf("hx6620_setChanPattern"), QStringList(QVector<QString>(starts, "5").toList()));
            QCOMPARE(curveValues(*app, 0), SimSystem::lastRead(1));
            QCOMPARE(curveValues(*app, 2), SimSystem::lastRead(3));
        } else {
            QCOMPARE(app->curves[2]->sample(25).y(), 1.5);
        }

        // Repeat off again: one acquisition, one record, as before.
        app->repeatBox->setChecked(false);
        QVERIFY(!app->recordCountLabel->isVisibleTo(app.get()));
        SimSystem::resetCounts();
        app->startButton->click();
        QVERIFY(!app->repeating);
        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);
        QCOMPARE(app->recordCount, records);
        QCOMPARE(sampleCount(*app, 0), 300);
        if (real) {
            QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), 1);
            QCOMPARE(SimSystem::callCount("hx6620_startDAQ"), 1);
        }
    }

    // Stop while the next acquisition waits in each state: the record before it stays, also
    // through a replot meanwhile, and nothing more is read.
    void stopKeepsLastRecord_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("lamp");
        QTest::newRow("Armed") << QByteArray("\"baseFreq\": 1000000, \"externalSynchMs\": null") << "synch" << "  Armed";
        QTest::newRow("Ready") << QByteArray("\"baseFreq\": 1000000, \"externalTriggerMs\": null") << "trigger"
                               << "  Ready";
        QTest::newRow("Running") << QByteArray("\"baseFreq\": 1000000, \"externalClockMs\": null") << "clock"
                                 << "Running";
    }
    void stopKeepsLastRecord()
    {
        QFETCH(QByteArray, card);
        QFETCH(QString, event);
        QFETCH(QString, lamp);
        auto app = makeReal(card);
        QVERIFY(app);
        enableChannels(*app, 0xA);
        app->daqPanel->Scans->setValue(200);
        if (event == "synch")
            app->daqPanel->Synch->setCurrentIndex(1);
        if (event == "trigger") {
            app->daqPanel->Start->setCurrentIndex(1);
            app->daqPanel->Trig->setCurrentIndex(1);
        }
        if (event == "clock")
            app->daqPanel->Clock->setCurrentIndex(1);
        app->repeatBox->setChecked(true);
        app->startButton->click();
        QTRY_COMPARE(app->statusLed->text(), lamp);
        QCOMPARE(app->recordCount, 0);
        QCOMPARE(SimSystem::fireExternal(event.toLatin1()), 1);
        QTRY_COMPARE_WITH_TIMEOUT(app->recordCount, 1, 10000);
        const QVector<double> ch2 = SimSystem::lastRead(2), ch4 = SimSystem::lastRead(4);
        QCOMPARE(ch2.size(), 200);

        // The next acquisition waits; polls go on meanwhile.
        const int polls = SimSystem::callCount("hx6620_checkAcquisition");
        QTRY_VERIFY(SimSystem::callCount("hx6620_checkAcquisition") > polls + 1);
        QCOMPARE(app->statusLed->text(), lamp);
        QCOMPARE(app->running, 1);
        app->updatePlot();
        QCOMPARE(curveValues(*app, 1), ch2);
        QCOMPARE(curveValues(*app, 3), ch4);

        const int stops = SimSystem::callCount("hx6620_stopDAQ");
        app->startButton->click();
        verifyIdle(*app);
        QCOMPARE(SimSystem::callCount("hx6620_stopDAQ"), stops + 1);
        QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), 1);
        QCOMPARE(SimSystem::callCount("hx6620_startDAQ"), 2);
        QCOMPARE(app->recordCount, 1);
        QCOMPARE(curveValues(*app, 1), ch2);
        QCOMPARE(curveValues(*app, 3), ch4);
        QCOMPARE(sampleCount(*app, 0), 0);
        // The record stays usable: the plot shows it again as it is.
        app->updatePlot();
        QCOMPARE(curveValues(*app, 3), ch4);
    }

    // One failing call anywhere in a run gives one box and ends the run, whatever the answer:
    // no poll runs while the box is open, no box follows it, the last complete record stays.
    void boxEndsRun_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("text");
        const QByteArray error = "0xBFFF0015";
        QTest::newRow("poll") << QByteArray("hx6620_checkAcquisition") << error << 3 << 2
                              << "hx6620_checkAcquisition(d_vi, &state, &err, &scans) failed";
        QTest::newRow("read") << QByteArray("hx6620_readAcquisition") << error << 2 << 1
                              << "hx6620_readAcquisition(d_vi, hx6620_FLUSH_EMPTY, -1, 0,NULL, &scans, daqBuf) failed";
        QTest::newRow("read warning") << QByteArray("hx6620_readAcquisition") << QByteArray("0x3FFF0085") << 2 << 2
                                      << "Warning: [";
        QTest::newRow("start") << QByteArray("hx6620_startDAQ") << error << 2 << 1
                               << "hx6620_startDAQ(d_vi) failed";
        QTest::newRow("set-up") << QByteArray("hx6620_setChanPattern") << error << 3 << 2
                                << "hx6620_setChanPattern(d_vi, chanPattern) failed";
        QTest::newRow("first start") << QByteArray("hx6620_startDAQ") << error << 1 << 0
                                     << "hx6620_startDAQ(d_vi) failed";
    }
    void boxEndsRun()
    {
        QFETCH(QByteArray, function);
        QFETCH(QByteArray, status);
        QFETCH(int, call);
        QFETCH(int, records);
        QFETCH(QString, text);
        auto app = makeReal();
        QVERIFY(app);
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(100);
        app->repeatBox->setChecked(true);
        QVERIFY(SimSystem::addFault(function.constData(), SimSystem::status(status.constData()), call));

        QVector<double> lastShown;
        connect(app.get(), &hx6620fp_App::runRecordShown, this, [&] { lastShown = curveValues(*app, 0); });
        ModalAnswerer answerer;
        int pollsDuringBox = -1;
        answerer.answerWith([&](QWidget *w) {
            const int polls = SimSystem::callCount("hx6620_checkAcquisition");
            // Several poll periods pass while the user reads the box.
            QTest::qWait(200);
            pollsDuringBox = SimSystem::callCount("hx6620_checkAcquisition") - polls;
            answerNo(w);
        });
        app->startButton->click();
        QVERIFY(answerer.waitDone(10000));
        QTRY_COMPARE(app->running, 0);
        verifyIdle(*app);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY2(answerer.texts.first().startsWith(text), qPrintable(answerer.texts.first()));
        QCOMPARE(pollsDuringBox, 0);
        QCOMPARE(app->recordCount, records);
        if (records > 0) {
            QCOMPARE(lastShown.size(), 100);
            QCOMPARE(curveValues(*app, 0), lastShown);
        } else {
            QCOMPARE(sampleCount(*app, 0), 0);
        }
        if (function == "hx6620_setChanPattern") {
            // The start that failed went no further.
            QCOMPARE(SimSystem::callCount("hx6620_setITRI"), 2);
            QCOMPARE(SimSystem::callCount("hx6620_startDAQ"), 2);
        }
    }

    // A zoomed view stays where the user put it while records come in; its base follows the
    // record. Unzoomed, autoscale applies to each record.
    void zoomKeptAcrossRecords()
    {
        auto app = makeReal();
        QVERIFY(app);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(1000);
        QVERIFY(app->autoscaleButton->isChecked());
        app->repeatBox->setChecked(true);
        app->startButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(app->recordCount >= 2, 10000);
        // Autoscale: the 1 V sine fills the value axis, not the card's full range.
        QVERIFY(app->plot->axisAutoScale(QwtPlot::yLeft));
        QVERIFY(scaleRect(*app).bottom() < 2.0);
        QCOMPARE(scaleRect(*app).right(), 999 / 1.0e6);

        const QRectF zoom(QPointF(100e-6, -0.5), QPointF(300e-6, 0.25));
        app->zoomer->zoom(zoom);
        const QRectF view = scaleRect(*app);
        const int from = app->recordCount;
        QTRY_VERIFY_WITH_TIMEOUT(app->recordCount >= from + 2, 10000);
        QCOMPARE(scaleRect(*app), view);
        QCOMPARE(app->zoomer->zoomRect(), view);
        QCOMPARE(app->zoomer->zoomStack().first(), QRectF(QPointF(0.0, -10.24), QPointF(999 / 1.0e6, 10.24)));
        QCOMPARE(sampleCount(*app, 0), 1000);

        // Back to the base: the next record is autoscaled again.
        app->zoomer->zoom(0);
        QCOMPARE(scaleRect(*app).bottom(), 10.24);
        const int back = app->recordCount;
        QTRY_VERIFY_WITH_TIMEOUT(app->recordCount > back, 10000);
        QTRY_VERIFY(scaleRect(*app).bottom() < 2.0);
        QCOMPARE(scaleRect(*app).left(), 0.0);
        QCOMPARE(scaleRect(*app).right(), 999 / 1.0e6);
        app->startButton->click();
        QCOMPARE(app->running, 0);
    }
};

QTEST_MAIN(tst_repeat)
#include "tst_repeat.moc"
