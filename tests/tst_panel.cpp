// Card panel: construction in demo and real mode, DAQ dialog, channel tabs, front-end dialog.
#include <QtTest>

#include <QComboBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <QWhatsThis>
#include <algorithm>
#include <memory>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include "ModalAnswerer.h"
#include "axisConfig.h"
#include "myQwtPlotPicker.h"
#include <QGroupBox>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_widget.h>
#include "SimSystem.h"
#include "TestPanel.h"
#include "hx6500fp_About.h"
#include "hx6500fp_binSwitch.h"
#include "hx6500fp_led.h"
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
    // Filtering on the application object shows the events of all widgets, so dialogs that the
    // panel creates and deletes by itself are caught too. A QApplication must exist by then.
    ShowRecorder() { qApp->installEventFilter(this); }
    ~ShowRecorder() override { qApp->removeEventFilter(this); }
    // titles and geometries grow together, so an index found in one is valid in the other. labels
    // is one flat list over all dialogs and has no such link.
    QStringList titles;
    QStringList labels;
    QList<QRect> geometries;

protected:
    // Runs before the dialog handles its Show event and copies what it needs, because a wait
    // message may be gone by the time the test looks. Returning false lets the event go on to the
    // dialog.
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() == QEvent::Show)
            if (auto *d = qobject_cast<QDialog *>(obj)) {
                titles << d->windowTitle();
                geometries << d->geometry();
                for (QLabel *l : d->findChildren<QLabel *>())
                    labels << l->text();
            }
        return false;
    }
};

// Must equal the resource name written in oneCardSystem; the tests use it to ask the simulator
// what the card holds.
const char *const resource = "VXI0::4::INSTR";
// Negative as a signed status, so the panel treats it as an error. oneCardSystem gives this code
// the text in failText, and the two must stay the same.
const char *const failStatus = "0xBFFF0015";
const char *const failText = "sim timeout";

// A system with one carrier holding one 6620 described by cardFields (JSON object members).
QByteArray oneCardSystem(const QByteArray &cardFields = QByteArray(), const QByteArray &faults = "[]")
{
    // The members are pasted in as they stand, without outer braces: "gains": [] becomes {"code":
    // "0x6620", "gains": []}. With no members the comma is left out too, or the JSON would not
    // parse. faults is a complete array, and the default [] means that no call fails.
    QByteArray card = R"({"code": "0x6620")";
    if (!cardFields.isEmpty())
        card += ", " + cardFields;
    card += "}";
    return R"({"timeScale": 0.001, "carriers": [{"id": "rack", "model": 6500, "positions": [)" + card +
           R"(]}], "resources": [{"name": "VXI0::4::INSTR", "kind": "vxi", "carrier": "rack", "slot": 4}],
              "messages": {"0xBFFF0015": "sim timeout"}, "faults": )" +
           faults + "}";
}

// callText is the call as the panel words it, with variable names instead of values. For
// "hx6620_calibrate(d_vi)" the result is "hx6620_calibrate(d_vi) failed due to [sim timeout]"
// followed by the question line.
QString errorBoxText(const QString &callText)
{
    return callText + " failed due to [" + failText + "]\nDo you want to exit?";
}

} // namespace

// Each test builds its own panel with makeDemo or makeReal, acts on its controls and compares them
// with the simulator's call log. The system has to be loaded before a real panel is built, because
// construction already reads from the card and writes to it. The panels all point to the one fc
// member, which outlives them.
class tst_panel : public QObject
{
    Q_OBJECT

    hx6620_fc fc;

    std::unique_ptr<hx6620fp_App> makeDemo()
    {
        return TestPanel::demo(fc);
    }

    // Builds a panel with a session on the simulated card. The "Auto Find" answer is queued before
    // construction, which asks for it. Only that one answer is prepared, so a test that expects a
    // further box during construction builds the panel itself and queues more answers in the order
    // the boxes appear.
    std::unique_ptr<hx6620fp_App> makeReal()
    {
        ModalAnswerer answerer;
        answerer.answerText("Auto Find");
        auto app = std::make_unique<hx6620fp_App>(&fc);
        // QVERIFY leaves its function with a plain return, which does not compile in one that
        // returns a pointer; the lambda gives it a void function. A failure is recorded, but the
        // panel is still handed back.
        [&] { QVERIFY(answerer.waitDone(5000)); }();
        return app;
    }

    // Gives the logged calls of one function in the order they were made, arguments included, so a
    // comparison checks number, order and values at once. The bracket in the prefix keeps a name
    // from matching longer names that begin with it. The list is empty if there was no such call.
    QStringList calls(const char *function)
    {
        QStringList out;
        const QString prefix = QString::fromLatin1(function) + "(";
        for (const QString &line : SimSystem::callLog())
            if (line.startsWith(prefix))
                out << line;
        return out;
    }

private slots:
    void initTestCase()
    {
        hx6500fp_setModelText(fc.modelText());
    }

    void init()
    {
        // The gain table is process-wide: every test starts from the start-up table.
        const ViUInt16 startUp[8] = {1, 2, 5, 10, 20, 50, 100, 0};
        // The eighth entry is 0 and gets no line in the gain lists, which is why tests with this
        // table expect seven gains.
        std::copy(startUp, startUp + 8, gainArr);
        // Also discards what earlier tests did to the card. Tests such as
        // constructionWritesDefaults count calls without a reset and depend on each load starting
        // a new log.
        QVERIFY(SimSystem::load(oneCardSystem()));
    }

    // The status group says when the panel runs in demo mode, and only then.
    void demoModeLabel()
    {
        auto demo = makeDemo();
        demo->show();
        QVERIFY(demo->demoLabel->isVisible());
        QCOMPARE(demo->demoLabel->text(), QString("Demo Mode"));
        QVERIFY(!demo->demoLabel->toolTip().isEmpty() && !demo->demoLabel->whatsThis().isEmpty());
        QCOMPARE(demo->demoLabel->parentWidget(), static_cast<QWidget *>(demo->statusGroup));
        auto real = makeReal();
        QVERIFY(!real->demo);
        // Shown before the check: a child of a hidden window is not visible in either mode, and
        // the test would then pass without proving anything.
        real->show();
        QVERIFY(!real->demoLabel->isVisible());
    }

    void demoConstruction()
    {
        // Clears the log first, so that what is checked next comes from the construction alone.
        SimSystem::resetCounts();
        auto app = makeDemo();
        // Only the frame asks for the libraries' revisions (no session); the panel calls nothing.
        for (const QString &call : SimSystem::callLog())
            QVERIFY2(call == "hx6500_getRevision()" || call == "hx6620_revision_query()", qPrintable(call));
        QVERIFY(app->demo);
        QCOMPARE(app->d_vi, ViSession(0));
        QCOMPARE(app->baseFreq, 625000.0);
        auto *about = qobject_cast<hx6500fp_About *>(app->aboutDialog);
        QVERIFY(about);
        // Both letters are A: the demo frequency of 625000 Hz is below 1 MHz, and the start-up
        // gain table has no 1000 in eighth place. See modelString_data for the other combinations.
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
            // Curves are indexed from 0 but named from 1, so curves[2] below is channel 3.
            QCOMPARE(app->curves[i]->title().text(), QString("Ch %1").arg(i + 1));
            QCOMPARE(app->curves[i]->plot(), app->plot);
        }
        QCOMPARE(app->curves[2]->pen().color(), QColor(Qt::yellow));

        // Axis dialogs, picker and zoomer.
        QCOMPARE(app->yAxisCfg->lowerLimit->suffix(), QString(" V "));
        QCOMPARE(app->yAxisCfg->upperLimit->minimum(), -10.24);
        QCOMPARE(app->yAxisCfg->upperLimit->decimals(), 3);
        QVERIFY(app->yAxisCfg->rangeGroup->isCheckable());
        QVERIFY(!app->xAxisCfg->rangeGroup->isCheckable());
        QCOMPARE(app->xAxisCfg->upperLimit->suffix(), QString(" sec "));
        QCOMPARE(app->xAxisCfg->upperLimit->decimals(), 6);
        QCOMPARE(app->unitMult, 1.0);
        // The panel keeps its own copy of the upper limit; it has to start equal to the dialog's,
        // or the plot and the dialog would disagree from the outset.
        QCOMPARE(app->yMax, app->yAxisCfg->upperLimit->value());
        QCOMPARE(app->plot->axisWidget(QwtPlot::yLeft)->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(app->plot->axisWidget(QwtPlot::xBottom)->toolTip(), QString("Click to edit the range."));
        QCOMPARE(app->picker->trackerMode(), QwtPicker::AlwaysOn);
        QCOMPARE(app->zoomer->trackerMode(), QwtPicker::AlwaysOff);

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
        // Four channel tabs come first, then clock and synch, so index 3 is channel 4 and index 5
        // the synch input.
        QCOMPARE(fe->tabs->count(), 6);
        QCOMPARE(fe->tabs->tabText(3), QString("Chan 4"));
        QCOMPARE(fe->tabs->tabText(5), QString("Synch"));

        // The demo list in its display form: five decimals, a sign only on negative values, and
        // the position in the list as the index that setVref takes.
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
        // The click below returns with the dialog still open, so this answer is given only while
        // waitDone runs the event loop. That is what lets the test see the dialog visible first
        // and hidden afterwards.
        answerer.answerWith([](QWidget *w) { static_cast<QDialog *>(w)->hide(); });
        app->feButton->click();
        QVERIFY(app->fePanel->isVisible());
        QVERIFY(answerer.waitDone(5000));
        QVERIFY(!app->fePanel->isVisible());
        // The DAQ dialog is modal, yet this click returns as well, so its own OK button can be
        // pressed from here without a queued answer.
        app->daqButton->click();
        QVERIFY(app->daqPanel->isVisible());
        app->daqPanel->okButton->click();
        QVERIFY(!app->daqPanel->isVisible());
    }

    void samplingFrequency_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("decim");
        QTest::addColumn<QString>("number");
        // The frequency is the base divided by two to the power of the decimation, in kHz. 1000000
        // / 16 is 62500 Hz, shown as 62.500; 1000000 / 1024 is 976.56 Hz, shown as 0.977.
        QTest::newRow("1MHz N0") << 1000000.0 << 0 << "1000.00";
        QTest::newRow("1MHz N4") << 1000000.0 << 4 << "62.500";
        QTest::newRow("1MHz N10") << 1000000.0 << 10 << "0.977";
        QTest::newRow("demo N0") << 625000.0 << 0 << "625.00";
        QTest::newRow("demo N3") << 625000.0 << 3 << "78.125";
        // The number of decimals changes at 100 kHz: two from there up, three below. This row pins
        // the limit itself to the two-decimal side.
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
        // Called directly because assigning baseFreq emits nothing, and in the rows with
        // decimation 0 the spin box already holds that value and reports no change.
        daq->updateSamplingFreq();
        QCOMPARE(daq->sampFreqLabel->text(), "Sampling Frequency: <b>" + number + " kHz</b>");
        QCOMPARE(daq->sampFreqLabel->textFormat(), Qt::RichText);
        // isHidden asks only about the label's own state. isVisible would be false here in any
        // case, since the dialog has not been opened.
        QVERIFY(!daq->sampFreqLabel->isHidden());
    }

    void samplingFrequencyFollowsClockAndDecimation()
    {
        auto app = makeDemo();
        hx6620fp_daqConfigWidget *daq = app->daqPanel;
        QCOMPARE(daq->sampFreqLabel->text(), QString("Sampling Frequency: <b>625.00 kHz</b>"));
        daq->Clock->setCurrentIndex(1);
        QVERIFY(daq->sampFreqLabel->isHidden());
        // A change of decimation while another clock is chosen must not bring the label back. The
        // value is still taken up: on return to the first clock the label shows 625 / 8 = 78.125.
        daq->Decim->setValue(3);
        QVERIFY(daq->sampFreqLabel->isHidden());
        daq->Clock->setCurrentIndex(0);
        QVERIFY(!daq->sampFreqLabel->isHidden());
        QCOMPARE(daq->sampFreqLabel->text(), QString("Sampling Frequency: <b>78.125 kHz</b>"));

        // The other controls leave the label alone.
        daq->sampFreqLabel->setText("marker");
        // A needless recomputation would overwrite the marker, even where it gave the same number
        // as before.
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
        // The step of 2 applies to the arrows only; an odd number that is set directly is kept and
        // not rounded.
        daq->Scans->setValue(101);
        QCOMPARE(daq->Scans->value(), 101);
        QCOMPARE(daq->Decim->maximum(), 10);
        QCOMPARE(daq->Trig->count(), 4);
        QCOMPARE(daq->Trig->itemText(3), QString("Motherboard"));
        QCOMPARE(daq->Start->itemText(1), QString("By trigger"));
        QVERIFY(daq->isModal());
    }

    // ---- real mode: construction ----

    void modelString_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QString>("model");
        QTest::addColumn<double>("base");
        // The first letter is B from a base frequency of 1000000 Hz upwards and A below it; the
        // second is B if the eighth gain is 1000 and A otherwise. The AA row sits just under the
        // limit with 999999.9.
        QTest::newRow("BB") << QByteArray(R"("baseFreq": 1000000, "gains": [1, 2, 5, 10, 20, 50, 100, 1000])")
                            << "6620-BB" << 1000000.0;
        QTest::newRow("AA") << QByteArray(R"("baseFreq": 999999.9, "gains": [1, 2, 5, 10, 20, 50, 100])")
                            << "6620-AA" << 999999.9;
        QTest::newRow("BA") << QByteArray(R"("baseFreq": 1000000, "gains": [1, 2, 5, 10, 20, 50, 100])")
                            << "6620-BA" << 1000000.0;
        QTest::newRow("AB") << QByteArray(R"("baseFreq": 625000, "gains": [1, 2, 5, 10, 20, 50, 100, 1000])")
                            << "6620-AB" << 625000.0;
        // Here 1000 is the fourth gain. Only the eighth place counts, so the second letter remains
        // A.
        QTest::newRow("1000 not eighth") << QByteArray(R"("baseFreq": 1000000, "gains": [1, 10, 100, 1000])")
                                         << "6620-BA" << 1000000.0;
    }
    void modelString()
    {
        QFETCH(QByteArray, card);
        QFETCH(QString, model);
        QFETCH(double, base);
        QVERIFY(SimSystem::load(oneCardSystem(card + R"(, "firmware": "4.5.6.7")")));
        auto app = makeReal();
        QVERIFY(!app->demo);
        QCOMPARE(app->baseFreq, base);
        auto *about = qobject_cast<hx6500fp_About *>(app->aboutDialog);
        QCOMPARE(about->deviceModel(), model);
        QCOMPARE(about->revision(), QString("4.5.6.7"));
        // One read of the gain set serves both the model letter and the gain lists.
        QCOMPARE(SimSystem::callCount("hx6620_getGainSet"), 1);
    }

    void gainListFromCard()
    {
        QVERIFY(SimSystem::load(oneCardSystem(R"("gains": [1, 2, 5, 10, 20, 50, 100, 1000])")));
        auto app = makeReal();
        for (hx6620fp_chanConfigTab *tab : app->fePanel->chanTabs) {
            QCOMPARE(tab->gain->count(), 8);
            QCOMPARE(tab->gain->itemText(7), QString("1000"));
        }
        // The card description names no base frequency, so this is the simulator's own default of
        // 1 MHz.
        QCOMPARE(app->daqPanel->sampFreqLabel->text(), QString("Sampling Frequency: <b>1000.00 kHz</b>"));
    }

    // The card's base frequency is unusable: a positive default, and the user is told.
    void invalidBaseFrequency_data()
    {
        QTest::addColumn<QByteArray>("value");
        // JSON has no number for this or for infinity, so both are passed as quoted words. All
        // four rows must lead to the same replacement value.
        QTest::newRow("nan") << QByteArray(R"("nan")");
        QTest::newRow("inf") << QByteArray(R"("inf")");
        QTest::newRow("zero") << QByteArray("0");
        QTest::newRow("negative") << QByteArray("-1000000");
    }
    void invalidBaseFrequency()
    {
        QFETCH(QByteArray, value);
        QVERIFY(SimSystem::load(oneCardSystem(R"("gains": [1, 2, 5, 10, 20, 50, 100, 1000], "baseFreq": )" + value)));
        ModalAnswerer answerer;
        // Answers are used in the order they are queued: first the choice made during
        // construction, then the warning about the frequency. A missing second box leaves an
        // answer unused, and waitDone fails.
        answerer.answerText("Auto Find");
        answerer.answer(QMessageBox::Ok);
        auto app = std::make_unique<hx6620fp_App>(&fc);
        QVERIFY(answerer.waitDone(5000));
        QCOMPARE(answerer.titles.size(), 2);
        QCOMPARE(answerer.titles[1], QString("Korvid 6620 SFP Warning message"));
        QVERIFY2(answerer.texts[1].contains("625000 Hz is assumed"), qPrintable(answerer.texts[1]));
        QCOMPARE(app->baseFreq, 625000.0);
        // The assumed 625000 Hz gives the first A, while the gain set was read normally and still
        // gives the B.
        QCOMPARE(qobject_cast<hx6500fp_About *>(app->aboutDialog)->deviceModel(), QString("6620-AB"));
        QCOMPARE(app->daqPanel->sampFreqLabel->text(), QString("Sampling Frequency: <b>625.00 kHz</b>"));
    }

    // No environment record: nothing is read through it; default frequency, letter A, no references.
    void environmentUnavailable()
    {
        // The fault names no call number, so each read of this attribute fails, while reads of
        // other attributes go on working. The card does offer 1 MHz and two references; none of
        // that may show up in the panel.
        QVERIFY(SimSystem::load(oneCardSystem(R"("baseFreq": 1000000, "vrefs": [0.0, 4.5])",
                                              R"([{"function": "viGetAttribute", "status": "0xBFFF0015",
                                                   "attribute": "0x3FFF000A"}])")));
        ModalAnswerer answerer;
        answerer.answerText("Auto Find");
        answerer.answer(QMessageBox::No);  // the panel's query
        answerer.answer(QMessageBox::Ok);  // the frequency assumed
        answerer.answer(QMessageBox::No);  // the front-end dialog's query
        auto app = std::make_unique<hx6620fp_App>(&fc);
        QVERIFY(answerer.waitDone(5000));
        const QString envText = errorBoxText("viGetAttribute(d_vi, VI_ATTR_USER_DATA, &instEnv)");
        // The first text belongs to the session choice and is skipped. The middle one is compared
        // with itself because only part of its wording is fixed, which the next line checks; the
        // list still proves number and order of the boxes.
        QCOMPARE(answerer.texts.mid(1), QStringList({envText, answerer.texts.value(2), envText}));
        QVERIFY(answerer.texts[2].contains("625000 Hz is assumed"));
        QCOMPARE(app->baseFreq, 625000.0);
        QCOMPARE(qobject_cast<hx6500fp_About *>(app->aboutDialog)->deviceModel(), QString("6620-AA"));
        QCOMPARE(app->fePanel->vRefCombo->count(), 0);
        QVERIFY(!app->fePanel->vRefCombo->isEnabled());
        // Picking a reference is then harmless too.
        ModalAnswerer again;
        again.answer(QMessageBox::No);
        // Fails at the attribute read again, so one more error box appears and the call returns
        // before it uses the list or the interface, both of which are missing.
        app->fePanel->setVref(0);
        QVERIFY(again.waitDone(5000));
        QCOMPARE(SimSystem::callCount("hx6500_setVoltRefOutput"), 0);
    }

    void failingGainSetKeepsTable()
    {
        QVERIFY(SimSystem::load(oneCardSystem(R"("gains": [1, 2, 5, 10, 20, 50, 100, 1000])",
                                              R"([{"function": "hx6620_getGainSet", "status": "0xBFFF0015"}])")));
        ModalAnswerer answerer;
        answerer.answerText("Auto Find");
        answerer.answer(QMessageBox::No);
        auto app = std::make_unique<hx6620fp_App>(&fc);
        QVERIFY(answerer.waitDone(5000));
        // The card would report eight gains. After the failed read the table from init must be
        // intact, so the list has seven entries and the eighth place is still 0.
        QCOMPARE(app->fePanel->chanTabs[0]->gain->count(), 7);
        QCOMPARE(gainArr[6], ViUInt16(100));
        QCOMPARE(gainArr[7], ViUInt16(0));
    }

    void failingRevisionShowsEmpty()
    {
        QVERIFY(SimSystem::load(oneCardSystem(R"("firmware": "4.5.6.7")",
                                              R"([{"function": "hx6620_revision_query", "status": "0xBFFF0015"}])")));
        ModalAnswerer answerer;
        answerer.answerText("Auto Find");
        answerer.answer(QMessageBox::No);
        auto app = std::make_unique<hx6620fp_App>(&fc);
        QVERIFY(answerer.waitDone(5000));
        // The card does have a firmware text, but after a failed query the panel must show nothing
        // in its place.
        QCOMPARE(qobject_cast<hx6500fp_About *>(app->aboutDialog)->revision(), QString());
    }

    // Building the front-end dialog writes every channel's and both inputs' defaults.
    void constructionWritesDefaults()
    {
        auto app = makeReal();
        // The logged arguments are channel, source, coupling, gain, offset and termination. Each
        // tab writes once during construction, in channel order, with the gain as its value and
        // not as its index.
        QCOMPARE(calls("hx6620_setChanConfig"),
                 QStringList({"hx6620_setChanConfig(1, 1, 0, 1, 0, 1)", "hx6620_setChanConfig(2, 1, 0, 1, 0, 1)",
                              "hx6620_setChanConfig(3, 1, 0, 1, 0, 1)", "hx6620_setChanConfig(4, 1, 0, 1, 0, 1)"}));
        // The arguments are termination and threshold of the clock input, then the same two for
        // the synch input.
        QCOMPARE(calls("hx6620_setFEconf"), QStringList({"hx6620_setFEconf(1, 0, 1, 0)"}));
        // One read-back follows each write. It agrees with the controls, so no second write comes
        // after it.
        QCOMPARE(SimSystem::callCount("hx6620_getChanConfig"), 4);
        QCOMPARE(SimSystem::callCount("hx6620_getFEconf"), 1);
        QCOMPARE(SimSystem::callCount("hx6500_setVoltRefOutput"), 0);
        QVERIFY(!app->fePanel->isVisible());
    }

    // Each checked call's text, as the error box shows it.
    void callTexts_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("callText");
        // Builds a fault list with one entry that makes only the given call of a function fail,
        // counted from the loading of the system. fault("hx6620_getFEconf", 2) lets the read
        // during construction succeed and fails the next. The attribute is added only for
        // viGetAttribute, where it limits the count to reads of that attribute.
        auto fault = [](const char *fn, int call, const char *attribute = nullptr) {
            QByteArray f = "[{\"function\": \"" + QByteArray(fn) + "\", \"status\": \"0xBFFF0015\", \"call\": " +
                           QByteArray::number(call);
            if (attribute)
                f += ", \"attribute\": \"" + QByteArray(attribute) + "\"";
            return f + "}]";
        };
        QTest::newRow("getGainSet") << fault("hx6620_getGainSet", 1) << "construct"
                                    << "hx6620_getGainSet(d_vi, gainArr)";
        // The frame's own revision query (no session) comes first.
        QTest::newRow("revision_query")
            << fault("hx6620_revision_query", 2) << "construct"
            << "hx6620_revision_query(d_vi, driverRevision, instrumentFirmwareRevision)";
        QTest::newRow("setChanConfig")
            << fault("hx6620_setChanConfig", 1) << "construct"
            << "hx6620_setChanConfig(d_vi, this->chan, source->currentIndex(), coup->value(), "
               "gainArr[gain->currentIndex()], offset->value(), term->value())";
        QTest::newRow("getChanConfig") << fault("hx6620_getChanConfig", 1) << "construct"
                                       << "hx6620_getChanConfig(d_vi, this->chan, &src, &cp, &gn, &off, &tm)";
        QTest::newRow("setFEconf") << fault("hx6620_setFEconf", 1) << "construct"
                                   << "hx6620_setFEconf(d_vi, TabClock->term->value(), TabClock->offset->value(), "
                                      "TabSynch->term->value(), TabSynch->offset->value())";
        QTest::newRow("getFEconf") << fault("hx6620_getFEconf", 1) << "construct"
                                   << "hx6620_getFEconf(d_vi, &termClk, &offsetClk, &termSynch, &offsetSynch)";
        // The panel reads this attribute first and the front-end dialog second. The third read,
        // used in the next row, is the one made by setVref.
        QTest::newRow("viGetAttribute front-end")
            << fault("viGetAttribute", 2, "0x3FFF000A") << "construct"
            << "viGetAttribute(d_vi, VI_ATTR_USER_DATA, &instEnv)";
        QTest::newRow("viGetAttribute setVref")
            << fault("viGetAttribute", 3, "0x3FFF000A") << "setVref"
            << "viGetAttribute(d_vi, VI_ATTR_USER_DATA, &instEnv)";
        QTest::newRow("setVoltRefOutput")
            << fault("hx6500_setVoltRefOutput", 1) << "setVref"
            << "instEnv->head.ifVref->setVoltRefOutput(instEnv->head.libEnv, vRefs[idx])";
        // Construction uses up four writes, one for each channel, so the fifth is the first one
        // caused by a changed control.
        QTest::newRow("setChanConfig on change") << fault("hx6620_setChanConfig", 5) << "offset"
            << "hx6620_setChanConfig(d_vi, this->chan, source->currentIndex(), coup->value(), "
               "gainArr[gain->currentIndex()], offset->value(), term->value())";
        QTest::newRow("getFEconf on change") << fault("hx6620_getFEconf", 2) << "threshold"
            << "hx6620_getFEconf(d_vi, &termClk, &offsetClk, &termSynch, &offsetSynch)";
        QTest::newRow("calibrate") << fault("hx6620_calibrate", 1) << "calibrate" << "hx6620_calibrate(d_vi)";
    }
    void callTexts()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, action);
        QFETCH(QString, callText);
        QVERIFY(SimSystem::load(oneCardSystem(R"("vrefs": [0.0, 4.5, -4.5])", fault)));
        ModalAnswerer answerer;
        answerer.answerText("Auto Find");
        // Errors during construction hold up the constructor, so their answer must be queued
        // before it. For the other actions an answer left over here would make the first waitDone
        // fail.
        if (action == "construct")
            answerer.answer(QMessageBox::No);
        auto app = std::make_unique<hx6620fp_App>(&fc);
        QVERIFY(answerer.waitDone(5000));
        if (action != "construct") {
            // Proves that the wait message was shown at all; the check inside the answer below
            // proves that it has gone again by then.
            ShowRecorder recorder;
            answerer.answerWith([&](QWidget *w) {
                // The calibration's wait message has gone before the failure is reported.
                for (QWidget *top : QApplication::topLevelWidgets())
                    QVERIFY(!top->isVisible() || top->windowTitle() != "Korvid 6620 SFP calibration");
                // No keeps the test process alive; Yes would end it with status 0.
                static_cast<QMessageBox *>(w)->button(QMessageBox::No)->click();
            });
            if (action == "setVref")
                app->fePanel->setVref(1);
            else if (action == "offset")
                app->fePanel->chanTabs[0]->offset->setValue(1.5);
            else if (action == "threshold")
                app->fePanel->TabClock->offset->setValue(1.5);
            else if (action == "calibrate")
                app->fePanel->calibrate();
            QVERIFY(answerer.waitDone(5000));
            if (action == "calibrate")
                QVERIFY(recorder.titles.contains("Korvid 6620 SFP calibration"));
        }
        // Exactly one error box may follow the session choice. A failed write or read-back must
        // not set off further calls that report the failure again.
        QCOMPARE(answerer.texts.mid(1), QStringList({errorBoxText(callText)}));
        QCOMPARE(answerer.titles.last(), QString("Korvid 6620 SFP Error message"));
    }

    // ---- channel tabs ----

    void demoChangesReachNothing()
    {
        auto app = makeDemo();
        SimSystem::resetCounts();
        hx6620fp_chanConfigTab *tab = app->fePanel->chanTabs[1];
        tab->gain->setCurrentIndex(4);
        // Setting the index from code does not emit activated, so the tests emit it themselves to
        // act as a user's choice.
        emit tab->gain->activated(4);
        tab->offset->setValue(1.0);
        tab->coup->setValue(1);
        tab->setHwConfig();
        tab->getHwConfig();
        app->fePanel->TabSynch->offset->setValue(1.0);
        app->fePanel->getHwConfig();
        emit app->fePanel->vRefCombo->activated(3);
        // The whole log is compared, so reads are ruled out as well as writes.
        QCOMPARE(SimSystem::callLog(), QStringList());
    }

    void userChangeSends_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("sent");
        // Index 4 of the gain table is 20, and the value is what must be sent.
        QTest::newRow("gain 20 by value") << "gain" << "2, 1, 0, 20, 0, 1";
        // The test sets 6.0, the box limits it to 4.9, and the limited value is the one that
        // reaches the card.
        QTest::newRow("offset clamped") << "offset" << "2, 1, 0, 1, 4.9, 1";
        QTest::newRow("source") << "source" << "2, 3, 0, 1, 0, 1";
        QTest::newRow("coupling AC") << "coup" << "2, 1, 1, 1, 0, 1";
        QTest::newRow("termination 50") << "term" << "2, 1, 0, 1, 0, 0";
    }
    void userChangeSends()
    {
        QFETCH(QString, control);
        QFETCH(QString, sent);
        auto app = makeReal();
        // Tab index 1 is channel 2, hence the leading 2 in the expected arguments.
        hx6620fp_chanConfigTab *tab = app->fePanel->chanTabs[1];
        SimSystem::resetCounts();
        if (control == "gain") {
            tab->gain->setCurrentIndex(4);
            emit tab->gain->activated(4);
        } else if (control == "offset") {
            tab->offset->setValue(6.0);
        } else if (control == "source") {
            tab->source->setCurrentIndex(3);
            emit tab->source->activated(3);
        } else if (control == "coup") {
            tab->coup->setValue(1);
        } else {
            tab->term->setValue(0);
        }
        // One write with what the box holds, one read-back, which agrees.
        QCOMPARE(calls("hx6620_setChanConfig"), QStringList({"hx6620_setChanConfig(" + sent + ")"}));
        QCOMPARE(SimSystem::callCount("hx6620_getChanConfig"), 1);
        // A change on a channel tab must not send the clock and synch settings along with it.
        QCOMPARE(SimSystem::callCount("hx6620_setFEconf"), 0);
        if (control == "gain")
            QCOMPARE(tab->gain->currentText(), QString("20"));
        if (control == "offset")
            QCOMPARE(tab->offset->value(), 4.9);
    }

    // Programmatic combo changes send nothing; only activation does.
    void comboReadBackDoesNotWrite()
    {
        auto app = makeReal();
        hx6620fp_chanConfigTab *tab = app->fePanel->chanTabs[0];
        SimSystem::resetCounts();
        tab->source->setCurrentIndex(3);
        tab->gain->setCurrentIndex(5);
        // A null name counts the calls of all functions together.
        QCOMPARE(SimSystem::callCount(nullptr), 0);
        tab->getHwConfig();
        QCOMPARE(tab->source->currentIndex(), 1);
        QCOMPARE(tab->gain->currentIndex(), 0);
        QCOMPARE(SimSystem::callCount("hx6620_setChanConfig"), 0);
    }

    // A switch the read-back moves writes once more, with the card's value.
    void switchReadBackWritesOnce()
    {
        auto app = makeReal();
        hx6620fp_chanConfigTab *tab = app->fePanel->chanTabs[2];
        {
            // With its signals blocked the switch moves without a write, which leaves the control
            // and the card apart on purpose.
            QSignalBlocker block(tab->coup);
            tab->coup->setValue(1);
        }
        SimSystem::resetCounts();
        tab->getHwConfig();
        QCOMPARE(tab->coup->value(), 0);
        // The sequence is read, switch moves back to 0, its change signal writes, and the card is
        // read once more. That second read agrees with the controls and ends the chain.
        QCOMPARE(calls("hx6620_setChanConfig"), QStringList({"hx6620_setChanConfig(3, 1, 0, 1, 0, 1)"}));
        QCOMPARE(SimSystem::callCount("hx6620_getChanConfig"), 2);
    }

    // The card stores offsets on a 5 mV grid: 0.003 reads back as 0.005, which is sent once more
    // and then agrees.
    void offsetReadBackConverges()
    {
        auto app = makeReal();
        hx6620fp_chanConfigTab *tab = app->fePanel->chanTabs[0];
        SimSystem::resetCounts();
        tab->offset->setValue(0.003);
        // Write 0.003, read 0.005 and move the box, write 0.005, read 0.005 again: two writes and
        // two reads.
        QCOMPARE(calls("hx6620_setChanConfig"), QStringList({"hx6620_setChanConfig(1, 1, 0, 1, 0.003, 1)",
                                                             "hx6620_setChanConfig(1, 1, 0, 1, 0.005, 1)"}));
        QCOMPARE(SimSystem::callCount("hx6620_getChanConfig"), 2);
        QCOMPARE(tab->offset->value(), 0.005);
    }

    // A card whose read-back never agrees with what it was sent: one further write with its
    // value, then the panel shows what the card reported and writes no more.
    void unsettledReadBackWritesOnceMore()
    {
        QVERIFY(SimSystem::load(oneCardSystem(R"("misbehave": {"offsetStep": 0.25})")));
        auto app = makeReal();
        hx6620fp_chanConfigTab *tab = app->fePanel->chanTabs[0];
        SimSystem::resetCounts();
        tab->offset->setValue(1.0);
        // This card reports 0.25 more than it was sent. 1.0 comes back as 1.25, which is sent and
        // comes back as 1.5. The box then shows 1.5, but no third write follows; without that
        // limit the exchange would not end.
        QCOMPARE(calls("hx6620_setChanConfig"), QStringList({"hx6620_setChanConfig(1, 1, 0, 1, 1, 1)",
                                                             "hx6620_setChanConfig(1, 1, 0, 1, 1.25, 1)"}));
        QCOMPARE(SimSystem::callCount("hx6620_getChanConfig"), 2);
        QCOMPARE(tab->offset->value(), 1.5);
    }

    void gainNotInTableKeepsSelection()
    {
        auto app = makeReal();
        hx6620fp_chanConfigTab *tab = app->fePanel->chanTabs[0];
        tab->gain->setCurrentIndex(4);
        emit tab->gain->activated(4);  // the card now holds gain 20
        const ViUInt16 saved = gainArr[4];
        gainArr[4] = 25;  // the table no longer knows 20
        tab->gain->setCurrentIndex(2);
        // The card reports 20, for which the altered table has no entry, so the list keeps index 2
        // instead of jumping to some other gain.
        tab->getHwConfig();
        gainArr[4] = saved;
        QCOMPARE(tab->gain->currentIndex(), 2);
    }

    // An empty gain list never indexes the table with -1: the first entry is sent.
    void emptyGainListSendsFirstEntry()
    {
        QVERIFY(SimSystem::load(oneCardSystem(R"("gains": [])")));
        auto app = makeReal();
        hx6620fp_chanConfigTab *tab = app->fePanel->chanTabs[0];
        QCOMPARE(tab->gain->count(), 0);
        QCOMPARE(tab->gain->currentIndex(), -1);
        // With no entry selected the index is -1, and index 0 is used in its place. After an empty
        // gain set the first table entry is 0, which is the fourth argument here.
        QCOMPARE(calls("hx6620_setChanConfig").first(), QString("hx6620_setChanConfig(1, 1, 0, 0, 0, 1)"));
        SimSystem::resetCounts();
        tab->offset->setValue(1.0);
        QCOMPARE(calls("hx6620_setChanConfig"), QStringList({"hx6620_setChanConfig(1, 1, 0, 0, 1, 1)"}));
        QCOMPARE(tab->offset->value(), 1.0);
    }

    // A failing read-back leaves every control as it was.
    void failingReadBackKeepsControls()
    {
        auto app = makeReal();
        hx6620fp_chanConfigTab *tab = app->fePanel->chanTabs[0];
        hx6620fp_feConfigWidget *fe = app->fePanel;
        SimSystem::resetCounts();
        // Added only after construction, because the constructor reads the same settings and would
        // run into the faults itself.
        SimSystem::addFault("hx6620_getChanConfig", SimSystem::status(failStatus));
        SimSystem::addFault("hx6620_getFEconf", SimSystem::status(failStatus));
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::No);
        answerer.answer(QMessageBox::No);
        // Controls that differ from the card: a read-back would move them.
        tab->source->setCurrentIndex(2);
        tab->gain->setCurrentIndex(3);
        {
            // Switches and spin boxes send on a change of value. Unblocked, these lines would
            // write to the card and remove the very difference the test needs.
            QSignalBlocker b1(tab->coup), b2(tab->term), b3(tab->offset);
            tab->coup->setValue(1);
            tab->term->setValue(0);
            tab->offset->setValue(-1.5);
        }
        tab->getHwConfig();
        {
            QSignalBlocker b1(fe->TabClock->offset), b2(fe->TabSynch->term);
            fe->TabClock->offset->setValue(2.0);
            fe->TabSynch->term->setValue(0);
        }
        fe->getHwConfig();
        QVERIFY(answerer.waitDone(5000));
        QCOMPARE(answerer.texts.size(), 2);
        QCOMPARE(tab->source->currentIndex(), 2);
        QCOMPARE(tab->gain->currentIndex(), 3);
        QCOMPARE(tab->coup->value(), 1);
        QCOMPARE(tab->term->value(), 0);
        QCOMPARE(tab->offset->value(), -1.5);
        QCOMPARE(fe->TabClock->offset->value(), 2.0);
        QCOMPARE(fe->TabSynch->term->value(), 0);
        // Reporting the failure is all that may happen; the differing controls must not be sent to
        // the card either.
        QCOMPARE(SimSystem::callCount("hx6620_setChanConfig") + SimSystem::callCount("hx6620_setFEconf"), 0);
    }

    // After "Reset Device" the dialog shows what the card holds, and nothing is written: a
    // successful reset brings the defaults back, a failed one leaves the card's own settings.
    void resetShowsCardSettings_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("cardReset");
        // The second column says whether the card carries out the reset. A warning status is
        // positive and the reset still takes place; with the error status it does not.
        QTest::newRow("success") << QString() << true;
        QTest::newRow("warning") << "0x3FFF0077" << true;
        QTest::newRow("failure") << QString(failStatus) << false;
    }
    void resetShowsCardSettings()
    {
        QFETCH(QString, fault);
        QFETCH(bool, cardReset);
        auto app = makeReal();
        hx6620fp_feConfigWidget *fe = app->fePanel;
        hx6620fp_chanConfigTab *tab = fe->chanTabs[1];
        // The card's settings, set through the dialog.
        tab->source->setCurrentIndex(3);
        emit tab->source->activated(3);
        tab->gain->setCurrentIndex(4);
        emit tab->gain->activated(4);
        tab->offset->setValue(1.25);
        tab->coup->setValue(1);
        tab->term->setValue(0);
        fe->TabClock->offset->setValue(1.0); // the card holds 0.9765625
        fe->TabSynch->term->setValue(0);
        // Controls that differ from the card: only a read-back brings them to its values.
        {
            // Blocked, so these values exist only in the dialog. Because they did not reach the
            // card, they must disappear in all rows, whether or not the reset succeeded.
            QSignalBlocker b1(fe->chanTabs[3]->coup), b2(fe->TabSynch->offset);
            fe->chanTabs[3]->coup->setValue(1);
            fe->TabSynch->offset->setValue(2.0);
        }
        fe->chanTabs[3]->gain->setCurrentIndex(2);

        SimSystem::resetCounts();
        ModalAnswerer answerer;
        if (!fault.isEmpty()) {
            QVERIFY(SimSystem::addFault("hx6620_reset", SimSystem::status(qPrintable(fault))));
            // A warning box is closed with Ok. The error box asks whether to exit, and No keeps
            // the test running.
            answerer.answer(cardReset ? QMessageBox::Ok : QMessageBox::No);
        }
        app->resetButton->click();
        QVERIFY(answerer.waitDone(5000));
        QCOMPARE(answerer.texts.size(), fault.isEmpty() ? 0 : 1);

        // In a plain read-back a moved switch writes once, as switchReadBackWritesOnce shows. The
        // refresh after a reset moves switches too, but must write nothing, or it could change the
        // card it is meant to display.
        QCOMPARE(SimSystem::callCount("hx6620_setChanConfig"), 0);
        QCOMPARE(SimSystem::callCount("hx6620_setFEconf"), 0);
        QCOMPARE(SimSystem::callCount("hx6620_getChanConfig"), 4);
        QCOMPARE(SimSystem::callCount("hx6620_getFEconf"), 1);
        // Every control shows the card.
        for (int c = 0; c < 4; ++c) {
            SimSystem::Channel card;
            // The tabs are indexed from 0, while the simulator numbers channels from 1.
            QVERIFY(SimSystem::chanConfig(resource, 1, c + 1, card));
            hx6620fp_chanConfigTab *t = fe->chanTabs[c];
            QCOMPARE(t->source->currentIndex(), card.source);
            // Compared by value, since the card holds the gain itself and the list only an index
            // into gainArr.
            QCOMPARE(int(gainArr[t->gain->currentIndex()]), card.gain);
            QCOMPARE(t->offset->value(), card.offset);
            QCOMPARE(t->coup->value(), card.coupling);
            QCOMPARE(t->term->value(), card.termination);
        }
        SimSystem::FrontEnd card;
        QVERIFY(SimSystem::feConfig(resource, 1, card));
        QCOMPARE(fe->TabClock->term->value(), card.clockTerm);
        QCOMPARE(fe->TabSynch->term->value(), card.synchTerm);
        // The card holds more digits than the box shows: 0.9765625 appears as 0.977, so the
        // expected value is rounded to three decimals as well.
        QCOMPARE(fe->TabClock->offset->value(), std::round(card.clockThreshold * 1000) / 1000);
        QCOMPARE(fe->TabSynch->offset->value(), std::round(card.synchThreshold * 1000) / 1000);
        // What that is: the reset state, or what was set before the failed reset.
        if (cardReset) {
            QCOMPARE(tab->source->currentIndex(), 1);
            QCOMPARE(tab->gain->currentIndex(), 0);
            QCOMPARE(tab->offset->value(), 0.0);
            QCOMPARE(tab->coup->value(), 0);
            QCOMPARE(tab->term->value(), 1);
            QCOMPARE(fe->TabClock->offset->value(), 0.0);
            QCOMPARE(fe->TabSynch->term->value(), 1);
        } else {
            QCOMPARE(tab->source->currentIndex(), 3);
            QCOMPARE(tab->gain->currentText(), QString("20"));
            QCOMPARE(tab->offset->value(), 1.25);
            QCOMPARE(tab->coup->value(), 1);
            QCOMPARE(tab->term->value(), 0);
            QCOMPARE(fe->TabClock->offset->value(), 0.977);
            QCOMPARE(fe->TabSynch->term->value(), 0);
        }
        QCOMPARE(fe->chanTabs[3]->coup->value(), 0);
        QCOMPARE(fe->chanTabs[3]->gain->currentIndex(), 0);
        QCOMPARE(fe->TabSynch->offset->value(), 0.0);
    }

    // ---- front-end dialog ----

    // Both inputs go in one call; the card's step of 25/256 V is sent back once.
    void thresholdSendsBothInputs()
    {
        auto app = makeReal();
        hx6620fp_feConfigWidget *fe = app->fePanel;
        // Done before the log is cleared. The later calls must carry this 0 along, although only
        // the clock threshold is changed then.
        fe->TabSynch->term->setValue(0);
        SimSystem::resetCounts();
        fe->TabClock->offset->setValue(1.0);
        QCOMPARE(calls("hx6620_setFEconf"),
                 QStringList({"hx6620_setFEconf(1, 1, 0, 0)", "hx6620_setFEconf(1, 0.977, 0, 0)"}));
        QCOMPARE(SimSystem::callCount("hx6620_getFEconf"), 2);
        QCOMPARE(fe->TabClock->offset->value(), 0.977);
        QCOMPARE(SimSystem::callCount("hx6620_setChanConfig"), 0);
    }

    // A number typed into a field that writes to the card is sent once, when it is committed;
    // the text is not rewritten while it is typed.
    void typedValueSentOnCommit_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<double>("shown");
        for (const char *commit : {"return", "leave"}) {
            // 1.25 lies on the card's 5 mV grid and reads back unchanged, so a single write is
            // expected.
            QTest::addRow("offset, %s", commit)
                << "offset" << commit << "1.25" << QStringList{"hx6620_setChanConfig(2, 1, 0, 1, 1.25, 1)"} << 1.25;
            // The card's nearest step of 25/256 V to 1.5 is 1.46484375, sent back once as shown.
            QTest::addRow("clock threshold, %s", commit)
                << "clock" << commit << "1.5"
                << QStringList{"hx6620_setFEconf(1, 1.5, 1, 0)", "hx6620_setFEconf(1, 1.465, 1, 0)"} << 1.465;
            // -1.2 is nearest to minus twelve steps, -1.171875, shown and sent back as -1.172.
            QTest::addRow("synch threshold, %s", commit)
                << "synch" << commit << "-1.2"
                << QStringList{"hx6620_setFEconf(1, 0, 1, -1.2)", "hx6620_setFEconf(1, 0, 1, -1.172)"} << -1.172;
        }
    }
    void typedValueSentOnCommit()
    {
        QFETCH(QString, field);
        QFETCH(QString, commit);
        QFETCH(QString, typed);
        QFETCH(QStringList, sent);
        QFETCH(double, shown);
        auto app = makeReal();
        hx6620fp_feConfigWidget *fe = app->fePanel;
        QWidget *page = field == "offset" ? static_cast<QWidget *>(fe->chanTabs[1])
                        : field == "clock" ? static_cast<QWidget *>(fe->TabClock)
                                           : static_cast<QWidget *>(fe->TabSynch);
        QDoubleSpinBox *box = field == "offset" ? fe->chanTabs[1]->offset
                              : field == "clock" ? fe->TabClock->offset
                                                 : fe->TabSynch->offset;
        const char *writer = field == "offset" ? "hx6620_setChanConfig" : "hx6620_setFEconf";
        // A box on a tab that is not in front cannot take the focus, so its page is brought
        // forward first.
        fe->tabs->setCurrentWidget(page);
        fe->show();
        // Typing and leaving a field depend on keyboard focus, which a widget has only in an
        // active window.
        QVERIFY(QTest::qWaitForWindowActive(fe));
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        // Selects the old text so that the typed number replaces it.
        box->selectAll();
        SimSystem::resetCounts();
        QTest::keyClicks(box, typed);
        // An exact match shows that the box neither padded nor rounded the text during typing.
        QCOMPARE(box->text(), typed);
        QCOMPARE(SimSystem::callCount(nullptr), 0);
        if (commit == "return")
            QTest::keyClick(box, Qt::Key_Return);
        else
            fe->okButton->setFocus();
        QTRY_COMPARE(calls(writer), sent);
        QCOMPARE(box->value(), shown);
        // Leaving the field after Return sends nothing more.
        fe->okButton->setFocus();
        QApplication::processEvents();
        QCOMPARE(calls(writer), sent);
        // The sum over both writers equals the expected number, so the function that was not
        // expected has not been called either.
        QCOMPARE(SimSystem::callCount("hx6620_setChanConfig") + SimSystem::callCount("hx6620_setFEconf"),
                 sent.size());
        fe->hide();
    }

    // The arrows and the wheel send at once; an arrow after typing steps from the typed value.
    void arrowsAndWheelSendAtOnce()
    {
        auto app = makeReal();
        hx6620fp_feConfigWidget *fe = app->fePanel;
        QDoubleSpinBox *box = fe->chanTabs[0]->offset;
        fe->show();
        QVERIFY(QTest::qWaitForWindowActive(fe));
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        SimSystem::resetCounts();
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(calls("hx6620_setChanConfig"), QStringList({"hx6620_setChanConfig(1, 1, 0, 1, 0.1, 1)"}));

        SimSystem::resetCounts();
        // An angle of -120 is one wheel notch downwards, which takes the 0.1 set by the arrow key
        // back to 0.
        QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QCOMPARE(calls("hx6620_setChanConfig"), QStringList({"hx6620_setChanConfig(1, 1, 0, 1, 0, 1)"}));

        SimSystem::resetCounts();
        box->selectAll();
        QTest::keyClicks(box, "2.5");
        QCOMPARE(SimSystem::callCount(nullptr), 0);
        QTest::keyClick(box, Qt::Key_Up);
        // 2.5 plus one step of 0.1. The typed 2.5 does not go out by itself, so there is one write
        // and not two.
        QCOMPARE(calls("hx6620_setChanConfig"), QStringList({"hx6620_setChanConfig(1, 1, 0, 1, 2.6, 1)"}));
        QCOMPARE(box->value(), 2.6);
        fe->hide();
    }

    // All six tabs are in sight when the dialog opens.
    void frontEndTabsAllVisible()
    {
        auto app = makeDemo();
        hx6620fp_feConfigWidget *fe = app->fePanel;
        // The tab bar gets its final width only when the dialog is laid out for display. If that
        // were too narrow, some tabs would lie outside the bar's rectangle.
        fe->show();
        QVERIFY(QTest::qWaitForWindowExposed(fe));
        QTabBar *bar = fe->tabs->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(bar->tabText(i)));
        fe->hide();
    }

    // In What's This mode every control of the dialogs explains itself with its tooltip's text.
    void dialogControlsHaveHelp()
    {
        auto app = makeDemo();
        for (QWidget *dialog : std::initializer_list<QWidget *>{app->fePanel, app->daqPanel}) {
            int withHelp = 0;
            for (QWidget *w : dialog->findChildren<QWidget *>()) {
                if (w->toolTip().isEmpty())
                    continue;
                QCOMPARE(w->whatsThis(), w->toolTip());
                ++withHelp;
            }
            // Guards against an empty test: with no tooltips at all the loop above would compare
            // nothing and pass.
            QVERIFY(withHelp > 0);
        }
        // Tab index 2 must name channel 3, which shows that the text is made for each channel.
        QCOMPARE(app->fePanel->chanTabs[2]->gain->whatsThis(),
                 QString("Selects the Gain for the input signal line\nfor channel 3."));
    }

    void clockTabDefaults()
    {
        auto app = makeDemo();
        for (hx6620fp_clockConfigTab *tab : {app->fePanel->TabClock, app->fePanel->TabSynch}) {
            QCOMPARE(tab->offset->value(), 0.0);
            QCOMPARE(tab->offset->minimum(), -2.0);
            QCOMPARE(tab->offset->maximum(), 3.5);
            // 25/256 V, the card's own threshold step, so one press of an arrow moves by one step
            // of the card.
            QCOMPARE(tab->offset->singleStep(), 0.09765625);
            QCOMPARE(tab->term->value(), 1);
        }
    }

    void referenceList_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("last");
        QTest::newRow("none") << QByteArray(R"("vrefs": [])") << 0 << QString();
        QTest::newRow("null count") << QByteArray(R"("vrefs": null)") << 0 << QString();
        QTest::newRow("no interface") << QByteArray(R"("vrefInterface": false, "vrefs": [1.0])") << 0 << QString();
        QByteArray many = R"("vrefs": [)";
        // Gives 0 to 6.0 in steps of 0.25. The panel keeps at most 20 references, so the last one
        // shown is number 19 from zero, 19 * 0.25 = 4.75.
        for (int i = 0; i < 25; ++i)
            many += (i ? ", " : "") + QByteArray::number(i * 0.25);
        QTest::newRow("25 values") << many + "]" << 20 << "4.75000 V";
        QTest::newRow("three") << QByteArray(R"("vrefs": [0.0, 4.5, -0.0045])") << 3 << "-0.00450 V";
    }
    void referenceList()
    {
        QFETCH(QByteArray, card);
        QFETCH(int, items);
        QFETCH(QString, last);
        QVERIFY(SimSystem::load(oneCardSystem(card)));
        auto app = makeReal();
        QComboBox *box = app->fePanel->vRefCombo;
        QCOMPARE(box->count(), items);
        // The count and the list must agree, because an index picked in the list is used on the
        // stored values.
        QCOMPARE(app->fePanel->nVRefs, items);
        QCOMPARE(box->isEnabled(), items != 0);
        if (items) {
            QCOMPARE(box->currentIndex(), 0);
            QCOMPARE(box->itemText(items - 1), last);
        }
        // The first entry is selected when the list is filled, but that must not change the card's
        // output.
        QCOMPARE(SimSystem::callCount("hx6500_setVoltRefOutput"), 0);
    }

    // Opening sends nothing; picking any item sends it, the one shown included.
    void pickingReferenceSendsIt()
    {
        QVERIFY(SimSystem::load(oneCardSystem(R"("vrefs": [0.0, 4.5, -0.45])")));
        auto app = makeReal();
        hx6620fp_feConfigWidget *fe = app->fePanel;
        fe->show();
        QCOMPARE(SimSystem::callCount("hx6500_setVoltRefOutput"), 0);
        // Emitting the signal does not move the selection, which stays at 0. The second emission
        // therefore picks the item already shown, and it has to be sent all the same.
        emit fe->vRefCombo->activated(2);
        QCOMPARE(SimSystem::voltRefOutput(resource), -0.45);
        emit fe->vRefCombo->activated(0);
        QCOMPARE(SimSystem::voltRefOutput(resource), 0.0);
        QCOMPARE(SimSystem::callCount("hx6500_setVoltRefOutput"), 2);
        fe->hide();
    }

    // The status lamp keeps its place and width whichever state it names.
    void statusLampHoldsEveryText()
    {
        auto app = makeDemo();
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        hx6500fp_led *lamp = app->statusLed;
        const QFontMetrics fm(lamp->font());
        // The blanks in front are part of the texts and count towards their width.
        const QStringList texts{"   Idle", "  Armed", "  Synch", "  Ready", "Running", " Stopped", "Stopped",
                                " Unknown"};
        int widest = 0;
        for (const QString &t : texts)
            widest = std::max(widest, fm.horizontalAdvance(t));
        const int width = lamp->width();
        const QSize hint = lamp->minimumSizeHint();
        // The hint has to hold the widest text plus one text height beside it.
        QVERIFY(hint.width() >= fm.height() + widest);
        for (const QString &t : texts) {
            lamp->setText(t);
            // Lets a pending layout change take effect, so that a lamp that grew or shrank would
            // be noticed.
            QApplication::processEvents();
            QCOMPARE(lamp->minimumSizeHint(), hint);
            QCOMPARE(lamp->width(), width);
        }
    }

    void statusLampHelpUnwrapped()
    {
        auto app = makeDemo();
        app->show();
        hx6500fp_led *lamp = app->statusLed;
        const QString text = lamp->whatsThis();
        QVERIFY(text.contains("\t\tthe external synchronization pulse\n"));
        // The help event is sent straight to the lamp, which spares the test from entering What's
        // This mode and clicking.
        QHelpEvent help(QEvent::WhatsThis, QPoint(2, 2), lamp->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(lamp, &help);
        QWidget *popup = nullptr;
        // Qt's popup class is private, so the window can only be recognised by its class name.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QWhatsThat")
                popup = w;
        QVERIFY(popup);
        // As many lines as written (a wrapped one would add one), each one wholly inside.
        const QFontMetrics fm(popup->font());
        const QStringList lines = text.trimmed().split('\n');
        // The limit is one line more than the text has, plus 20 pixels for the margins, so a
        // wrapped line pushes the height towards or past it.
        QVERIFY2(popup->height() < (lines.size() + 1) * fm.lineSpacing() + 20,
                 qPrintable(QString("%1 for %2 lines of %3").arg(popup->height()).arg(lines.size()).arg(fm.lineSpacing())));
        // line is a copy because replace changes the string in place. A tab is measured as one
        // blank, which gives a lower bound for the width needed.
        for (QString line : lines)
            QVERIFY(popup->width() > fm.horizontalAdvance(line.replace('\t', ' ')));
        // Closes the popup so that it does not stay open into the next test.
        QWhatsThis::hideText();
    }

    void demoCalibrateWaitsInCommonLibrary()
    {
        auto app = makeDemo();
        SimSystem::resetCounts();
        ShowRecorder recorder;
        app->fePanel->calibrateButton->click();
        QVERIFY(recorder.titles.contains("Korvid 6620 SFP calibration"));
        QVERIFY(recorder.labels.contains("Calibration in progress, please wait..."));
        // Centred at the size it is shown with.
        const QRect shown = recorder.geometries[recorder.titles.indexOf("Korvid 6620 SFP calibration")];
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Halving odd sizes loses a pixel, so a small distance between the two centres is allowed.
        QVERIFY2((shown.center() - screenCentre).manhattanLength() <= 2,
                 qPrintable(QString("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
        // Its title is not cut: the bar holds the whole title in bold beside an icon and buttons.
        QFont bold = app->fePanel->font();
        bold.setBold(true);
        const int bar = app->fePanel->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        QVERIFY2(shown.width() >= QFontMetrics(bold).horizontalAdvance("Korvid 6620 SFP calibration") + 3 * bar,
                 qPrintable(QString::number(shown.width())));
        // In demo mode the delay of 4000 takes the place of the driver's calibration. The short
        // delay before it occurs in real mode too, as realCalibrateCallsDriver shows.
        QCOMPARE(calls("hx6500_delay"), QStringList({"hx6500_delay(1)", "hx6500_delay(4000)"}));
        QCOMPARE(SimSystem::callCount("hx6620_calibrate"), 0);
        // The wait dialog must be deleted and not just hidden, or each calibration would leave
        // another one behind in the front-end dialog.
        for (QDialog *d : app->fePanel->findChildren<QDialog *>())
            QVERIFY(d->windowTitle() != "Korvid 6620 SFP calibration");
    }

    void realCalibrateCallsDriver()
    {
        auto app = makeReal();
        SimSystem::resetCounts();
        ShowRecorder recorder;
        app->fePanel->calibrate();
        QVERIFY(recorder.titles.contains("Korvid 6620 SFP calibration"));
        QCOMPARE(SimSystem::callCount("hx6620_calibrate"), 1);
        // Without the long delay: the wait message stays for as long as the driver call takes.
        QCOMPARE(calls("hx6500_delay"), QStringList({"hx6500_delay(1)"}));
    }
};

// Supplies main with the application object that widgets need. The include after it brings in the
// meta-object code, which is required because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(tst_panel)
#include "tst_panel.moc"
