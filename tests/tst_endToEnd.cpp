// The whole road of one acquisition against a simulated system: start-up with Auto Find,
// configuration, start, software trigger, the status lamp following the card, and the plot
// showing exactly the samples the card delivered.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <memory>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "hx6500fp_led.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"

class tst_endToEnd : public QObject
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
    }

    // The search's pool threads idle until they expire; end them before the process exits so
    // that none is still being torn down then.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    void softwareTriggeredAcquisition()
    {
        // Real time: the card stays in Ready until the trigger, then records 1000 scans at
        // 1 MHz / 2^7 = 7812.5 Hz, about 128 ms, i.e. a few polls in Running.
        QVERIFY(SimSystem::load(SimSystem::oneCard(
            R"("baseFreq": 1000000, "noise": 0.001, "channels": [
                {"waveform": "dc", "dc": 0.25},
                {"waveform": "sine", "amplitude": 2.0, "frequency": 50},
                {"waveform": "triangle", "amplitude": 1.0, "frequency": 20},
                {"waveform": "square", "amplitude": 0.5, "frequency": 100}])",
            1.0)));

        ModalAnswerer answerer;
        answerer.answerText("Auto Find");
        auto app = std::make_unique<hx6620fp_App>(&fc);
        QVERIFY(answerer.waitDone(10000));
        QCOMPARE(app->demo, 0);
        QVERIFY(app->d_vi != 0);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));

        for (int i = 0; i < 4; ++i)
            app->fePanel->chanTabs[i]->enabled->setChecked(i == 1 || i == 3);
        app->daqPanel->Scans->setValue(1000);
        app->daqPanel->Decim->setValue(7);
        app->daqPanel->Trig->setCurrentIndex(0);
        app->daqPanel->Start->setCurrentIndex(1);

        // The lamp's text at every blink, i.e. the state named by the poll before.
        QStringList seen;
        connect(app->statusLed, &hx6500fp_led::valueToggled, this, [&] { seen << app->statusLed->text(); });
        SimSystem::resetCounts();
        QTest::mouseClick(app->startButton, Qt::LeftButton);
        QCOMPARE(app->startButton->text(), QString("Stop DAQ"));
        QVERIFY(!app->feButton->isEnabled() && !app->daqButton->isEnabled());
        QCOMPARE(SimSystem::lastArgs("hx6620_setChanPattern"), QString("10"));
        QCOMPARE(SimSystem::lastArgs("hx6620_setITRI"), QString("0"));

        QTRY_COMPARE(app->statusLed->text(), QString("  Ready"));
        QTRY_VERIFY(seen.count("  Ready") >= 2);
        QVERIFY(app->trigButton->isEnabled());
        QTest::mouseClick(app->trigButton, Qt::LeftButton);
        QCOMPARE(SimSystem::lastArgs("hx6620_pulseITRI"), QString("2"));
        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);

        QVERIFY2(seen.contains("Running"), qPrintable(seen.join('|')));
        QCOMPARE(seen.count(), SimSystem::callCount("hx6620_checkAcquisition"));
        QCOMPARE(app->statusLed->text(), QString(" Stopped"));
        QCOMPARE(app->statusLed->value(), 0);
        QCOMPARE(app->startButton->text(), QString("Start DAQ"));
        QVERIFY(app->feButton->isEnabled() && app->daqButton->isEnabled() && !app->trigButton->isEnabled());
        QCOMPARE(SimSystem::callCount("hx6620_readAcquisition"), 1);

        // The plot holds exactly what the card delivered, against the scan times.
        QCOMPARE(int(app->curves[0]->dataSize()), 0);
        QCOMPARE(int(app->curves[2]->dataSize()), 0);
        for (int c : {1, 3}) {
            const QVector<double> delivered = SimSystem::lastRead(c + 1);
            QCOMPARE(delivered.size(), 1000);
            QCOMPARE(int(app->curves[c]->dataSize()), 1000);
            for (int j = 0; j < 1000; ++j) {
                const QPointF p = app->curves[c]->sample(j);
                QCOMPARE(p.x(), j / 7812.5);
                QCOMPARE(p.y(), delivered[j]);
            }
        }
        QCOMPARE(app->plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 999 / 7812.5);
        // The 2 V sine of channel 2 is visible: the autoscaled value axis reaches it.
        app->plot->replot();
        QVERIFY(app->plot->axisScaleDiv(QwtPlot::yLeft).upperBound() >= 1.9);
    }
};

QTEST_MAIN(tst_endToEnd)
#include "tst_endToEnd.moc"
