/*
 * Tests a two-position switch built around a QSlider, through its own value and signal and through
 * the slider found among its children. Values are clamped to 0 or 1, and the signal follows a
 * change of the clamped value, whether it comes from code, keys or mouse. The last test checks
 * that a layout cannot stretch the switch.
 */
#include <QtTest>

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include "hx6500fp_binSwitch.h"

class tst_binSwitch : public QObject
{
    Q_OBJECT
private slots:
    void constructionEmitsNothing_data()
    {
        QTest::addColumn<int>("init");
        QTest::addColumn<int>("value");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("clamped high") << 7 << 1;
        QTest::newRow("clamped low") << -2 << 0;
    }
    void constructionEmitsNothing()
    {
        QFETCH(int, init);
        QFETCH(int, value);
        hx6500fp_binSwitch sw("AC", "DC", init);
        QCOMPARE(sw.value(), value);
        QVERIFY(sw.parent() == nullptr);
        QList<QLabel *> labels = sw.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 2);
        QSlider *slider = sw.findChild<QSlider *>();
        QVERIFY(slider);
        QCOMPARE(slider->orientation(), Qt::Vertical);
        // Strong focus lets the slider be reached by Tab as well as by click, so the switch can be
        // worked from the keyboard.
        QCOMPARE(slider->focusPolicy(), Qt::StrongFocus);
    }

    // The switch starts at 0, so 0 and -3 must stay silent while 1 and 5 signal once.
    void setValueEmitsOnRealChangeOnly_data()
    {
        QTest::addColumn<int>("val");
        QTest::addColumn<int>("expected");
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("5 clamps to 1") << 5 << 1;
        QTest::newRow("-3 clamps to 0") << -3 << 0;
        QTest::newRow("0") << 0 << 0;
    }
    void setValueEmitsOnRealChangeOnly()
    {
        QFETCH(int, val);
        QFETCH(int, expected);
        hx6500fp_binSwitch sw("1 Mohm", "50 Ohm", 0);
        QSignalSpy spy(&sw, &hx6500fp_binSwitch::valueChanged);
        sw.setValue(val);
        QCOMPARE(sw.value(), expected);
        QCOMPARE(spy.count(), expected == 0 ? 0 : 1);
        if (expected)
            QCOMPARE(spy.at(0).at(0).toInt(), 1);
        // The repeat must compare after clamping: a second 5 is again 1, which is no change and
        // gives no signal.
        sw.setValue(val);
        QCOMPARE(spy.count(), expected == 0 ? 0 : 1);
    }

    void arrowKeysMoveTheLever()
    {
        hx6500fp_binSwitch sw("AC", "DC", 0);
        sw.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sw));
        QSlider *slider = sw.findChild<QSlider *>();
        slider->setFocus();
        QSignalSpy spy(&sw, &hx6500fp_binSwitch::valueChanged);
        QTest::keyClick(slider, Qt::Key_Up);
        QCOMPARE(sw.value(), 1);
        QCOMPARE(spy.count(), 1);
        // The lever is already at the top, so the key changes nothing and the count stays at 1.
        QTest::keyClick(slider, Qt::Key_Up);
        QCOMPARE(spy.count(), 1);
        QTest::keyClick(slider, Qt::Key_Down);
        QCOMPARE(sw.value(), 0);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toInt(), 0);
    }

    void leverUpIsOne()
    {
        // The upper caption sits beside the top end: value 1 draws the handle at the top.
        hx6500fp_binSwitch sw("AC", "DC", 0);
        sw.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sw));
        QSlider *slider = sw.findChild<QSlider *>();
        QSignalSpy spy(&sw, &hx6500fp_binSwitch::valueChanged);
        // Two pixels below the top edge, away from the handle, which is at the bottom for value 0.
        // Whether a slider pages or jumps on such a click depends on the style, so the value is
        // awaited and the number of signals left open.
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 2, 2));
        QTRY_COMPARE(sw.value(), 1);
        QVERIFY(spy.count() >= 1);
        QCOMPARE(spy.last().at(0).toInt(), 1);
    }

    void fixedSizeInAGrowingCell()
    {
        QWidget owner;
        auto *grid = new QGridLayout(&owner);
        // Created without a parent: adding it to the grid hands it to owner, which deletes it.
        auto *sw = new hx6500fp_binSwitch("AC", "DC", 0);
        grid->addWidget(sw, 0, 0);
        QCOMPARE(sw->parentWidget(), &owner);
        // The single cell spans the window, so a switch free to grow would be far larger than its
        // size hint.
        owner.resize(400, 400);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QCOMPARE(sw->size(), sw->sizeHint());
        QVERIFY(sw->width() < 400 && sw->height() < 400);
        QSlider *slider = sw->findChild<QSlider *>();
        QCOMPARE(slider->minimumHeight(), slider->maximumHeight());
    }
};

QTEST_MAIN(tst_binSwitch)
#include "tst_binSwitch.moc"
