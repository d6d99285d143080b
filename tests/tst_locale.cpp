// Under a decimal-comma locale (process C locale and Qt's locale alike) every number the panel
// writes or reads uses the point. The locale is built for the run when the system lacks it.
#include <QtTest>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <clocale>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <qwt_plot.h>
#include <qwt_scale_draw.h>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "axisConfig.h"
#include "hx6500fp_digitCtrl.h"
#include "hx6500fp_fcEnterAddress.h"
#include "hx6500fp_fcEnterAddressFc.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_clockConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "myQwtPlotPicker.h"

namespace {

// Serves as the name for setlocale(), as the directory name below LOCPATH and as the value of
// LC_ALL; the three must agree.
const char *const commaLocale = "de_DE.UTF-8";

// Formats through the C library, so the decimal sign follows the process locale, which is what
// initTestCase() wants to see. Output is cut at 63 characters.
QString formatted(const char *format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return QString::fromLatin1(buf);
}

// Makes the decimal-comma locale loadable: the system's when it has it, else one compiled
// with localedef into dir (pointed to by LOCPATH). Returns why it failed, or an empty text.
QString provideCommaLocale(const QString &dir)
{
    // This only probes whether the locale loads. The process goes back to "C" and takes up the
    // comma later, when main() creates the QApplication.
    if (std::setlocale(LC_ALL, commaLocale)) {
        std::setlocale(LC_ALL, "C");
        return QString();
    }
    // Given an output path with a slash, localedef writes a directory there instead of adding to
    // the system's locale archive, so no special rights are needed.
    const QByteArray target = (dir + "/" + commaLocale).toLocal8Bit();
    const QByteArray command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
    const int rc = std::system(command.constData());
    // Has to be set before the next setlocale(), which searches it. That call decides about
    // success; the status of localedef only goes into the message, as it is non-zero for mere
    // warnings too.
    qputenv("LOCPATH", dir.toLocal8Bit());
    if (!std::setlocale(LC_ALL, commaLocale))
        return QString("cannot build %1 with localedef (status %2; Debian package \"locales\")")
            .arg(commaLocale)
            .arg(rc);
    std::setlocale(LC_ALL, "C");
    return QString();
}

} // namespace

class tst_locale : public QObject
{
    Q_OBJECT

    hx6620_fc fc;

    // Builds a panel and has its modal question answered with the given text. The answer must be
    // set up before the constructor runs, because a modal dialog opened in there blocks until
    // someone replies.
    std::unique_ptr<hx6620fp_App> makePanel(const char *answer)
    {
        ModalAnswerer answerer;
        answerer.answerText(answer);
        auto app = std::make_unique<hx6620fp_App>(&fc);
        // QVERIFY leaves its function with a plain return, which does not compile where a value is
        // returned; the lambda gives it a void function. After a failure the panel is still handed
        // back, with the test marked as failed.
        [&] { QVERIFY(answerer.waitDone(5000)); }();
        return app;
    }

private slots:
    // The run really is under the comma: the C library and Qt's own default both write it.
    void initTestCase()
    {
        QCOMPARE(formatted("%g", 2.5), QString("2,5"));
        // Under the "C" locale strtod() would stop at the comma and give 2.
        QCOMPARE(std::strtod("2,5", nullptr), 2.5);
        QCOMPARE(QLocale().decimalPoint(), QChar(','));
        hx6500fp_setModelText(fc.modelText());
    }

    // Shown with the point in every floating format, taken back when typed with it; a typed
    // comma is the point.
    void digitControl_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("shown");
        QTest::newRow("general") << QByteArray("%g") << "2.5";
        QTest::newRow("float") << QByteArray("%3.3f") << "2.500";
        QTest::newRow("exponent") << QByteArray("%e") << "2.500000e+00";
        QTest::newRow("Exponent") << QByteArray("%E") << "2.500000E+00";
    }
    void digitControl()
    {
        QFETCH(QByteArray, format);
        QFETCH(QString, shown);
        QWidget window;
        auto *c = new hx6500fp_digitCtrl(-1e12, 1e12, 1e-12, format.constData(), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        c->setValue(2.5);
        QCOMPARE(c->text(), shown);
        // Created after setValue(), so it sees the typed entry alone: three characters and Return
        // must make one signal, not one for each key.
        QSignalSpy changed(c, qOverload<double>(&hx6500fp_digitCtrl::valueChanged));
        c->setFocus();
        c->selectAll();
        QTest::keyClicks(c, "2.7");
        QTest::keyClick(c, Qt::Key_Return);
        QCOMPARE(c->value(), 2.7);
        QCOMPARE(changed.count(), 1);
        // Stepping starts from the value shown.
        c->setValue(2.5);
        c->stepBy(1);
        QCOMPARE(c->value(), 2.5 + 1e-12);

        c->selectAll();
        QTest::keyClicks(c, "3,");
        // Checked in the middle of the entry: the comma has to become the point as it is typed,
        // not when Return ends the input.
        QCOMPARE(c->text(), QString("3."));
        QTest::keyClicks(c, "75");
        QTest::keyClick(c, Qt::Key_Return);
        QCOMPARE(c->value(), 3.75);
    }

    // Every floating field of the panel: "1,25" typed is 1.25, shown with the point.
    void typedComma_data()
    {
        QTest::addColumn<QString>("field");
        // The whole text() of the field, suffix included, down to the blank after the V of the
        // axis limit.
        QTest::addColumn<QString>("shown");
        QTest::newRow("channel offset") << "offset" << "1.250";
        QTest::newRow("clock threshold") << "threshold" << "1.250";
        QTest::newRow("value axis limit") << "limit" << "1.250 V ";
        QTest::newRow("custom unit offset") << "unitOffset" << "1.250000000 V";
        QTest::newRow("multiplier") << "multiplier" << "1.25";
    }
    void typedComma()
    {
        QFETCH(QString, field);
        QFETCH(QString, shown);
        auto app = makePanel("Run In Demo Mode");
        QWidget *window = nullptr;
        QAbstractSpinBox *box = nullptr;
        // QAbstractSpinBox has no value(), so each branch supplies a reader for its own kind of
        // field. The reader keeps a bare pointer into the panel; app must therefore live until the
        // last comparison.
        std::function<double()> value;
        if (field == "offset" || field == "threshold") {
            QDoubleSpinBox *b = field == "offset" ? app->fePanel->chanTabs[0]->offset : app->fePanel->TabClock->offset;
            window = app->fePanel;
            box = b;
            value = [b] { return b->value(); };
        } else if (field == "multiplier") {
            hx6500fp_digitCtrl *m = app->yAxisCfg->multiplier;
            window = app->yAxisCfg;
            box = m;
            value = [m] { return m->value(); };
        } else {
            QDoubleSpinBox *b = field == "limit" ? app->yAxisCfg->lowerLimit : app->yAxisCfg->offsetBox;
            window = app->yAxisCfg;
            box = b;
            value = [b] { return b->value(); };
        }
        // Return may also press the dialog's OK: its limits are then in order.
        app->yAxisCfg->upperLimit->setValue(5.0);
        // A checkable group box disables its children while it is unchecked, and a disabled field
        // takes no typing.
        app->yAxisCfg->unitGroup->setChecked(true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        box->setFocus();
        // With everything selected the first key replaces the old number; otherwise the new digits
        // would be inserted into it.
        box->selectAll();
        QTest::keyClicks(box, "1,25");
        QTest::keyClick(box, Qt::Key_Return);
        // A field that dropped the comma would give 125, and one that stopped reading at it would
        // give 1.
        QCOMPARE(value(), 1.25);
        QCOMPARE(box->text(), shown);
        window->hide();
    }

    // The read-out under the plot.
    void readOut_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("volts") << QString() << "1.500 ms, 2.500 V";
        QTest::newRow("custom unit") << "g" << "1.500 ms, 2.500 g";
    }
    void readOut()
    {
        QFETCH(QString, unit);
        QFETCH(QString, text);
        QWidget canvas;
        myQwtPlotPicker picker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand, QwtPicker::AlwaysOn,
                               &canvas);
        // No plot stands behind this picker, so the axis limits are set by hand. On an axis 0.01
        // long the position 0.0015 is written as 1.500 ms, and an empty unitName falls back to V.
        picker.xLow = 0.0;
        picker.xHigh = 0.01;
        picker.yLow = -10.0;
        picker.yHigh = 10.0;
        picker.unitName = unit;
        QCOMPARE(picker.trackerTextF(QPointF(0.0015, 2.5)).text(), text);
    }

    // The axis dialog: its range label and its fields, the multiplier included.
    void axisDialog()
    {
        axisConfig d(nullptr, nullptr, true);
        for (QDoubleSpinBox *box : {d.lowerLimit, d.upperLimit}) {
            // Range and decimals come before the values, because QDoubleSpinBox clamps and rounds
            // in setValue() according to the settings in force at that moment.
            box->setRange(-10.24, 10.24);
            box->setDecimals(3);
        }
        d.lowerLimit->setValue(-1.5);
        d.upperLimit->setValue(2.25);
        d.offsetBox->setValue(0.25);
        d.multiplier->setValue(2.0);
        d.unitGroup->setChecked(true);
        d.unitEdit->setText("g");
        // (-1.5 - 0.25) * 2 and (2.25 - 0.25) * 2
        QCOMPARE(d.rangeLabel->text(), QString("Range:  -3.500000 .. 4.000000  g"));
        QCOMPARE(d.lowerLimit->text(), QString("-1.500"));
        QCOMPARE(d.offsetBox->cleanText(), QString("0.250000000"));

        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.multiplier->setFocus();
        d.multiplier->selectAll();
        QTest::keyClicks(d.multiplier, "2.75");
        QTest::keyClick(d.multiplier, Qt::Key_Return);
        QCOMPARE(d.multiplier->value(), 2.75);
        // The label must follow the typed multiplier: (-1.5 - 0.25) * 2.75 = -4.8125 and (2.25 -
        // 0.25) * 2.75 = 5.5.
        QCOMPARE(d.rangeLabel->text(), QString("Range:  -4.812500 .. 5.500000  g"));
        d.lowerLimit->setFocus();
        d.lowerLimit->selectAll();
        QTest::keyClicks(d.lowerLimit, "-0.5");
        QTest::keyClick(d.lowerLimit, Qt::Key_Return);
        QCOMPARE(d.lowerLimit->value(), -0.5);
    }

    // The panel's labels, fields, lists and scales.
    void demoPanel()
    {
        auto app = makePanel("Run In Demo Mode");
        hx6620fp_daqConfigWidget *daq = app->daqPanel;
        QCOMPARE(daq->sampFreqLabel->text(), QString("Sampling Frequency: <b>625.00 kHz</b>"));
        // The setting acts as a power of two: 3 divides by 8, and 625 / 8 = 78.125. Both labels
        // show five significant digits, so the number of decimals changes with the value.
        daq->Decim->setValue(3);
        QCOMPARE(daq->sampFreqLabel->text(), QString("Sampling Frequency: <b>78.125 kHz</b>"));
        QCOMPARE(app->fePanel->vRefCombo->itemText(1), QString("4.50000 V"));
        QCOMPARE(app->fePanel->vRefCombo->itemText(8), QString("-0.00450 V"));
        QDoubleSpinBox *offset = app->fePanel->chanTabs[0]->offset;
        offset->setValue(1.25);
        QCOMPARE(offset->text(), QString("1.250"));
        QCOMPARE(offset->valueFromText("-2.5"), -2.5);
        QCOMPARE(app->plot->axisScaleDraw(QwtPlot::yLeft)->label(2.5).text(), QString("2.5"));
    }

    // The simulator's file with fractions, and what the panel sends it.
    void simulatorFile()
    {
        // The fractions are exact in binary, so they can be compared without rounding doubts. A
        // reader that followed the comma locale would stop at the point and take 312750 for the
        // frequency.
        QVERIFY(SimSystem::load(SimSystem::oneCard(R"("baseFreq": 312750.5, "vrefs": [0.0, 1.25, -0.0625])", 0.001)));
        auto app = makePanel("Auto Find");
        QCOMPARE(app->baseFreq, 312750.5);
        QCOMPARE(app->fePanel->vRefCombo->itemText(1), QString("1.25000 V"));
        SimSystem::resetCounts();
        app->fePanel->chanTabs[0]->offset->setValue(0.25);
        QCOMPARE(SimSystem::lastArgs("hx6620_setChanConfig"), QString("1, 1, 0, 1, 0.25, 1"));
        // QComboBox emits activated() for a user's choice, not for setCurrentIndex(), so the
        // signal is sent directly. Index 2 is the third entry of vrefs, -0.0625.
        emit app->fePanel->vRefCombo->activated(2);
        QCOMPARE(SimSystem::voltRefOutput(SimSystem::oneCardResource), -0.0625);
        // The simulator's state is shared by the whole process; the tests that follow expect the
        // default system again.
        SimSystem::loadDefault();
    }

    // The remembered file: written and read back the same.
    void rememberedFile()
    {
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        // Points both dialogs at an empty temporary directory, so that the user's own remembered
        // addresses neither influence the test nor get overwritten.
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        {
            // The first dialog is gone before the second one is built, so the values can reach the
            // second only by way of the file.
            hx6500fp_fcEnterAddress d(&fc);
            d.rows[0]->descriptorBox->setEditText("TCPIP0::192.168.2.100::INSTR");
            d.rows[0]->fcNumberBox->setCurrentIndex(3);
            QStringList descriptors;
            QList<int> numbers;
            d.getAddresses(descriptors, numbers);
        }
        hx6500fp_fcEnterAddress again(&fc);
        again.loadAddresses();
        // Unset before the comparisons, since a failing one returns at once and would leave the
        // variable set for later code.
        qunsetenv("ALLUSERSPROFILE");
        QCOMPARE(again.countBox->currentIndex(), 0);
        QCOMPARE(again.rows[0]->descriptorBox->currentText(), QString("TCPIP0::192.168.2.100::INSTR"));
        QCOMPARE(again.rows[0]->fcNumberBox->currentIndex(), 3);
    }
};

// Written out instead of using QTEST_MAIN because the locale has to be loadable before the
// QApplication exists. If it cannot be provided, the run ends with status 1 and no test is
// started.
int main(int argc, char **argv)
{
    // Holds the compiled locale that LOCPATH may point to, so it must outlive the application and
    // the tests; its destructor removes the directory.
    QTemporaryDir localeDir;
    const QString problem = provideCommaLocale(localeDir.path());
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(problem));
        return 1;
    }
    // Qt's locale comes from the environment, and QApplication sets the C locale from it.
    qputenv("LC_ALL", commaLocale);
    QApplication app(argc, argv);
    tst_locale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_locale.moc"
