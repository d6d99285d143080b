// Acquisition control, plot, autoscale and axis clicks of the card panel, in demo mode and
// against the simulated card.
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cmath>
#include <limits>
#include <memory>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "TestPanel.h"
#include "axisConfig.h"
#include "hx6500fp_binSwitch.h"
#include "hx6500fp_digitCtrl.h"
#include "hx6500fp_led.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620_acqEngine.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_tables.h"
#include "hx_api.h"
#include "myQwtPlotPicker.h"

namespace {

using TestPanel::enableChannels;
using TestPanel::sampleCount;
using TestPanel::curveValues;

const char *const noChannelText = "No channel was enabled, cannot start Acquisition";

double axisLow(const hx6620fp_App &app, int axis)
{
    return app.plot->axisScaleDiv(axis).lowerBound();
}

double axisHigh(const hx6620fp_App &app, int axis)
{
    return app.plot->axisScaleDiv(axis).upperBound();
}

// Releases the mouse over an axis the way the user's click does: the axis widget is under the mouse.
void clickAxis(hx6620fp_App &app, int axis)
{
    QWidget *w = app.plot->axisWidget(axis);
    w->setAttribute(Qt::WA_UnderMouse, true);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&app, &release);
    w->setAttribute(Qt::WA_UnderMouse, false);
}

QPushButton *dialogButton(QWidget *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class tst_acquisition : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    hx6620_fc fc;

    std::unique_ptr<hx6620fp_App> makeDemo()
    {
        return TestPanel::demo(fc);
    }

    // A panel on the one simulated card, found by Auto Find.
    std::unique_ptr<hx6620fp_App> makeReal(const QByteArray &cardFields = QByteArray(), double timeScale = 0.001)
    {
        return makeRealFrom(SimSystem::oneCard(cardFields, timeScale));
    }

    // A panel on the first card of a whole system file.
    std::unique_ptr<hx6620fp_App> makeRealFrom(const QByteArray &system)
    {
        return TestPanel::realOn(fc, system);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid());
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText(fc.modelText());
    }

    // The search's pool threads idle until they expire; end them before the process exits so
    // that none is still being torn down then.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    // A refused start sets the scan count but fills nothing: Autoscale and the time axis dialog
    // must not read time values that do not exist.
    void startWithoutChannel_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("demo") << false;
        QTest::newRow("real") << true;
    }
    void startWithoutChannel()
    {
        QFETCH(bool, real);
        auto app = real ? makeReal() : makeDemo();
        QVERIFY(app);
        enableChannels(*app, 0);
        app->daqPanel->Scans->setValue(1000);
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::Ok);
        app->startButton->click();
        QVERIFY(answerer.waitDone());
        QCOMPARE(answerer.texts, QStringList{noChannelText});
        QCOMPARE(answerer.titles, QStringList{"Korvid 6620 SFP Info message"});
        QCOMPARE(app->running, 0);
        QVERIFY(!app->timer.isActive());
        QCOMPARE(app->startButton->text(), QString("Start DAQ"));
        QVERIFY(!app->trigButton->isEnabled());
        QVERIFY(app->feButton->isEnabled());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(sampleCount(*app, i), 0);
        if (real)
            QCOMPARE(SimSystem::totalDriverCalls(), 0);

        // Autoscale both ways and a click on the time axis, with nothing acquired.
        app->autoscaleButton->setChecked(false);
        app->autoscaleButton->setChecked(true);
        QCOMPARE(axisLow(*app, QwtPlot::xBottom), 0.0);
        QCOMPARE(axisHigh(*app, QwtPlot::xBottom), 1.0);
        answerer.answerWith([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        clickAxis(*app, QwtPlot::xBottom);
        QVERIFY(answerer.waitDone());
        QCOMPARE(app->xAxisCfg->lowerLimit->minimum(), 0.0);
        QCOMPARE(app->xAxisCfg->upperLimit->maximum(), 1.0);
    }

    void demoWaveforms_data()
    {
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("scans");
        QTest::addColumn<int>("decimation");
        QTest::newRow("channel 3, 1000 scans") << 0x4 << 1000 << 0;
        QTest::newRow("channel 3, decimation 10") << 0x4 << 1000 << 10;
        QTest::newRow("all channels, 100 scans") << 0xF << 100 << 3;
        QTest::newRow("channels 1 and 4") << 0x9 << 64 << 0;
    }
    void demoWaveforms()
    {
        QFETCH(int, pattern);
        QFETCH(int, scans);
        QFETCH(int, decimation);
        auto app = makeDemo();
        enableChannels(*app, pattern);
        app->daqPanel->Scans->setValue(scans);
        app->daqPanel->Decim->setValue(decimation);
        QSignalSpy blinks(app->statusLed, &hx6500fp_led::valueToggled);
        app->startButton->click();
        QCOMPARE(app->running, 1);
        QCOMPARE(app->startButton->text(), QString("Stop DAQ"));
        QVERIFY(app->trigButton->isEnabled());
        QVERIFY(!app->daqButton->isEnabled());
        QTRY_COMPARE(app->running, 0);
        QCOMPARE(blinks.count(), 1);
        QCOMPARE(app->statusLed->text(), QString("Stopped"));
        QCOMPARE(app->statusLed->value(), 0);
        QVERIFY(!app->trigButton->isEnabled());
        QVERIFY(app->daqButton->isEnabled() && app->feButton->isEnabled());

        // The sampling rate stays at 1 MHz in demo mode, whatever the decimation.
        const double last = (scans - 1) / 1.0e6;
        QCOMPARE(axisLow(*app, QwtPlot::xBottom), 0.0);
        QVERIFY(qFuzzyCompare(axisHigh(*app, QwtPlot::xBottom), last));
        // The read-out takes its units from the record's axes, as after a real acquisition.
        QCOMPARE(app->picker->xHigh, axisHigh(*app, QwtPlot::xBottom));
        QCOMPARE(app->picker->yLow, axisLow(*app, QwtPlot::yLeft));
        QCOMPARE(app->picker->trackerTextF(QPointF(0.000012, 0.25)).text(),
                 QString(last < 0.0001 ? "12.000 us, 0.250 V" : "0.012 ms, 0.250 V"));
        for (int c = 0; c < 4; ++c) {
            if (!(pattern & (1 << c))) {
                QCOMPARE(sampleCount(*app, c), 0);
                continue;
            }
            QCOMPARE(sampleCount(*app, c), scans);
            double peak = 0.0;
            for (int j = 0; j < scans; ++j) {
                const QPointF p = app->curves[c]->sample(j);
                QCOMPARE(p.x(), j / 1.0e6);
                const double expected = (c + 1) * 0.5 * std::sin(2 * 3.141592653589793 * j * (c + 1) / scans);
                QVERIFY(std::fabs(p.y() - expected) < 1e-12);
                peak = std::max(peak, p.y());
            }
            // c + 1 periods of amplitude (c + 1) / 2 V, starting at 0 and rising.
            QVERIFY(std::fabs(peak - (c + 1) * 0.5) < 1e-3 * (c + 1));
            QCOMPARE(app->curves[c]->sample(0).y(), 0.0);
            QVERIFY(app->curves[c]->sample(1).y() > 0.0);
        }
    }

    // Autoscale before any acquisition changes only the value axis; after one, the time axis
    // spans the record.
    void autoscaleAroundAcquisition()
    {
        auto app = makeDemo();
        app->autoscaleButton->setChecked(false);
        QVERIFY(!app->plot->axisAutoScale(QwtPlot::yLeft));
        app->autoscaleButton->setChecked(true);
        QVERIFY(app->plot->axisAutoScale(QwtPlot::yLeft));
        QCOMPARE(axisHigh(*app, QwtPlot::xBottom), 1.0);

        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(1000);
        app->startButton->click();
        QTRY_COMPARE(app->running, 0);
        app->plot->setAxisScale(QwtPlot::xBottom, 0.0, 0.0005);
        app->autoscaleButton->setChecked(false);
        QVERIFY(!app->plot->axisAutoScale(QwtPlot::yLeft));
        QCOMPARE(axisHigh(*app, QwtPlot::xBottom), 0.0005);
        app->autoscaleButton->setChecked(true);
        QCOMPARE(app->xMin, 0.0);
        QVERIFY(qFuzzyCompare(app->xMax, 0.000999));
        QVERIFY(qFuzzyCompare(axisHigh(*app, QwtPlot::xBottom), 0.000999));
        QVERIFY(app->plot->axisAutoScale(QwtPlot::yLeft));
    }

    // updatePlot() takes the blocks of the enabled channels in ascending order, in volts or in
    // the custom unit.
    void updatePlotBlocks_data()
    {
        QTest::addColumn<bool>("customUnit");
        QTest::newRow("volts") << false;
        QTest::newRow("custom unit") << true;
    }
    void updatePlotBlocks()
    {
        QFETCH(bool, customUnit);
        auto app = makeDemo();
        const int n = 5;
        app->chanPattern = 0xA;
        app->scans = n;
        app->daqBuf.assign(2 * n, 0.0);
        app->timeBuf.resize(n);
        for (int j = 0; j < n; ++j) {
            app->timeBuf[j] = j * 0.001;
            app->daqBuf[j] = 1.0 + j;
            app->daqBuf[n + j] = -1.0 - j;
        }
        app->yAxisCfg->unitGroup->setChecked(customUnit);
        app->unitOffset = 0.5;
        app->unitMult = 4.0;
        app->updatePlot();
        QCOMPARE(sampleCount(*app, 0), 0);
        QCOMPARE(sampleCount(*app, 2), 0);
        QCOMPARE(sampleCount(*app, 1), n);
        QCOMPARE(sampleCount(*app, 3), n);
        for (int j = 0; j < n; ++j) {
            const double a = 1.0 + j, b = -1.0 - j;
            QCOMPARE(app->curves[1]->sample(j).x(), j * 0.001);
            QCOMPARE(app->curves[1]->sample(j).y(), customUnit ? (a - 0.5) * 4.0 : a);
            QCOMPARE(app->curves[3]->sample(j).y(), customUnit ? (b - 0.5) * 4.0 : b);
        }
        const QRectF base = app->zoomer->zoomBase();
        QCOMPARE(base.left(), axisLow(*app, QwtPlot::xBottom));
        QCOMPARE(base.right(), axisHigh(*app, QwtPlot::xBottom));
        QCOMPARE(base.top(), customUnit ? (-10.24 - 0.5) * 4.0 : -10.24);
        QCOMPARE(base.bottom(), customUnit ? (10.24 - 0.5) * 4.0 : 10.24);

        // A scan count beyond what the buffers hold is cut to them.
        app->scans = 1000;
        app->updatePlot();
        QCOMPARE(sampleCount(*app, 1), n);
        QCOMPARE(sampleCount(*app, 3), 0);
    }

    // The value-axis dialog: proposal from the axis, and the three ways OK can go.
    void valueAxisDialog_data()
    {
        QTest::addColumn<bool>("autoscaleOn");
        QTest::addColumn<bool>("customRange");
        QTest::addColumn<bool>("customUnit");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("axisLo");
        QTest::addColumn<double>("axisHi");
        QTest::addColumn<bool>("autoscaleAfter");
        QTest::newRow("no custom range: the proposal is fixed") << true << false << false << 0.0 << 0.0 << -2.0
                                                                << 3.0 << true;
        QTest::newRow("custom range") << true << true << false << -1.0 << 1.5 << -1.0 << 1.5 << false;
        QTest::newRow("custom range in a custom unit") << false << true << true << -1.0 << 3.0 << -4.0 << 4.0
                                                       << false;
    }
    void valueAxisDialog()
    {
        QFETCH(bool, autoscaleOn);
        QFETCH(bool, customRange);
        QFETCH(bool, customUnit);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, axisLo);
        QFETCH(double, axisHi);
        QFETCH(bool, autoscaleAfter);
        auto app = makeDemo();
        app->autoscaleButton->setChecked(autoscaleOn);
        app->plot->setAxisScale(QwtPlot::yLeft, -2.0, 3.0);
        axisConfig *d = app->yAxisCfg;
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *w) {
            QVERIFY(w == d);
            // The proposal is the current axis; the range group follows the Autoscale switch.
            QCOMPARE(d->lowerLimit->value(), -2.0);
            QCOMPARE(d->upperLimit->value(), 3.0);
            QCOMPARE(d->rangeGroup->isChecked(), !autoscaleOn);
            d->rangeGroup->setChecked(customRange);
            if (customRange) {
                d->lowerLimit->setValue(lower);
                d->upperLimit->setValue(upper);
            }
            d->unitGroup->setChecked(customUnit);
            if (customUnit) {
                d->unitEdit->setText("bar");
                d->offsetBox->setValue(1.0);
                d->multiplier->setValue(2.0);
            }
            QTimer::singleShot(0, dialogButton(d, "OK"), &QPushButton::click);
        });
        clickAxis(*app, QwtPlot::yLeft);
        QVERIFY(answerer.waitDone());
        QVERIFY(answerer.texts.isEmpty());
        QCOMPARE(app->autoscaleButton->isChecked(), autoscaleAfter);
        QVERIFY(!app->plot->axisAutoScale(QwtPlot::yLeft));
        QCOMPARE(axisLow(*app, QwtPlot::yLeft), axisLo);
        QCOMPARE(axisHigh(*app, QwtPlot::yLeft), axisHi);
        QCOMPARE(app->picker->yLow, axisLo);
        QCOMPARE(app->picker->yHigh, axisHi);
        QCOMPARE(app->plot->axisTitle(QwtPlot::yLeft).text(), QString(customUnit ? "bar" : "Volts"));
        QCOMPARE(app->picker->unitName, QString(customUnit ? "bar" : ""));
        if (customUnit) {
            QCOMPARE(app->unitOffset, 1.0);
            QCOMPARE(app->unitMult, 2.0);
            QCOMPARE(app->zoomer->zoomBase().top(), (-10.24 - 1.0) * 2.0);
        }
    }

    // With the unit section checked, the proposal converts the axis back into volts; Cancel keeps
    // the axis and still lets the unit section govern the title.
    void valueAxisDialogCancelInCustomUnit()
    {
        auto app = makeDemo();
        axisConfig *d = app->yAxisCfg;
        d->unitGroup->setChecked(true);
        d->unitEdit->setText("mm");
        d->offsetBox->setValue(1.0);
        d->multiplier->setValue(2.0);
        app->plot->setAxisScale(QwtPlot::yLeft, -4.0, 4.0);
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *) {
            QCOMPARE(d->lowerLimit->value(), -1.0);
            QCOMPARE(d->upperLimit->value(), 3.0);
            d->reject();
        });
        clickAxis(*app, QwtPlot::yLeft);
        QVERIFY(answerer.waitDone());
        QCOMPARE(axisLow(*app, QwtPlot::yLeft), -4.0);
        QCOMPARE(app->plot->axisTitle(QwtPlot::yLeft).text(), QString("mm"));
        QCOMPARE(app->picker->unitName, QString("mm"));
    }

    void timeAxisDialog()
    {
        auto app = makeDemo();
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(1000);
        app->startButton->click();
        QTRY_COMPARE(app->running, 0);
        ModalAnswerer answerer;
        answerer.answerWith([&](QWidget *w) {
            axisConfig *d = app->xAxisCfg;
            QVERIFY(w == d);
            QCOMPARE(d->lowerLimit->minimum(), 0.0);
            QVERIFY(qFuzzyCompare(d->upperLimit->maximum(), 0.000999));
            QCOMPARE(d->lowerLimit->value(), 0.0);
            d->lowerLimit->setValue(0.0001);
            d->upperLimit->setValue(0.0002);
            QTimer::singleShot(0, dialogButton(d, "OK"), &QPushButton::click);
        });
        clickAxis(*app, QwtPlot::xBottom);
        QVERIFY(answerer.waitDone());
        QCOMPARE(axisLow(*app, QwtPlot::xBottom), 0.0001);
        QCOMPARE(axisHigh(*app, QwtPlot::xBottom), 0.0002);
        QCOMPARE(app->picker->xLow, 0.0001);
        QCOMPARE(app->picker->xHigh, 0.0002);
        QCOMPARE(sampleCount(*app, 0), 1000);
    }

    // The click as the user makes it: the mouse enters the axis and releases there.
    void realClickOnTimeAxis()
    {
        auto app = makeDemo();
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        QWidget *axis = app->plot->axisWidget(QwtPlot::xBottom);
        ModalAnswerer answerer;
        answerer.answerWith([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        QTest::mouseMove(axis, axis->rect().center());
        QTRY_VERIFY(axis->underMouse());
        QTest::mouseClick(axis, Qt::LeftButton, Qt::NoModifier, axis->rect().center());
        QVERIFY(answerer.waitDone());
    }

    // A release over the canvas or elsewhere opens no dialog.
    void clickOutsideAxesDoesNothing()
    {
        auto app = makeDemo();
        const double lo = axisLow(*app, QwtPlot::yLeft);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        app->plot->canvas()->setAttribute(Qt::WA_UnderMouse, true);
        QApplication::sendEvent(app.get(), &release);
        app->plot->canvas()->setAttribute(Qt::WA_UnderMouse, false);
        QApplication::sendEvent(app.get(), &release);
        QVERIFY(!app->yAxisCfg->isVisible());
        QVERIFY(!app->xAxisCfg->isVisible());
        QCOMPARE(axisLow(*app, QwtPlot::yLeft), lo);
    }

    void zoomRefreshesPickerBounds()
    {
        auto app = makeDemo();
        app->plot->setAxisScale(QwtPlot::xBottom, 0.0, 0.00005);
        app->plot->setAxisScale(QwtPlot::yLeft, -0.02, 0.03);
        app->plot->replot();
        app->zoomed(QRectF());
        QCOMPARE(app->picker->xHigh, 0.00005);
        QCOMPARE(app->picker->yLow, -0.02);
        QCOMPARE(app->picker->trackerTextF(QPointF(0.000012, -0.012)).text(), QString("12.000 us, -12.000 mV"));
    }

    // What "Start DAQ" sends, in order, and the time axis from the card's base frequency.
    void realStartSends_data()
    {
        QTest::addColumn<int>("trig");
        QTest::addColumn<int>("trgSrc");
        QTest::addColumn<int>("decim");
        QTest::addColumn<double>("baseFreq");
        QTest::addColumn<double>("rate");
        QTest::newRow("None, 625 kHz / 8") << 0 << 0 << 3 << 625000.0 << 78125.0;
        QTest::newRow("External High") << 1 << 2 << 0 << 1000000.0 << 1000000.0;
        QTest::newRow("External Low") << 2 << 3 << 4 << 1000000.0 << 62500.0;
        QTest::newRow("Motherboard") << 3 << 4 << 10 << 1000000.0 << 1000000.0 / 1024;
    }
    void realStartSends()
    {
        QFETCH(int, trig);
        QFETCH(int, trgSrc);
        QFETCH(int, decim);
        QFETCH(double, baseFreq);
        QFETCH(double, rate);
        // The card waits for the input trigger forever, so the acquisition stays running.
        auto app = makeReal("\"baseFreq\": " + QByteArray::number(baseFreq, 'g', 17) +
                                ", \"externalTriggerMs\": null, \"externalSynchMs\": null",
                            1.0);
        QVERIFY(app);
        enableChannels(*app, 0xA);
        app->daqPanel->Scans->setValue(100);
        app->daqPanel->Trig->setCurrentIndex(trig);
        app->daqPanel->Start->setCurrentIndex(1);
        app->daqPanel->Synch->setCurrentIndex(1);
        app->daqPanel->Clock->setCurrentIndex(0);
        app->daqPanel->Decim->setValue(decim);
        app->startButton->click();
        const QStringList expected = {
            "hx6620_stopDAQ()",
            "hx6620_setNScans(100)",
            "hx6620_setChanPattern(10)",
            QString("hx6620_setITRI(%1)").arg(trgSrc),
            "hx6620_setSynchSrc(1)",
            "hx6620_setClockSrc(0)",
            "hx6620_setDAQmode(1, 0, 0)",
            QString("hx6620_setDecimFactor(%1)").arg(decim),
            "hx6620_startDAQ()",
        };
        QCOMPARE(SimSystem::callLog(), expected);
        QCOMPARE(app->sampleRate, rate);
        QCOMPARE(app->timeBuf.size(), size_t(100));
        QCOMPARE(app->timeBuf[99], 99 / rate);
        QCOMPARE(axisHigh(*app, QwtPlot::xBottom), 99 / rate);
        QCOMPARE(app->running, 1);
        QVERIFY(app->timer.isActive());
        QCOMPARE(app->timer.interval(), 50);

        // The trigger button pulses line 2.
        SimSystem::resetCounts();
        app->trigButton->click();
        QCOMPARE(SimSystem::lastArgs("hx6620_pulseITRI"), QString("2"));

        // "Stop DAQ" stops the card, reads nothing and leaves the plot empty.
        SimSystem::resetCounts();
        app->startButton->click();
        QCOMPARE(SimSystem::callCount("hx6620_stopDAQ"), 1);
        QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), 0);
        QCOMPARE(app->running, 0);
        QVERIFY(!app->timer.isActive());
        QCOMPARE(app->statusLed->text(), QString("Stopped"));
        QCOMPARE(app->statusLed->value(), 0);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(sampleCount(*app, i), 0);
    }

    // One poll per timer tick, one blink per poll; at the end the lamp is off and names the state.
    void realAcquisitionEnds()
    {
        auto app = makeReal("\"baseFreq\": 1000000", 1.0);
        QVERIFY(app);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        enableChannels(*app, 0x5);
        app->daqPanel->Scans->setValue(2000);
        app->daqPanel->Decim->setValue(7);
        QSignalSpy blinks(app->statusLed, &hx6500fp_led::valueToggled);
        app->startButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);
        QCOMPARE(blinks.count(), SimSystem::callCount("hx6620_checkAcquisition"));
        QVERIFY(blinks.count() >= 2);
        QCOMPARE(app->statusLed->value(), 0);
        QCOMPARE(app->statusLed->text(), QString(" Stopped"));
        // The longer state name gets its room: it is not cut off.
        QTRY_VERIFY(app->statusLed->width() >= app->statusLed->minimumSizeHint().width());
        QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), 1);
        QCOMPARE(SimSystem::lastArgs("hx6620_readAcquisition").left(8), QString("3, -1, 0"));
        const QVector<double> ch1 = SimSystem::lastRead(1), ch3 = SimSystem::lastRead(3);
        QCOMPARE(ch1.size(), 2000);
        QCOMPARE(sampleCount(*app, 0), 2000);
        QCOMPARE(sampleCount(*app, 2), 2000);
        for (int j = 0; j < 2000; ++j) {
            QCOMPARE(app->curves[0]->sample(j).y(), ch1[j]);
            QCOMPARE(app->curves[2]->sample(j).y(), ch3[j]);
        }
        QCOMPARE(app->picker->xLow, axisLow(*app, QwtPlot::xBottom));
        QCOMPARE(app->picker->xHigh, axisHigh(*app, QwtPlot::xBottom));
        QCOMPARE(app->picker->yHigh, axisHigh(*app, QwtPlot::yLeft));
        QVERIFY(app->feButton->isEnabled() && !app->trigButton->isEnabled());
    }

    // A failing poll shows its box with the poll halted: no poll runs while it is open. Answered
    // "No", it ends the acquisition as "Stop DAQ" does (stop call, buttons back), with the lamp
    // naming the state unknown, instead of meeting the user with the same box at every poll.
    // The user can then start again.
    void failingPollEndsTheAcquisition()
    {
        auto app = makeReal("\"externalTriggerMs\": null", 1.0);
        QVERIFY(app);
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(100);
        app->daqPanel->Start->setCurrentIndex(1);
        app->daqPanel->Trig->setCurrentIndex(1);
        QVERIFY(SimSystem::addFault("hx6620_checkAcquisition", SimSystem::status("0xBFFF0015"), 0, 1));
        ModalAnswerer answerer;
        int pollsDuringBox = -1;
        QString lampDuringBox;
        answerer.answerWith([&](QWidget *w) {
            lampDuringBox = app->statusLed->text();
            const int polls = SimSystem::callCount("hx6620_checkAcquisition");
            // Several timer periods pass while the user reads the box.
            QTest::qWait(300);
            pollsDuringBox = SimSystem::callCount("hx6620_checkAcquisition") - polls;
            if (auto *box = qobject_cast<QMessageBox *>(w))
                box->button(QMessageBox::No)->click();
            else
                w->close();
        });
        app->startButton->click();
        QVERIFY(answerer.waitDone(15000));
        QCOMPARE(pollsDuringBox, 0);
        QCOMPARE(lampDuringBox, QString(" Unknown"));
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY(answerer.titles.first().endsWith("Error message"));
        QVERIFY(answerer.texts.first().startsWith("hx6620_checkAcquisition(d_vi, &state, &err, &scans) failed"));

        QCOMPARE(app->running, 0);
        QVERIFY(!app->timer.isActive());
        QCOMPARE(app->startButton->text(), QString("Start DAQ"));
        QVERIFY(app->feButton->isEnabled() && app->daqButton->isEnabled() && !app->trigButton->isEnabled());
        QCOMPARE(app->statusLed->text(), QString(" Unknown"));
        QCOMPARE(app->statusLed->value(), 0);
        QCOMPARE(SimSystem::callCount("hx6620_checkAcquisition"), 1);
        QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), 0);
        // The stop call of "Stop DAQ" after the start's own one.
        QCOMPARE(SimSystem::callCount("hx6620_stopDAQ"), 2);
        QCOMPARE(SimSystem::callLog().last(), QString("hx6620_stopDAQ()"));
        QCOMPARE(SimSystem::acquisitionState(SimSystem::oneCardResource, 1), int(hx6620_STOPPED));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(sampleCount(*app, i), 0);

        // Started again, the card answers and is followed as usual.
        app->startButton->click();
        QCOMPARE(app->running, 1);
        QTRY_COMPARE(app->statusLed->text(), QString("  Ready"));
        QVERIFY(answerer.texts.size() == 1);
        app->startButton->click();
        QCOMPARE(app->running, 0);
    }

    // Every checked call of an acquisition, failing: its box names the call, no poll runs while
    // the box is open, and the acquisition goes on (or ends) as it would without the box. A
    // failing set-up call leaves the remaining calls to be made; a failing stop reads nothing.
    void failingCallShowsItsBox_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reads");
        const QByteArray error = "0xBFFF0015";
        const char *const setUp[][2] = {
            {"hx6620_setNScans", "hx6620_setNScans(d_vi, scans)"},
            {"hx6620_setChanPattern", "hx6620_setChanPattern(d_vi, chanPattern)"},
            {"hx6620_setITRI", "hx6620_setITRI(d_vi, trgSrc)"},
            {"hx6620_setSynchSrc", "hx6620_setSynchSrc(d_vi, daqPanel->Synch->currentIndex())"},
            {"hx6620_setClockSrc", "hx6620_setClockSrc(d_vi, daqPanel->Clock->currentIndex())"},
            {"hx6620_setDAQmode", "hx6620_setDAQmode(d_vi, daqPanel->Start->currentIndex(), 0, 0)"},
            {"hx6620_setDecimFactor", "hx6620_setDecimFactor(d_vi, daqPanel->Decim->value())"},
            {"hx6620_startDAQ", "hx6620_startDAQ(d_vi)"}};
        for (const auto &call : setUp)
            QTest::newRow(call[0]) << QByteArray(call[0]) << error << "start" << QString(call[1]) + " failed" << 1;
        QTest::newRow("poll warning") << QByteArray("hx6620_checkAcquisition") << QByteArray("0x3FFF0085") << "start"
                                      << "Warning: [" << 1;
        QTest::newRow("read") << QByteArray("hx6620_readAcquisition") << error << "start"
                              << "hx6620_readAcquisition(d_vi, hx6620_FLUSH_EMPTY, -1, 0,NULL, &scans, daqBuf) failed"
                              << 1;
        QTest::newRow("stop") << QByteArray("hx6620_stopDAQ") << error << "stop" << "hx6620_stopDAQ(d_vi) failed" << 0;
        QTest::newRow("trigger") << QByteArray("hx6620_pulseITRI") << error << "trigger"
                                 << "hx6620_pulseITRI(d_vi, 2) failed" << 0;
    }
    void failingCallShowsItsBox()
    {
        QFETCH(QByteArray, function);
        QFETCH(QByteArray, status);
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(int, reads);
        auto app = makeReal("\"externalTriggerMs\": null", 1.0);
        QVERIFY(app);
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(100);
        const bool waits = action != "start";
        if (waits) {
            // The card waits for the software trigger, so that the acquisition stays running.
            app->daqPanel->Start->setCurrentIndex(1);
            app->startButton->click();
            QTRY_COMPARE(app->statusLed->text(), QString("  Ready"));
        }
        QVERIFY(SimSystem::addFault(function.constData(), SimSystem::status(status.constData()), 0, 1));
        ModalAnswerer answerer;
        int pollsDuringBox = -1;
        answerer.answerWith([&](QWidget *w) {
            const int polls = SimSystem::callCount("hx6620_checkAcquisition");
            // Several timer periods pass while the user reads the box.
            QTest::qWait(300);
            pollsDuringBox = SimSystem::callCount("hx6620_checkAcquisition") - polls;
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->button(QMessageBox::No))
                box->button(QMessageBox::No)->click();
            else if (box && box->button(QMessageBox::Ok))
                box->button(QMessageBox::Ok)->click();
            else
                w->close();
        });
        if (action == "trigger")
            app->trigButton->click();
        else
            app->startButton->click();
        QVERIFY(answerer.waitDone(10000));
        QCOMPARE(pollsDuringBox, 0);
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY2(answerer.texts.first().startsWith(text), qPrintable(answerer.texts.first()));
        if (action == "start")
            QCOMPARE(SimSystem::callCount("hx6620_startDAQ"), 1);
        if (action == "trigger") {
            // The acquisition goes on, polled again.
            QCOMPARE(app->running, 1);
            QVERIFY(app->timer.isActive());
            app->startButton->click();
        }
        QTRY_COMPARE(app->running, 0);
        QVERIFY(!app->timer.isActive());
        QCOMPARE(app->startButton->text(), QString("Start DAQ"));
        QVERIFY(app->feButton->isEnabled() && !app->trigButton->isEnabled());
        QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), reads);
        if (action == "stop")
            QCOMPARE(app->statusLed->text(), QString("Stopped"));
        QCOMPARE(answerer.texts.size(), 1);
    }

    // A card that delivers more scans than this acquisition asked for (here a second session on
    // the same card recorded a longer record): the read gets room for all of it, and the plot
    // and the time axis use only the scans the time values cover.
    void driverDeliversMoreScansThanAsked()
    {
        auto app = makeReal("\"externalTriggerMs\": null", 1.0);
        QVERIFY(app);
        enableChannels(*app, 0xA);
        app->daqPanel->Scans->setValue(100);
        app->daqPanel->Start->setCurrentIndex(1);
        app->daqPanel->Trig->setCurrentIndex(1);
        app->startButton->click();
        QTRY_COMPARE(app->statusLed->text(), QString("  Ready"));

        ViSession vi2 = 0;
        QCOMPARE(hx6620_init(SimSystem::oneCardResource, 1, 1, 1, &vi2), ViStatus(0));
        QCOMPARE(hx6620_stopDAQ(vi2), ViStatus(0));
        QCOMPARE(hx6620_setNScans(vi2, 6000), ViStatus(0));
        QCOMPARE(hx6620_setDAQmode(vi2, 0, 0, 0), ViStatus(0));
        QCOMPARE(hx6620_startDAQ(vi2), ViStatus(0));
        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);
        hx6620_close(vi2);

        QCOMPARE(app->scans, 6000);
        QVERIFY(app->daqBuf.size() >= size_t(2 * 6000));
        const QVector<double> ch2 = SimSystem::lastRead(2), ch4 = SimSystem::lastRead(4);
        QCOMPARE(ch2.size(), 6000);
        QCOMPARE(sampleCount(*app, 1), 100);
        QCOMPARE(sampleCount(*app, 3), 100);
        for (int j = 0; j < 100; ++j) {
            QCOMPARE(app->curves[1]->sample(j).y(), ch2[j]);
            QCOMPARE(app->curves[3]->sample(j).y(), ch4[j]);
        }
        app->autoscaleButton->setChecked(false);
        app->autoscaleButton->setChecked(true);
        QCOMPARE(app->xMax, 99 / 1.0e6);
    }

    // The curves refer to the panel's buffers. A record plotted while acquiring (as the axis
    // dialogs do) is let go before the read grows the buffer: a replot from within the read's
    // error box finds empty curves, not a freed buffer.
    void curvesLetGoOfTheBufferBeforeTheRead()
    {
        auto app = makeReal("\"externalTriggerMs\": null", 1.0);
        QVERIFY(app);
        enableChannels(*app, 0xA);
        app->daqPanel->Scans->setValue(100);
        app->daqPanel->Start->setCurrentIndex(1);
        app->daqPanel->Trig->setCurrentIndex(1);
        app->startButton->click();
        QTRY_COMPARE(app->statusLed->text(), QString("  Ready"));
        // As after a poll that found scans ready: while acquiring there is no record to show,
        // and the previous record is not drawn under the new layout.
        app->scans = 100;
        app->updatePlot();
        QCOMPARE(sampleCount(*app, 1), 0);
        // Even a record plotted meanwhile is let go before the read.
        app->recordValid = true;
        app->updatePlot();
        QCOMPARE(sampleCount(*app, 1), 100);
        app->recordValid = false;

        QVERIFY(SimSystem::addFault("hx6620_readAcquisition", SimSystem::status("0xBFFF0015"), 0, 1));
        ModalAnswerer answerer;
        int heldDuringBox = -1;
        answerer.answerWith([&](QWidget *w) {
            app->plot->replot();
            app->plot->canvas()->repaint();
            heldDuringBox = sampleCount(*app, 1) + sampleCount(*app, 3);
            if (auto *box = qobject_cast<QMessageBox *>(w))
                box->button(QMessageBox::No)->click();
            else
                w->close();
        });
        // A second session records a longer record, so that the read needs a larger buffer.
        ViSession vi2 = 0;
        QCOMPARE(hx6620_init(SimSystem::oneCardResource, 1, 1, 1, &vi2), ViStatus(0));
        QCOMPARE(hx6620_stopDAQ(vi2), ViStatus(0));
        QCOMPARE(hx6620_setNScans(vi2, 6000), ViStatus(0));
        QCOMPARE(hx6620_setDAQmode(vi2, 0, 0, 0), ViStatus(0));
        QCOMPARE(hx6620_startDAQ(vi2), ViStatus(0));
        QVERIFY(answerer.waitDone(10000));
        hx6620_close(vi2);
        QCOMPARE(heldDuringBox, 0);
        QVERIFY(answerer.texts.first().startsWith("hx6620_readAcquisition("));
        QTRY_COMPARE(app->running, 0);
        QVERIFY(app->daqBuf.size() >= size_t(4 * 6000));
        QCOMPARE(sampleCount(*app, 1), 100);
    }

    // A card that refuses the scan count keeps its earlier, larger one and reports no scans
    // ready: its read still writes the whole record it holds. The buffer must take it, and the
    // plot shows only what the time values cover.
    void cardKeepsLargerScanCount()
    {
        auto app = makeRealFrom(
            R"({"timeScale": 0.001, "carriers": [{"id": "rack", "model": 6500, "positions": [{"code": "0x6620", )"
            R"("misbehave": {"checkScans": 0}}]}], "resources": [{"name": "VXI0::3::INSTR", "kind": "vxi", )"
            R"("carrier": "rack", "slot": 3}], "faults": [{"function": "hx6620_setNScans", "status": "0xBFFF0015", )"
            R"("first": 1}]})");
        QVERIFY(app);
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(10);
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::No);
        app->startButton->click();
        QVERIFY(answerer.waitDone());
        QVERIFY(answerer.texts.value(0).startsWith("hx6620_setNScans(d_vi, scans) failed"));
        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);
        // The card's reset count is 100 scans.
        const QVector<double> ch1 = SimSystem::lastRead(1);
        QCOMPARE(ch1.size(), 100);
        QCOMPARE(app->scans, 100);
        QVERIFY(app->daqBuf.size() >= size_t(4 * 65536));
        QCOMPARE(sampleCount(*app, 0), 10);
        for (int j = 0; j < 10; ++j)
            QCOMPARE(app->curves[0]->sample(j).y(), ch1[j]);
        QCOMPARE(app->statusLed->text(), QString(" Stopped"));
    }

    // A broken driver delivers samples that are not finite. None of them reaches an axis: with
    // autoscale on, the value axis follows the finite samples, or keeps its range when there
    // are none, whatever the record's length; the replot ends and draws the rest.
    void nonFiniteSamples_data()
    {
        QTest::addColumn<QByteArray>("samples");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("scans");
        // The finite values the value axis must cover; none: it keeps its range.
        QTest::addColumn<QVector<double>>("covered");
        QTest::newRow("one scan of -inf") << QByteArray(R"([{"channel": 1, "value": "-inf"}])") << 0x1 << 1
                                          << QVector<double>{};
        QTest::newRow("one scan of NaN") << QByteArray(R"([{"channel": 1, "value": "nan"}])") << 0x1 << 1
                                         << QVector<double>{};
        QTest::newRow("two scans, +inf and -inf")
            << QByteArray(R"([{"channel": 1, "scan": 0, "value": "inf"}, {"channel": 1, "scan": 1, "value": "-inf"}])")
            << 0x1 << 2 << QVector<double>{};
        QTest::newRow("every scan NaN") << QByteArray(R"([{"channel": 1, "value": "nan"}])") << 0x1 << 1000
                                        << QVector<double>{};
        QTest::newRow("one +inf amid finite") << QByteArray(R"([{"channel": 1, "scan": 500, "value": "inf"}])")
                                              << 0x1 << 1000 << QVector<double>{0.5};
        QTest::newRow("one scan: -inf beside a finite channel")
            << QByteArray(R"([{"channel": 1, "value": "-inf"}])") << 0x3 << 1 << QVector<double>{-0.5};
        QTest::newRow("every scan -inf beside a finite channel")
            << QByteArray(R"([{"channel": 2, "value": "-inf"}, {"channel": 1, "scan": 3, "value": "nan"}])") << 0x3
            << 100 << QVector<double>{0.5};
    }
    void nonFiniteSamples()
    {
        QFETCH(QByteArray, samples);
        QFETCH(int, pattern);
        QFETCH(int, scans);
        QFETCH(QVector<double>, covered);
        auto app = makeReal(R"("baseFreq": 1000000, "noise": 0, "channels": [{"waveform": "dc", "dc": 0.5},)"
                            R"( {"waveform": "dc", "dc": -0.5}], "misbehave": {"samples": )" +
                            samples + "}");
        QVERIFY(app);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        app->autoscaleButton->setChecked(true);
        const double lowBefore = axisLow(*app, QwtPlot::yLeft), highBefore = axisHigh(*app, QwtPlot::yLeft);
        enableChannels(*app, pattern);
        app->daqPanel->Scans->setValue(scans);
        app->startButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);
        QCOMPARE(sampleCount(*app, 0), scans);
        app->plot->replot();
        app->plot->canvas()->repaint();
        const double low = axisLow(*app, QwtPlot::yLeft), high = axisHigh(*app, QwtPlot::yLeft);
        QVERIFY(std::isfinite(low) && std::isfinite(high) && low < high);
        if (covered.isEmpty()) {
            QCOMPARE(low, lowBefore);
            QCOMPARE(high, highBefore);
        } else {
            for (double v : covered)
                QVERIFY2(low <= v && v <= high, qPrintable(QString("%1 .. %2").arg(low).arg(high)));
            // Nothing but the finite values widens it: a few steps around them, not the full range.
            QVERIFY(high - low < 2.0);
        }
        const double xLow = axisLow(*app, QwtPlot::xBottom), xHigh = axisHigh(*app, QwtPlot::xBottom);
        QVERIFY(std::isfinite(xLow) && std::isfinite(xHigh));
        QVERIFY(std::isfinite(app->picker->yLow) && std::isfinite(app->picker->yHigh));
    }

    // Cards that report what they should not. An undefined state is named " Unknown" and
    // polling goes on until "Stop DAQ"; scan counts beyond what was asked never take the panel
    // past its buffers, and the plot holds at most the scans that have time values.
    void hostileCard_data()
    {
        QTest::addColumn<QByteArray>("misbehave");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<QString>("lamp");
        QTest::addColumn<bool>("ends");
        // Samples in the curve of the first enabled channel; -1: every curve as delivered.
        QTest::addColumn<int>("firstCurve");
        QTest::newRow("state 9") << QByteArray(R"({"state": 9})") << 0x1 << " Unknown" << false << 0;
        QTest::newRow("state -1") << QByteArray(R"({"state": -1})") << 0x1 << " Unknown" << false << 0;
        QTest::newRow("state -32768, 70000 scans ready")
            << QByteArray(R"({"state": -32768, "checkScans": 70000})") << 0x3 << " Unknown" << false << 0;
        QTest::newRow("running for ever, 70000 scans ready")
            << QByteArray(R"({"state": 4, "checkScans": 70000})") << 0xF << "Running" << false << 0;
        QTest::newRow("70000 scans ready") << QByteArray(R"({"checkScans": 70000})") << 0x5 << " Stopped" << true
                                           << -1;
        QTest::newRow("-5 scans ready") << QByteArray(R"({"checkScans": -5})") << 0xF << " Stopped" << true << -1;
        QTest::newRow("70000 scans read") << QByteArray(R"({"readScans": 70000})") << 0x1 << " Stopped" << true
                                          << 100;
        QTest::newRow("70000 scans read, two channels")
            << QByteArray(R"({"readScans": 70000})") << 0x6 << " Stopped" << true << 100;
        QTest::newRow("2^31-1 scans ready and read")
            << QByteArray(R"({"checkScans": 2147483647, "readScans": 2147483647})") << 0xF << " Stopped" << true
            << 100;
        QTest::newRow("-1 scans read") << QByteArray(R"({"readScans": -1})") << 0x3 << " Stopped" << true << 0;
        QTest::newRow("-2^31 scans read, negative reference count")
            << QByteArray(R"({"readScans": -2147483648, "vrefCount": -3})") << 0x8 << " Stopped" << true << 0;
        QTest::newRow("reference count above 20, 65536 scans ready")
            << QByteArray(R"({"vrefCount": 25, "checkScans": 65536})") << 0x2 << " Stopped" << true << -1;
    }
    void hostileCard()
    {
        QFETCH(QByteArray, misbehave);
        QFETCH(int, pattern);
        QFETCH(QString, lamp);
        QFETCH(bool, ends);
        QFETCH(int, firstCurve);
        auto app = makeReal("\"baseFreq\": 1000000, \"misbehave\": " + misbehave);
        QVERIFY(app);
        // No box is expected; one that comes anyway is answered and shows up in texts.
        auto catcher = std::make_unique<ModalAnswerer>();
        for (int k = 0; k < 4; ++k)
            catcher->answerWith([](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->button(QMessageBox::No))
                    box->button(QMessageBox::No)->click();
                else if (auto *d = qobject_cast<QDialog *>(w))
                    d->reject();
            });
        enableChannels(*app, pattern);
        app->daqPanel->Scans->setValue(100);
        const double last = 99 / 1.0e6;
        app->startButton->click();

        if (!ends) {
            QTRY_VERIFY(SimSystem::callCount("hx6620_checkAcquisition") >= 5);
            QCOMPARE(app->statusLed->text(), lamp);
            QCOMPARE(app->running, 1);
            QVERIFY(app->timer.isActive());
            QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), 0);
            // The scans the card claims meanwhile are no time values.
            app->autoscaleButton->setChecked(false);
            app->autoscaleButton->setChecked(true);
            QCOMPARE(axisHigh(*app, QwtPlot::xBottom), last);
            app->startButton->click();
            QCOMPARE(app->running, 0);
            QCOMPARE(app->statusLed->text(), QString("Stopped"));
            for (int i = 0; i < 4; ++i)
                QCOMPARE(sampleCount(*app, i), 0);
            QVERIFY(catcher->texts.isEmpty());
            return;
        }

        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);
        QCOMPARE(app->statusLed->text(), lamp);
        QCOMPARE(app->statusLed->value(), 0);
        QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), 1);
        QVERIFY(catcher->texts.isEmpty());
        bool first = true;
        for (int c = 0; c < 4; ++c) {
            const int n = sampleCount(*app, c);
            if (!(pattern & (1 << c))) {
                QCOMPARE(n, 0);
                continue;
            }
            const QVector<double> delivered = SimSystem::lastRead(c + 1);
            QCOMPARE(delivered.size(), 100);
            if (firstCurve < 0 || first)
                QCOMPARE(n, firstCurve < 0 ? 100 : firstCurve);
            QVERIFY(n <= 100);
            if (firstCurve < 0 || first)
                for (int j = 0; j < n; ++j) {
                    QCOMPARE(app->curves[c]->sample(j).x(), j / 1.0e6);
                    QCOMPARE(app->curves[c]->sample(j).y(), delivered[j]);
                }
            first = false;
        }
        app->plot->replot();
        app->autoscaleButton->setChecked(false);
        app->autoscaleButton->setChecked(true);
        QCOMPARE(axisHigh(*app, QwtPlot::xBottom), last);
        QVERIFY(catcher->texts.isEmpty());
        catcher.reset();
        ModalAnswerer answerer;
        double rangeEnd = -1.0;
        answerer.answerWith([&](QWidget *w) {
            rangeEnd = app->xAxisCfg->upperLimit->maximum();
            static_cast<QDialog *>(w)->reject();
        });
        clickAxis(*app, QwtPlot::xBottom);
        QVERIFY(answerer.waitDone());
        QCOMPARE(rangeEnd, last);
    }

    // A card whose base frequency is no positive finite number: the panel assumes a default and
    // says so once; the time values stay finite.
    void invalidBaseFrequency_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("NaN") << QByteArray("\"nan\"");
        QTest::newRow("infinite") << QByteArray("\"inf\"");
        QTest::newRow("zero") << QByteArray("0");
        QTest::newRow("negative") << QByteArray("-1000000");
        // Positive and finite, but the time values of a record would be infinite.
        QTest::newRow("subnormal") << QByteArray("1e-310");
        QTest::newRow("tiny") << QByteArray("1e-305");
    }
    void invalidBaseFrequency()
    {
        QFETCH(QByteArray, value);
        QVERIFY(SimSystem::load(SimSystem::oneCard("\"baseFreq\": " + value)));
        ModalAnswerer answerer;
        answerer.answerText("Auto Find");
        answerer.answer(QMessageBox::Ok);
        auto app = std::make_unique<hx6620fp_App>(&fc);
        QVERIFY(answerer.waitDone(5000));
        QVERIFY(answerer.texts.last().contains("base sampling frequency"));
        QVERIFY(app->baseFreq > 0.0 && std::isfinite(app->baseFreq));
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(100);
        app->daqPanel->Decim->setValue(2);
        app->startButton->click();
        QCOMPARE(app->baseFreq, 625000.0);
        QCOMPARE(app->sampleRate, app->baseFreq / 4);
        QCOMPARE(app->timeBuf[99], 99 / 156250.0);
        QVERIFY(std::isfinite(axisHigh(*app, QwtPlot::xBottom)));
        app->startButton->click();
        QCOMPARE(app->running, 0);
    }

    // An acquisition started through the engine by another client (a remote one, say): the panel
    // shows it as its own, with its settings in the dialogs, and shows its record at the end.
    void startedElsewhereIsFollowed_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("demo") << false;
        QTest::newRow("real") << true;
    }
    void startedElsewhereIsFollowed()
    {
        QFETCH(bool, real);
        auto app = real ? makeReal("\"baseFreq\": 625000") : makeDemo();
        QVERIFY(app);
        enableChannels(*app, 0x1);
        QSignalSpy shown(app.get(), &hx6620fp_App::recordShown);
        hx6620_acqSettings s;
        s.channel[0].enabled = false;
        s.channel[2].enabled = true;
        s.scans = 1000;
        s.decimation = 3;
        QCOMPARE(app->engine->start(s), QString());
        QCOMPARE(app->running, 1);
        QCOMPARE(app->startButton->text(), QString("Stop DAQ"));
        QVERIFY(!app->feButton->isEnabled() && app->trigButton->isEnabled());
        QCOMPARE(app->daqPanel->Scans->value(), 1000);
        QCOMPARE(app->daqPanel->Decim->value(), 3);
        QVERIFY(!app->fePanel->chanTabs[0]->enabled->isChecked());
        QVERIFY(app->fePanel->chanTabs[2]->enabled->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);
        QCOMPARE(shown.count(), 1);
        QVERIFY(app->hasRecord());
        QCOMPARE(sampleCount(*app, 0), 0);
        QCOMPARE(sampleCount(*app, 2), 1000);
        // The demo's 1 MHz, else 625 kHz / 8.
        const double rate = real ? 78125.0 : 1e6;
        QCOMPARE(app->xMax, 999 / rate);
        if (real) {
            const QVector<double> delivered = SimSystem::lastRead(3);
            QCOMPARE(curveValues(*app, 2), QVector<double>(delivered.begin(), delivered.begin() + 1000));
        }
        QCOMPARE(app->startButton->text(), QString("Start DAQ"));
        QVERIFY(app->feButton->isEnabled() && !app->trigButton->isEnabled());
    }

    // A channel written through the engine by another client is shown in its tab.
    void channelWrittenElsewhereIsShown()
    {
        auto app = makeReal();
        QVERIFY(app);
        hx6620_acqSettings::Channel c;
        c.source = 0;
        c.coupling = 1;
        c.gain = 10;
        c.offset = 0.25;
        c.termination = 0;
        SimSystem::resetCounts();
        QCOMPARE(app->engine->writeChannel(3, c, nullptr), QString());
        const hx6620fp_chanConfigTab *tab = app->fePanel->chanTabs[2];
        QCOMPARE(tab->source->currentIndex(), 0);
        QCOMPARE(tab->coup->value(), 1);
        QCOMPARE(tab->gain->currentText(), QString("10"));
        QCOMPARE(tab->offset->value(), 0.25);
        QCOMPARE(tab->term->value(), 0);
        // Shown, not written again.
        QCOMPARE(SimSystem::callCount("hx6620_setChanConfig"), 1);
    }

    // A long acquisition shows its progress in the status group while it runs: the time the card
    // has acquired of the time the record takes; a short one does not.
    void progressOfLongAcquisition()
    {
        auto app = makeReal("\"baseFreq\": 625000, \"externalTriggerMs\": null", 1.0);
        QVERIFY(app);
        QVERIFY(!app->progressLabel->toolTip().isEmpty() && !app->progressLabel->whatsThis().isEmpty());
        app->show();
        enableChannels(*app, 0x1);
        // 65534 scans at 625000 / 1024 Hz take 107.37 s.
        app->daqPanel->Scans->setValue(65534);
        app->daqPanel->Decim->setValue(10);
        app->daqPanel->Start->setCurrentIndex(1);
        app->startButton->click();
        QVERIFY(app->progressLabel->isVisible());
        QTRY_COMPARE(app->statusLed->text(), QString("  Ready"));
        QCOMPARE(app->progressLabel->text(), QString("0.0 s of 1 min 47 s"));
        app->trigButton->click();
        QTRY_COMPARE(app->statusLed->text(), QString("Running"));
        QTRY_VERIFY(app->progressLabel->text() != "0.0 s of 1 min 47 s");
        QVERIFY2(QRegularExpression("^\\d+\\.\\d s of 1 min 47 s$").match(app->progressLabel->text()).hasMatch(),
                 qPrintable(app->progressLabel->text()));
        app->startButton->click();
        QVERIFY(!app->progressLabel->isVisible());

        // 100 scans at 625 kHz: no progress to show.
        app->daqPanel->Scans->setValue(100);
        app->daqPanel->Decim->setValue(0);
        app->daqPanel->Start->setCurrentIndex(0);
        app->startButton->click();
        QVERIFY(!app->progressLabel->isVisible());
        QTRY_COMPARE(app->running, 0);
    }

    // A rate is usable when it is a normal positive number and the last time value of the
    // record, (scans - 1) / rate, is finite.
    void usableRate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("usable");
        const double dblMin = std::numeric_limits<double>::min();
        QTest::newRow("1 MHz, largest record") << 1.0e6 << 65536 << true;
        QTest::newRow("smallest normal, two scans") << dblMin << 2 << true;           // 1 / 2^-1022 = 2^1022
        QTest::newRow("smallest normal, four scans") << dblMin << 4 << true;          // 3 · 2^1022
        QTest::newRow("smallest normal, five scans") << dblMin << 5 << false;         // 2^1024 overflows
        QTest::newRow("smallest normal, one scan") << dblMin << 1 << true;            // last time value 0
        QTest::newRow("subnormal, one scan") << dblMin / 4 << 1 << false;
        QTest::newRow("1e-305 Hz, 100 scans") << 1.0e-305 << 100 << true;             // 9.9e306
        QTest::newRow("1e-306 Hz, largest record") << 1.0e-306 << 65536 << false;     // 6.5535e310
        QTest::newRow("1e-300 Hz, largest record") << 1.0e-300 << 65536 << true;      // 6.5535e304
        QTest::newRow("zero") << 0.0 << 100 << false;
        QTest::newRow("negative") << -1.0e6 << 100 << false;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 100 << false;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 100 << false;
    }
    void usableRate()
    {
        QFETCH(double, rate);
        QFETCH(int, scans);
        QFETCH(bool, usable);
        QCOMPARE(hx6620fp_App::usableRate(rate, scans), usable);
    }

    // With no scans there is no last time value: the time axis spans one sample period.
    void zeroScans()
    {
        auto app = makeReal("\"baseFreq\": 1000000");
        QVERIFY(app);
        enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(0);
        app->startButton->click();
        QCOMPARE(SimSystem::lastArgs("hx6620_setNScans"), QString("0"));
        QCOMPARE(axisLow(*app, QwtPlot::xBottom), 0.0);
        QCOMPARE(axisHigh(*app, QwtPlot::xBottom), 1.0e-6);
        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(sampleCount(*app, i), 0);
        app->autoscaleButton->setChecked(false);
        app->autoscaleButton->setChecked(true);
        QCOMPARE(axisHigh(*app, QwtPlot::xBottom), 1.0e-6);
    }

    // After "Stop DAQ" the buffers still hold the previous record, laid out for its own scan
    // count and channels; replotting (the axis dialogs' OK does) must not show it under the
    // layout of the acquisition that was stopped.
    void stoppedAcquisitionShowsNoStaleRecord()
    {
        auto app = makeReal("\"baseFreq\": 1000000");
        QVERIFY(app);
        enableChannels(*app, 0x3);
        app->daqPanel->Scans->setValue(200);
        app->startButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);
        QCOMPARE(sampleCount(*app, 1), 200);

        enableChannels(*app, 0x2);
        app->daqPanel->Scans->setValue(100);
        app->daqPanel->Start->setCurrentIndex(1);
        app->startButton->click();
        QCOMPARE(app->running, 1);
        app->startButton->click();
        QCOMPARE(app->running, 0);
        app->updatePlot();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(sampleCount(*app, i), 0);
    }
};

QTEST_MAIN(tst_acquisition)
#include "tst_acquisition.moc"
