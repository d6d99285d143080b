// Card panel: construction in demo and real mode, DAQ dialog, channel tabs, front-end dialog.
#include <QtTest>

#include <QComboBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <memory>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include "ModalAnswerer.h"
#include "hx6500fp_About.h"
#include "hx6500fp_binSwitch.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_clockConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_tables.h"

namespace {

// Records the title and texts of every dialog shown while it lives.
class ShowRecorder : public QObject
{
public:
    ShowRecorder() { qApp->installEventFilter(this); }
    ~ShowRecorder() override { qApp->removeEventFilter(this); }
    QStringList titles;
    QStringList labels;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() == QEvent::Show)
            if (auto *d = qobject_cast<QDialog *>(obj)) {
                titles << d->windowTitle();
                for (QLabel *l : d->findChildren<QLabel *>())
                    labels << l->text();
            }
        return false;
    }
};

} // namespace

class tst_panel : public QObject
{
    Q_OBJECT

    hx6620_fc fc;

    std::unique_ptr<hx6620fp_App> makeDemo()
    {
        ModalAnswerer answerer;
        answerer.answerText("Run In Demo Mode");
        auto app = std::make_unique<hx6620fp_App>(&fc);
        answerer.waitDone(2000);
        return app;
    }

private slots:
    void initTestCase()
    {
        hx6500fp_setModelText(fc.modelText());
    }

    void demoConstruction()
    {
        auto app = makeDemo();
        QVERIFY(app->demo);
        QCOMPARE(app->d_vi, ViSession(0));
        QCOMPARE(app->baseFreq, 625000.0);
        auto *about = qobject_cast<hx6500fp_About *>(app->aboutDialog);
        QVERIFY(about);
        QCOMPARE(about->deviceModel(), QString("6620-AA"));
        QCOMPARE(about->revision(), QString("1.0.1.0 (DEMO)"));

        QCOMPARE(app->running, 0);
        QVERIFY(!app->trigButton->isEnabled());
        QCOMPARE(app->startButton->text(), QString("Start DAQ"));
        QCOMPARE(app->plot->axisScaleDiv(QwtPlot::yLeft).lowerBound(), -10.24);
        QCOMPARE(app->plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 10.24);
        QCOMPARE(app->plot->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 0.0);
        QCOMPARE(app->plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 1.0);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(app->curves[i]->title().text(), QString("Ch %1").arg(i + 1));
            QCOMPARE(app->curves[i]->plot(), app->plot);
        }
        QCOMPARE(app->curves[2]->pen().color(), QColor(Qt::yellow));

        // Gain lists from the start-up table, channel 1 alone enabled.
        hx6620fp_feConfigWidget *fe = app->fePanel;
        for (int i = 0; i < 4; ++i) {
            QComboBox *gain = fe->chanTabs[i]->gain;
            QCOMPARE(gain->count(), 7);
            QCOMPARE(gain->itemText(0), QString("1"));
            QCOMPARE(gain->itemText(6), QString("100"));
            QCOMPARE(fe->chanTabs[i]->enabled->isChecked(), i == 0);
            QCOMPARE(fe->chanTabs[i]->source->currentText(), QString("Single-Ended"));
            QCOMPARE(fe->chanTabs[i]->term->value(), 1);
            QCOMPARE(fe->chanTabs[i]->coup->value(), 0);
        }
        QCOMPARE(fe->tabs->count(), 6);
        QCOMPARE(fe->tabs->tabText(3), QString("Chan 4"));
        QCOMPARE(fe->tabs->tabText(5), QString("Synch"));

        const QStringList refs = {"0.00000 V", "4.50000 V", "0.45000 V", "0.04500 V", "0.00450 V",
                                  "-4.50000 V", "-0.45000 V", "-0.04500 V", "-0.00450 V"};
        QCOMPARE(fe->vRefCombo->count(), refs.size());
        for (int i = 0; i < refs.size(); ++i)
            QCOMPARE(fe->vRefCombo->itemText(i), refs[i]);
        QVERIFY(fe->vRefCombo->isEnabled());
        QCOMPARE(fe->windowTitle(), QString("Korvid 6620 SFP Front-End Configuration"));
        QCOMPARE(app->daqPanel->windowTitle(), QString("Korvid 6620 SFP DAQ Configuration"));
        QVERIFY(!fe->isVisible());
    }

    void configButtonsShowDialogs()
    {
        auto app = makeDemo();
        app->show();
        ModalAnswerer answerer;
        answerer.answerWith([](QWidget *w) { static_cast<QDialog *>(w)->hide(); });
        app->feButton->click();
        QVERIFY(app->fePanel->isVisible());
        QVERIFY(answerer.waitDone(5000));
        QVERIFY(!app->fePanel->isVisible());
        app->daqButton->click();
        QVERIFY(app->daqPanel->isVisible());
        app->daqPanel->okButton->click();
        QVERIFY(!app->daqPanel->isVisible());
    }

    void demoCalibrateShowsWaitMessage()
    {
        auto app = makeDemo();
        ShowRecorder recorder;
        QElapsedTimer clock;
        clock.start();
        app->fePanel->calibrateButton->click();
        QVERIFY(recorder.titles.contains("Korvid 6620 SFP calibration"));
        QVERIFY(recorder.labels.contains("Calibration in progress, please wait..."));
        // The wait dialog is gone afterwards.
        for (QDialog *d : app->fePanel->findChildren<QDialog *>())
            QVERIFY(d->windowTitle() != "Korvid 6620 SFP calibration");
    }

    void samplingFrequency_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("decim");
        QTest::addColumn<QString>("number");
        QTest::newRow("1MHz N0") << 1000000.0 << 0 << "1000.00";
        QTest::newRow("1MHz N4") << 1000000.0 << 4 << "62.500";
        QTest::newRow("1MHz N10") << 1000000.0 << 10 << "0.977";
        QTest::newRow("demo N0") << 625000.0 << 0 << "625.00";
        QTest::newRow("demo N3") << 625000.0 << 3 << "78.125";
        QTest::newRow("exactly 100k") << 100000.0 << 0 << "100.00";
    }
    void samplingFrequency()
    {
        QFETCH(double, base);
        QFETCH(int, decim);
        QFETCH(QString, number);
        auto app = makeDemo();
        app->baseFreq = base;
        hx6620fp_daqConfigWidget *daq = app->daqPanel;
        daq->Decim->setValue(decim);
        daq->updateSamplingFreq();
        QCOMPARE(daq->sampFreqLabel->text(), "Sampling Frequency: <b>" + number + " kHz</b>");
        QCOMPARE(daq->sampFreqLabel->textFormat(), Qt::RichText);
        QVERIFY(!daq->sampFreqLabel->isHidden());
    }

    void samplingFrequencyFollowsClockAndDecimation()
    {
        auto app = makeDemo();
        hx6620fp_daqConfigWidget *daq = app->daqPanel;
        QCOMPARE(daq->sampFreqLabel->text(), QString("Sampling Frequency: <b>625.00 kHz</b>"));
        daq->Clock->setCurrentIndex(1);
        QVERIFY(daq->sampFreqLabel->isHidden());
        daq->Decim->setValue(3);
        QVERIFY(daq->sampFreqLabel->isHidden());
        daq->Clock->setCurrentIndex(0);
        QVERIFY(!daq->sampFreqLabel->isHidden());
        QCOMPARE(daq->sampFreqLabel->text(), QString("Sampling Frequency: <b>78.125 kHz</b>"));

        // The other controls leave the label alone.
        daq->sampFreqLabel->setText("marker");
        daq->Synch->setCurrentIndex(1);
        daq->Start->setCurrentIndex(1);
        daq->Trig->setCurrentIndex(3);
        daq->Scans->setValue(1000);
        QCOMPARE(daq->sampFreqLabel->text(), QString("marker"));
    }

    void daqDefaults()
    {
        auto app = makeDemo();
        hx6620fp_daqConfigWidget *daq = app->daqPanel;
        QCOMPARE(daq->Scans->value(), 100);
        QCOMPARE(daq->Scans->maximum(), 65534);
        QCOMPARE(daq->Scans->singleStep(), 2);
        daq->Scans->setValue(101);
        QCOMPARE(daq->Scans->value(), 101);
        QCOMPARE(daq->Decim->maximum(), 10);
        QCOMPARE(daq->Trig->count(), 4);
        QCOMPARE(daq->Trig->itemText(3), QString("Motherboard"));
        QCOMPARE(daq->Start->itemText(1), QString("By trigger"));
        QVERIFY(daq->isModal());
    }
};

QTEST_MAIN(tst_panel)
#include "tst_panel.moc"
