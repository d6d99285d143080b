/*
 * Drives small entry widgets and a number validator with focus changes, mouse clicks and key
 * presses, then checks the signals they emit and the text they show. Each test builds its own
 * widgets on the stack, so no state passes from one test to the next. Tests that depend on focus
 * first wait for an active window, because focus changes arrive only through the event loop. Tests
 * that open a menu arm a helper beforehand, which answers the popup from inside the menu's own
 * event loop.
 */
#include <QtTest>

#include <QDialog>
#include <QMenu>
#include <QVBoxLayout>

#include "hx6500fp_doubleSpinBox.h"
#include "hx6500fp_newDoubleValidator.h"
#include "hx6500fp_newPushButton.h"
#include "hx6500fp_newlineEdit.h"

namespace {

// Answers the next popup menu by choosing one of its entries (or none, -1).
void choosePopupEntry(int index, bool *opened)
{
    // The zero timer fires once an event loop runs, which is the menu's own while it is open. So
    // this must be called before the event that opens the menu. The lambda copies the pointer, so
    // the caller's flag has to outlive the timer.
    QTimer::singleShot(0, [=] {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        *opened = popup != nullptr;
        if (!popup)
            return;
        if (index < 0) {
            popup->close();
            return;
        }
        // The index counts the menu's actions in the order they were added, from 0. Return then
        // triggers the active one, just as a user would.
        popup->setActiveAction(popup->actions().at(index));
        QTest::keyClick(popup, Qt::Key_Return);
    });
}

} // namespace

class tst_entryHelpers : public QObject
{
    Q_OBJECT
private slots:
    void lineEditAnnouncesFocusLoss()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new hx6500fp_newlineEdit;
        auto *other = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(other);
        QVERIFY(!edit->hasFrame());
        QVERIFY(edit->button == nullptr);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Focus is parked on the other field before the spy exists, so whatever focus the window
        // gave out on opening is not counted.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QSignalSpy spy(edit, &QLineEdit::returnPressed);
        edit->setText("123456");
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // setText() left the cursor at the end, 6; gaining focus has moved it to 3.
        QCOMPARE(edit->cursorPosition(), 3);
        QCOMPARE(spy.count(), 0);
        other->setFocus();
        QTRY_COMPARE(spy.count(), 1);
        edit->setText("ab");
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // With two characters the cursor stands at the end, 2, so the 3 above is not simply half
        // the text length.
        QCOMPARE(edit->cursorPosition(), 2);
        other->setFocus();
        QTRY_COMPARE(spy.count(), 2);
        // Return still announces as usual.
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(spy.count(), 3);
    }

    void pushButtonMenu()
    {
        QWidget window;
        auto *button = new hx6500fp_newPushButton(&window);
        button->setText("d");
        // The button covers x 10..49 and y 10..39 of the window, so the window point (20, 20) used
        // below lands on it.
        button->setGeometry(10, 10, 40, 30);
        QMenu menu;
        QAction *first = menu.addAction("first");
        QAction *second = menu.addAction("second");
        Q_UNUSED(first);
        window.resize(100, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QPushButton::clicked);
        QSignalSpy triggered(&menu, &QMenu::triggered);

        // Without a menu a right click does nothing special.
        bool opened = false;
        QTest::mouseClick(button, Qt::RightButton);
        QContextMenuEvent plain(QContextMenuEvent::Mouse, QPoint(5, 5));
        QApplication::sendEvent(button, &plain);
        QCOMPARE(clicked.count(), 0);

        button->menu = &menu;
        // Armed before the press, since the menu may hold control until it is answered. Entry 1 is
        // the second action.
        choosePopupEntry(1, &opened);
        // A right press through the window, as the platform delivers it.
        QTest::mousePress(window.windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
        QTest::mouseRelease(window.windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
        QTRY_VERIFY(opened);
        QTRY_COMPARE(triggered.count(), 1);
        QCOMPARE(triggered.at(0).at(0).value<QAction *>(), second);
        QCOMPARE(clicked.count(), 0);

        // The context-menu key opens it too.
        opened = false;
        choosePopupEntry(-1, &opened);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5));
        QApplication::sendEvent(button, &key);
        // Checked without waiting: sendEvent() has to return only after the menu was opened and
        // closed, otherwise the flag would still be false.
        QVERIFY(opened);
        QVERIFY(key.isAccepted());

        // A left click still clicks.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void pushButtonNeverTakesFocusOrDefault()
    {
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *edit = new QLineEdit;
        auto *button = new hx6500fp_newPushButton(&dialog);
        layout->addWidget(edit);
        layout->addWidget(button);
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        // A QPushButton inside a QDialog is normally an auto-default button, which Return in a
        // line edit would click. The key press at the end of this test relies on that being off.
        QVERIFY(!button->autoDefault());
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(button->menu == nullptr);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(edit->hasFocus());
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(accepted.count(), 0);
        QVERIFY(!button->isDefault());
    }

    void validator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        // A null string here means the validator must leave the text as typed.
        QTest::addColumn<QString>("shown");
        // Unfinished entries such as "-" or "1e", which QDoubleValidator calls Intermediate, are
        // expected as Acceptable; a QLineEdit does not emit returnPressed while its validator
        // reports Intermediate.
        const int ok = QValidator::Acceptable, bad = QValidator::Invalid;
        // A decimal comma is the point, and the field shows the point.
        QTest::newRow("decimal comma") << "1,25" << ok << "1.25";
        QTest::newRow("comma at the end") << "3," << ok << "3.";
        // The comma is replaced even in a rejected text: "1,2.5" becomes "1.2.5" and fails for its
        // two points.
        QTest::newRow("comma and point") << "1,2.5" << bad << "1.2.5";
        QTest::newRow("number") << "2.5" << ok << QString();
        QTest::newRow("three decimals") << "-1.125" << ok << QString();
        QTest::newRow("exponent") << "1e12" << ok << QString();
        QTest::newRow("empty") << "" << ok << QString();
        QTest::newRow("lone minus") << "-" << ok << QString();
        QTest::newRow("lone plus") << "+" << ok << QString();
        QTest::newRow("trailing exponent") << "1e" << ok << QString();
        QTest::newRow("exponent sign") << "1e-" << ok << QString();
        QTest::newRow("point") << "3." << ok << QString();
        QTest::newRow("four decimals") << "1.2345" << bad << QString();
        QTest::newRow("letter") << "1x" << bad << QString();
        QTest::newRow("word") << "abc" << bad << QString();
        QTest::newRow("two points") << "1.2.3" << bad << QString();
    }
    void validator()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        QFETCH(QString, shown);
        const double inf = std::numeric_limits<double>::infinity();
        // An unbounded range leaves only the syntax and the limit of three decimals to decide the
        // result.
        hx6500fp_newDoubleValidator v(-inf, inf, 3);
        v.setLocale(QLocale::c());
        // validate() takes the text by reference and may rewrite it, so the original is kept for
        // the comparison.
        const QString typed = text;
        int pos = text.size();
        QCOMPARE(int(v.validate(text, pos)), state);
        QCOMPARE(text, shown.isNull() ? typed : shown);
        QCOMPARE(v.decimals(), 3);
    }

    // Under the C locale too: a comma typed into a floating spin box is its point.
    void spinBoxTakesComma()
    {
        hx6500fp_doubleSpinBox box;
        box.setLocale(QLocale::c());
        box.setRange(-5.0, 5.0);
        box.setDecimals(3);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setFocus();
        box.selectAll();
        // Keys arrive one at a time, so "-", "-1" and "-1," must each be let through on the way.
        // Return then commits the value and pads it to three decimals.
        QTest::keyClicks(&box, "-1,25");
        QCOMPARE(box.text(), QString("-1.25"));
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(box.value(), -1.25);
        QCOMPARE(box.text(), QString("-1.250"));
    }

    void validatorKeepsOutOfRangeIntermediate()
    {
        // What QDoubleValidator calls Intermediate (beyond the range) is let through.
        hx6500fp_newDoubleValidator v(0.0, 10.0, 3);
        v.setLocale(QLocale::c());
        QString text = "50";
        int pos = 2;
        // The plain validator is the control: it shows that 50 in a range of 0 to 10 really is
        // Intermediate. Acceptable from the other one therefore says nothing about the range.
        QDoubleValidator plain(0.0, 10.0, 3);
        plain.setLocale(QLocale::c());
        QString copy = text;
        QCOMPARE(plain.validate(copy, pos), QValidator::Intermediate);
        QCOMPARE(v.validate(text, pos), QValidator::Acceptable);
    }
};

QTEST_MAIN(tst_entryHelpers)
#include "tst_entryHelpers.moc"
