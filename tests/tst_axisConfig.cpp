/*
 * Drives the axis dialog the way the panel does: build it, apply the value-axis or time-axis
 * set-up, fill in the fields, then run it modally or show it. The tests pin down when OK accepts
 * the limits and what it then does to the autoscale button, which belongs to the caller and is
 * shared with the dialog by pointer. Others check that Cancel undoes nothing, and that the range
 * label converts the limits with offset, multiplier and unit. A modal run blocks, so its button
 * presses are queued on a ModalAnswerer before exec().
 */
#include <QtTest>

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ModalAnswerer.h"
#include "axisConfig.h"
#include "hx6500fp_digitCtrl.h"
#include "hx6500fp_messages.h"

namespace {

// The panel's set-up of the two dialogs.
void setUpValueAxis(axisConfig &d)
{
    for (QDoubleSpinBox *b : {d.lowerLimit, d.upperLimit}) {
        b->setSuffix(" V ");
        b->setRange(-10.24, 10.24);
        b->setDecimals(3);
        b->setSingleStep(0.001);
    }
    // The dialog itself leaves this group without a check box, as construction() verifies. Making
    // it checkable also checks it, so a test that wants no custom range has to uncheck it.
    d.rangeGroup->setCheckable(true);
}

void setUpTimeAxis(axisConfig &d)
{
    for (QDoubleSpinBox *b : {d.lowerLimit, d.upperLimit}) {
        b->setSuffix(" sec ");
        b->setDecimals(6);
        // QDoubleSpinBox rounds its limits to the decimals in force, so the six decimals must be
        // set before the range: at Qt's default of two, 0.001 would become 0.
        b->setSingleStep(0.000001);
        b->setRange(0.0, 0.001);
    }
}

// Matches the exact caption and returns null if no button has it. The callers use the result
// unchecked, so a changed caption has to be changed in the tests too.
QPushButton *button(axisConfig &d, const QString &text)
{
    for (QPushButton *b : d.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class tst_axisConfig : public QObject
{
    Q_OBJECT
private slots:
    // okButton() expects 6620 in the title of the warning box.
    void initTestCase() { hx6500fp_setModelText("6620"); }

    void construction()
    {
        QWidget panel;
        // The dialogs get no parent widget, so this icon gives them one to take over; a blank
        // pixmap is enough for an icon that is not null.
        panel.setWindowIcon(QIcon(QPixmap(16, 16)));
        QPushButton autoscale;
        axisConfig value(&panel, &autoscale, true);
        axisConfig time(&panel, &autoscale, false);
        QCOMPARE(value.windowTitle(), QString("Axis Configuration"));
        QVERIFY(value.isModal());
        QVERIFY(value.parent() == nullptr);
        QVERIFY(!value.windowIcon().isNull());
        QVERIFY(value.unitGroup->isCheckable());
        QVERIFY(!value.unitGroup->isChecked());
        QVERIFY(value.unitEdit->text().isEmpty());
        QCOMPARE(value.multiplier->value(), 1.0);
        QCOMPARE(value.offsetBox->suffix(), QString(" V"));
        QCOMPARE(value.offsetBox->decimals(), 9);
        QCOMPARE(value.offsetBox->minimum(), -10.24);
        QCOMPARE(value.offsetBox->maximum(), 10.24);
        QVERIFY(!value.rangeGroup->isCheckable());
        QVERIFY(value.rangeLabel->font().bold());
        // isVisible() is false for any child of a hidden window, so without show() the checks for
        // hidden widgets would prove nothing. Unlike exec(), show() returns at once even for a
        // modal dialog.
        value.show();
        time.show();
        QVERIFY(value.unitGroup->isVisible());
        QVERIFY(!value.rangeLabel->isVisible());
        QVERIFY(!time.unitGroup->isVisible());
        QVERIFY(button(value, "OK") && button(value, "Cancel"));
    }

    // On the value axis the limits are compared only with a custom range, so 2 .. -2 passes
    // without one. Accepting then sets autoscale to the opposite of the custom range: off to on in
    // the first row, on to off in the second. The time axis has its limits checked without that
    // condition and leaves autoscale alone, and so does a refusal. Equal limits are refused like
    // reversed ones.
    void okButton_data()
    {
        QTest::addColumn<bool>("valueAxis");
        QTest::addColumn<bool>("customRange");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<bool>("autoscaleBefore");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("autoscaleAfter");
        QTest::newRow("value axis, no custom range, limits reversed") << true << false << 2.0 << -2.0 << false
                                                                       << true << true;
        QTest::newRow("value axis, custom range, valid") << true << true << -2.0 << 2.0 << true << true << false;
        QTest::newRow("value axis, custom range, equal limits") << true << true << 1.0 << 1.0 << true << false
                                                                << true;
        QTest::newRow("value axis, custom range, reversed") << true << true << 3.0 << -3.0 << false << false
                                                            << false;
        QTest::newRow("time axis, valid") << false << false << 0.0001 << 0.0002 << true << true << true;
        QTest::newRow("time axis, equal limits") << false << false << 0.0005 << 0.0005 << false << false << false;
    }
    void okButton()
    {
        QFETCH(bool, valueAxis);
        QFETCH(bool, customRange);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(bool, autoscaleBefore);
        QFETCH(bool, accepted);
        QFETCH(bool, autoscaleAfter);
        QWidget panel;
        QPushButton autoscale;
        autoscale.setCheckable(true);
        autoscale.setChecked(autoscaleBefore);
        axisConfig d(&panel, &autoscale, valueAxis);
        if (valueAxis) {
            setUpValueAxis(d);
            // setChecked() has no effect on a group box that is not checkable, so it must follow
            // the set-up.
            d.rangeGroup->setChecked(customRange);
        } else {
            setUpTimeAxis(d);
        }
        // The limits come after the set-up because a spin box clamps and rounds what it is given:
        // at two decimals 0.0001 would be stored as 0.
        d.lowerLimit->setValue(lower);
        d.upperLimit->setValue(upper);

        ModalAnswerer answerer;
        // Press OK; a refusal shows the warning, which is answered, and the dialog is then cancelled.
        // (The click is posted: a box it opens must be answered by the answerer's next poll.)
        answerer.answerWith([&](QWidget *) { QTimer::singleShot(0, button(d, "OK"), &QPushButton::click); });
        // A refusal must leave the dialog open, so two more answers are queued: one for the
        // warning, one that finds the dialog still visible and rejects it, without which exec()
        // would not return.
        if (!accepted) {
            answerer.answer(QMessageBox::Ok);
            answerer.answerWith([&](QWidget *w) {
                QVERIFY(w == &d && d.isVisible());
                d.reject();
            });
        }
        const int result = d.exec();
        QVERIFY(answerer.waitDone());
        QCOMPARE(result == QDialog::Accepted, accepted);
        QCOMPARE(autoscale.isChecked(), autoscaleAfter);
        if (!accepted) {
            QCOMPARE(answerer.titles.value(0), QString("Korvid 6620 SFP"));
            QCOMPARE(answerer.texts.value(0), QString("The lower limit must be below the upper limit."));
        } else {
            QVERIFY(answerer.texts.isEmpty());
        }
    }

    // Cancel does not restore the fields: what was typed is still there afterwards. Autoscale
    // starts on with the custom range checked, a state in which an accepted OK would switch it
    // off.
    void cancelKeepsContents()
    {
        QWidget panel;
        QPushButton autoscale;
        autoscale.setCheckable(true);
        autoscale.setChecked(true);
        axisConfig d(&panel, &autoscale, true);
        setUpValueAxis(d);
        d.unitGroup->setChecked(true);
        d.unitEdit->setText("bar");
        d.lowerLimit->setValue(-1.5);
        ModalAnswerer answerer;
        // Cancel opens no further box, so the click need not be posted as it is for OK.
        answerer.answerWith([&](QWidget *) { button(d, "Cancel")->click(); });
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        QVERIFY(autoscale.isChecked());
        QVERIFY(d.unitGroup->isChecked());
        QCOMPARE(d.unitEdit->text(), QString("bar"));
        QCOMPARE(d.lowerLimit->value(), -1.5);
    }

    // Each end is (limit - offset) * multiplier with six decimals: for the first row (-1 - 1) * 2
    // = -4 and (3 - 1) * 2 = 4. A negative multiplier turns the ends round and they are not
    // sorted, 1 .. -2. Large values stay in fixed notation, and an empty unit still leaves the two
    // spaces before it.
    void rangeLabel_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("mult");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("example") << 1.0 << 2.0 << -1.0 << 3.0 << "bar" << "Range:  -4.000000 .. 4.000000  bar";
        QTest::newRow("negative multiplier") << 0.0 << -0.5 << -2.0 << 4.0 << "mm"
                                             << "Range:  1.000000 .. -2.000000  mm";
        QTest::newRow("largest range") << -10.24 << 1e12 << -10.24 << 10.24 << "x"
                                       << "Range:  0.000000 .. 20480000000000.000000  x";
        QTest::newRow("no unit") << 0.0 << 1.0 << -1.0 << 1.0 << "" << "Range:  -1.000000 .. 1.000000  ";
    }
    void rangeLabel()
    {
        QFETCH(double, offset);
        QFETCH(double, mult);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(QString, unit);
        QFETCH(QString, text);
        QWidget panel;
        QPushButton autoscale;
        axisConfig d(&panel, &autoscale, true);
        setUpValueAxis(d);
        d.offsetBox->setValue(offset);
        d.multiplier->setValue(mult);
        d.lowerLimit->setValue(lower);
        d.upperLimit->setValue(upper);
        // QLineEdit signals only a real change of text, so the "?" makes the next call a change
        // even for the row with an empty unit.
        d.unitEdit->setText("?");
        d.unitEdit->setText(unit);
        QCOMPARE(d.rangeLabel->text(), text);
    }

    void rangeLabelVisibilityFollowsUnitGroupOnly()
    {
        QWidget panel;
        QPushButton autoscale;
        axisConfig d(&panel, &autoscale, true);
        setUpValueAxis(d);
        d.show();
        // Editing unit and limits must not bring up the label while the unit group is unchecked.
        d.unitEdit->setText("bar");
        d.lowerLimit->setValue(-1.0);
        QVERIFY(!d.rangeLabel->isVisible());
        d.unitGroup->setChecked(true);
        QVERIFY(d.rangeLabel->isVisible());
        d.upperLimit->setValue(2.0);
        QVERIFY(d.rangeLabel->isVisible());
        QVERIFY(d.rangeLabel->text().startsWith("Range:  -1.000000 .. 2.000000"));
        d.unitGroup->setChecked(false);
        QVERIFY(!d.rangeLabel->isVisible());
        d.offsetBox->setValue(0.5);
        QVERIFY(!d.rangeLabel->isVisible());
        // The hidden label keeps its text current: with offset 0.5 and multiplier 1, -1 .. 2
        // becomes -1.5 .. 1.5.
        QVERIFY(d.rangeLabel->text().startsWith("Range:  -1.500000 .. 1.500000"));
    }
};

// QTEST_MAIN creates the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(tst_axisConfig)
#include "tst_axisConfig.moc"
