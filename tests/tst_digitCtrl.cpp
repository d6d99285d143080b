/*
 * Tests hx6500fp_digitCtrl, a spin box that holds either an integer of 1 to 64 bits, shown in
 * several bases, or a floating number. Most integer tests build a control with fullRange(), set or
 * type a value, and compare intValue() with what variable() computes from a bit pattern. Tests
 * that type and leave the field put the control into a FocusFixture, since text is taken over on
 * Return or when the focus goes. The same number can be cut to its bits or stopped at a limit
 * depending on the base, and the rows are chosen around that difference.
 */
#include <QtTest>

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegExpValidator>
#include <QVBoxLayout>
#include <limits>

#include "ModalAnswerer.h"
#include "hx6500fp_digitCtrl.h"
#include "hx6500fp_newPushButton.h"
#include "hx6500fp_newlineEdit.h"

namespace {

const qint64 int64Min = std::numeric_limits<qint64>::min();
const qint64 int64Max = std::numeric_limits<qint64>::max();
const quint64 uint64Max = std::numeric_limits<quint64>::max();

// The numbers are those that selectBase() accepts and currentBase() returns. The floating
// conversions continue from 6 to 9 and appear as plain numbers in formats_data().
enum Base { Dec = 0, UDec = 1, Hex = 2, HexUp = 3, Oct = 4, Bin = 5 };

// The value of a variable: sign-extended when signed, zero-extended when not.
intXXL variable(quint64 bits, bool isSigned)
{
    // Going through qint64 extends the sign into the wider type, so the pattern with all bits set
    // becomes -1.
    if (isSigned)
        return intXXL(qint64(bits));
    // A qint64 on the way would turn 2^64-1 into -1. The value is therefore put together from a
    // high part of 0 and four 16-bit pieces, the highest first.
    return intXXL(0, quint16(bits >> 48), quint16(bits >> 32), quint16(bits >> 16), quint16(bits));
}

qint64 fullMin(int width, bool isSigned)
{
    // For 8 bits this is -(1 << 7) = -128. Width 64 is handled apart, because 2^63 does not fit a
    // qint64 and cannot be negated there.
    return isSigned ? (width == 64 ? int64Min : -(qint64(1) << (width - 1))) : 0;
}

qint64 fullMax(int width, bool isSigned)
{
    if (isSigned)
        return width == 64 ? int64Max : (qint64(1) << (width - 1)) - 1;
    // For 8 bits this is 255. Shifting by 64 is undefined, so width 64 returns -1, whose bits are
    // all set and which an unsigned control reads as its maximum, 2^64-1.
    return width == 64 ? -1 : qint64((quint64(1) << width) - 1);
}

// Opens the protected stepEnabled() to the tests. The number combines Qt's flags: 1 for up, 2 for
// down, 3 for both and 0 for neither.
class Probe : public hx6500fp_digitCtrl
{
public:
    using hx6500fp_digitCtrl::hx6500fp_digitCtrl;
    int flags() const { return int(stepEnabled()); }
};

// A full-range integer control.
Probe *fullRange(int width, bool isSigned, const char *format = "%d", QWidget *parent = nullptr)
{
    // The caller owns the new control unless a parent is given. The tests keep it in a
    // QScopedPointer or hand it to a FocusFixture.
    return new Probe(fullMin(width, isSigned), fullMax(width, isSigned), 1, isSigned, width, format,
                     parent);
}

hx6500fp_newlineEdit *editorOf(hx6500fp_digitCtrl *c)
{
    return c->findChild<hx6500fp_newlineEdit *>();
}

hx6500fp_newPushButton *baseButtonOf(hx6500fp_digitCtrl *c)
{
    return c->findChild<hx6500fp_newPushButton *>();
}

QString patternOf(hx6500fp_digitCtrl *c)
{
    auto *v = qobject_cast<const QRegExpValidator *>(editorOf(c)->validator());
    // An empty pattern means that the editor has no validator of the regular-expression kind.
    return v ? v->regExp().pattern() : QString();
}

// A window holding the control and a second widget to move the focus to.
struct FocusFixture {
    // Adding the control to the layout makes it a child of this window, which deletes it at the
    // end. The control must therefore be created with new and must not be owned by anything else.
    QWidget window;
    QLineEdit *other;
    explicit FocusFixture(QWidget *ctrl)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(ctrl);
        other = new QLineEdit;
        layout->addWidget(other);
        window.show();
        // Keyboard focus takes effect only in an active window. Tests check ready() before they
        // type, since activation may arrive later.
        QApplication::setActiveWindow(&window);
    }
    bool ready() { return QTest::qWaitForWindowActive(&window); }
};

// Types text into a control as the user does: focus, replace everything, type.
void type(hx6500fp_digitCtrl *c, const QString &text)
{
    c->setFocus();
    // The first key replaces the selected text. The keys are sent to the spin box, which passes
    // them to its editor, so each character goes through the validator as real typing does.
    c->selectAll();
    QTest::keyClicks(c, text);
}

} // namespace

class tst_digitCtrl : public QObject
{
    Q_OBJECT
private slots:
    // ---- integer mode: value -> text in every base

    void valueToText_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<int>("base");
        QTest::addColumn<quint64>("bits");
        QTest::addColumn<QString>("text");
        const quint64 m1 = quint64(-1);
        QTest::newRow("s8 -1 d") << 8 << true << int(Dec) << m1 << "-1";
        // In hexadecimal, octal and binary the text shows the bits of the width without a sign: -1
        // in 8 bits is ff, 377 or 11111111, however wide the stored value is.
        QTest::newRow("s8 -1 h") << 8 << true << int(Hex) << m1 << "ff";
        QTest::newRow("s8 -1 H") << 8 << true << int(HexUp) << m1 << "FF";
        QTest::newRow("s8 -1 o") << 8 << true << int(Oct) << m1 << "377";
        QTest::newRow("s8 -1 b") << 8 << true << int(Bin) << m1 << "11111111";
        QTest::newRow("s8 -128 d") << 8 << true << int(Dec) << quint64(-128) << "-128";
        QTest::newRow("s8 -128 h") << 8 << true << int(Hex) << quint64(-128) << "80";
        QTest::newRow("s8 -128 o") << 8 << true << int(Oct) << quint64(-128) << "200";
        QTest::newRow("s8 -128 b") << 8 << true << int(Bin) << quint64(-128) << "10000000";
        QTest::newRow("s8 127 h") << 8 << true << int(Hex) << quint64(127) << "7f";
        QTest::newRow("s8 5 b") << 8 << true << int(Bin) << quint64(5) << "101";
        QTest::newRow("u8 255 d") << 8 << false << int(UDec) << quint64(255) << "255";
        QTest::newRow("u8 255 h") << 8 << false << int(Hex) << quint64(255) << "ff";
        QTest::newRow("u8 0 b") << 8 << false << int(Bin) << quint64(0) << "0";
        QTest::newRow("s1 -1 d") << 1 << true << int(Dec) << m1 << "-1";
        QTest::newRow("s1 -1 b") << 1 << true << int(Bin) << m1 << "1";
        QTest::newRow("u1 1 d") << 1 << false << int(UDec) << quint64(1) << "1";
        QTest::newRow("s12 -1 h") << 12 << true << int(Hex) << m1 << "fff";
        QTest::newRow("s12 -1 o") << 12 << true << int(Oct) << m1 << "7777";
        QTest::newRow("s16 -2 H") << 16 << true << int(HexUp) << quint64(-2) << "FFFE";
        // Sixteen bits are five octal digits and one bit left over, so the leading digit can be at
        // most 1. For 64 bits it is 21 digits and one bit.
        QTest::newRow("u16 max o") << 16 << false << int(Oct) << quint64(65535) << "177777";
        QTest::newRow("s32 min d") << 32 << true << int(Dec) << quint64(-2147483648LL) << "-2147483648";
        QTest::newRow("s32 min h") << 32 << true << int(Hex) << quint64(-2147483648LL) << "80000000";
        QTest::newRow("u32 max d") << 32 << false << int(UDec) << quint64(0xffffffffu) << "4294967295";
        QTest::newRow("s64 min d") << 64 << true << int(Dec) << quint64(int64Min) << "-9223372036854775808";
        QTest::newRow("s64 min h") << 64 << true << int(Hex) << quint64(int64Min) << "8000000000000000";
        QTest::newRow("s64 min o") << 64 << true << int(Oct) << quint64(int64Min) << "1000000000000000000000";
        QTest::newRow("s64 min b") << 64 << true << int(Bin) << quint64(int64Min) << "1" + QString(63, '0');
        QTest::newRow("s64 max d") << 64 << true << int(Dec) << quint64(int64Max) << "9223372036854775807";
        QTest::newRow("s64 -1 H") << 64 << true << int(HexUp) << m1 << "FFFFFFFFFFFFFFFF";
        QTest::newRow("u64 max d") << 64 << false << int(UDec) << uint64Max << "18446744073709551615";
        QTest::newRow("u64 max h") << 64 << false << int(Hex) << uint64Max << "ffffffffffffffff";
        QTest::newRow("u64 max o") << 64 << false << int(Oct) << uint64Max << "1777777777777777777777";
        QTest::newRow("u64 max b") << 64 << false << int(Bin) << uint64Max << QString(64, '1');
        QTest::newRow("u63 max h") << 63 << false << int(Hex) << quint64(int64Max) << "7fffffffffffffff";
        // An odd width just below 64 shows that the limits come from the width and not from a
        // built-in integer type.
        QTest::newRow("s63 min d") << 63 << true << int(Dec) << quint64(-(qint64(1) << 62)) << "-4611686018427387904";
    }
    void valueToText()
    {
        QFETCH(int, width);
        QFETCH(bool, isSigned);
        QFETCH(int, base);
        QFETCH(quint64, bits);
        QFETCH(QString, text);
        QScopedPointer<Probe> c(fullRange(width, isSigned));
        c->setValue(variable(bits, isSigned));
        QCOMPARE(c->intValue(), variable(bits, isSigned));
        c->selectBase(base);
        QCOMPARE(c->currentBase(), base);
        QCOMPARE(c->text(), text);
        // The value is unchanged by the base, and setting it again in this base keeps it.
        QSignalSpy spy(c.data(), qOverload<qint64>(&hx6500fp_digitCtrl::valueChanged));
        c->setValue(variable(bits, isSigned));
        QCOMPARE(c->intValue(), variable(bits, isSigned));
        QCOMPARE(spy.count(), 0);
    }

    // ---- integer mode: typed text -> value, through the validator

    void typedToValue_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<quint64>("bits");
        QTest::addColumn<QString>("text");
        QTest::newRow("s8 h 80") << 8 << true << int(Hex) << "80" << quint64(-128) << "80";
        QTest::newRow("s8 h ff") << 8 << true << int(Hex) << "ff" << quint64(-1) << "ff";
        QTest::newRow("s8 h FF in lower base") << 8 << true << int(Hex) << "FF" << quint64(-1) << "ff";
        QTest::newRow("s8 h 7f") << 8 << true << int(Hex) << "7f" << quint64(127) << "7f";
        // Eight bits allow two hexadecimal digits. The third key is refused while typing, so "1f"
        // remains and is read as 31.
        QTest::newRow("s8 h third digit refused") << 8 << true << int(Hex) << "1ff" << quint64(31) << "1f";
        QTest::newRow("s8 h sign refused") << 8 << true << int(Hex) << "-1" << quint64(1) << "1";
        QTest::newRow("s8 o 377") << 8 << true << int(Oct) << "377" << quint64(-1) << "377";
        QTest::newRow("s8 o 8 refused") << 8 << true << int(Oct) << "18" << quint64(1) << "1";
        QTest::newRow("s8 b 10000000") << 8 << true << int(Bin) << "10000000" << quint64(-128) << "10000000";
        QTest::newRow("s8 b ninth digit refused") << 8 << true << int(Bin) << "111111111" << quint64(-1) << "11111111";
        QTest::newRow("s8 d -128") << 8 << true << int(Dec) << "-128" << quint64(-128) << "-128";
        // Three digits pass the input pattern, so -129 can be typed; in decimal it then stops at
        // the nearest limit. In hexadecimal the pattern already keeps longer input out.
        QTest::newRow("s8 d -129 saturates") << 8 << true << int(Dec) << "-129" << quint64(-128) << "-128";
        QTest::newRow("s8 d 300 saturates") << 8 << true << int(Dec) << "300" << quint64(127) << "127";
        QTest::newRow("s8 d +12") << 8 << true << int(Dec) << "+12" << quint64(12) << "12";
        // A lone minus may be typed as the start of a number but cannot be converted, so the value
        // from before, 5, comes back.
        QTest::newRow("s8 d lone minus") << 8 << true << int(Dec) << "-" << quint64(5) << "5";
        QTest::newRow("u8 d 300 saturates") << 8 << false << int(UDec) << "300" << quint64(255) << "255";
        // The pattern admits a sign also for unsigned controls. The text is then discarded and 5
        // comes back; it does not stop at the minimum 0.
        QTest::newRow("u8 d -1 rejected") << 8 << false << int(UDec) << "-1" << quint64(5) << "5";
        QTest::newRow("u8 h ff") << 8 << false << int(Hex) << "ff" << quint64(255) << "ff";
        QTest::newRow("s16 H 8000") << 16 << true << int(HexUp) << "8000" << quint64(-32768) << "8000";
        QTest::newRow("s16 H abcd") << 16 << true << int(HexUp) << "abcd" << quint64(qint64(qint16(0xabcd))) << "ABCD";
        QTest::newRow("s64 d min") << 64 << true << int(Dec) << "-9223372036854775808" << quint64(int64Min) << "-9223372036854775808";
        // One more than the largest qint64 has 19 digits and passes the pattern, but it cannot be
        // converted. The old value returns, unlike 300 above, which converts and then stops at
        // 127.
        QTest::newRow("s64 d beyond max") << 64 << true << int(Dec) << "9223372036854775808" << quint64(5) << "5";
        QTest::newRow("s64 h min") << 64 << true << int(Hex) << "8000000000000000" << quint64(int64Min) << "8000000000000000";
        QTest::newRow("s64 h -1") << 64 << true << int(Hex) << "ffffffffffffffff" << quint64(-1) << "ffffffffffffffff";
        QTest::newRow("s64 o min") << 64 << true << int(Oct) << "1000000000000000000000" << quint64(int64Min) << "1000000000000000000000";
        QTest::newRow("u64 d max") << 64 << false << int(UDec) << "18446744073709551615" << uint64Max << "18446744073709551615";
        QTest::newRow("u64 d beyond max") << 64 << false << int(UDec) << "18446744073709551616" << quint64(5) << "5";
        QTest::newRow("u64 o max") << 64 << false << int(Oct) << "1777777777777777777777" << uint64Max << "1777777777777777777777";
        QTest::newRow("u64 b max") << 64 << false << int(Bin) << QString(64, '1') << uint64Max << QString(64, '1');
        QTest::newRow("u64 h max") << 64 << false << int(Hex) << "FFFFFFFFFFFFFFFF" << uint64Max << "ffffffffffffffff";
    }
    void typedToValue()
    {
        QFETCH(int, width);
        QFETCH(bool, isSigned);
        QFETCH(int, base);
        QFETCH(QString, typed);
        QFETCH(quint64, bits);
        QFETCH(QString, text);
        Probe *c = fullRange(width, isSigned);
        FocusFixture f(c);
        QVERIFY(f.ready());
        // 5 is the value to fall back on, so rows that expect 5 are those whose text is not
        // accepted. The cast chooses the integer overload; a plain int would be ambiguous beside
        // the one for double.
        c->setValue(qint64(5));
        c->selectBase(base);
        QSignalSpy changed(c, qOverload<qint64>(&hx6500fp_digitCtrl::valueChanged));
        QSignalSpy returned(c, &hx6500fp_digitCtrl::returnPressed);
        type(c, typed);
        QTest::keyClick(c, Qt::Key_Return);
        QCOMPARE(c->intValue(), variable(bits, isSigned));
        QCOMPARE(c->text(), text);
        // Both spies start after the 5 was set. A discarded text leaves the value alone and must
        // not be announced as a change.
        QCOMPARE(changed.count(), bits == 5 ? 0 : 1);
        if (changed.count())
            QCOMPARE(changed.at(0).at(0).toLongLong(), qint64(bits));
        // Return is announced once even when the text was discarded, so a listener cannot take it
        // as proof of a new value.
        QCOMPARE(returned.count(), 1);
    }

    void unsigned64MaximumCarriesMinusOne()
    {
        Probe *c = fullRange(64, false);
        FocusFixture f(c);
        QVERIFY(f.ready());
        QCOMPARE(c->currentBase(), int(UDec));
        QSignalSpy changed(c, qOverload<qint64>(&hx6500fp_digitCtrl::valueChanged));
        type(c, "18446744073709551615");
        f.other->setFocus(); // leaving the field takes the text over
        QTRY_COMPARE(changed.count(), 1);
        // The signal's type has no room for 2^64-1, so the receiver gets the same bits as -1. Code
        // that needs the real number has to ask intValue(), which is positive.
        QCOMPARE(changed.at(0).at(0).toLongLong(), qint64(-1));
        QCOMPARE(c->intValue(), variable(uint64Max, false));
        QVERIFY(c->intValue() > intXXL(0));
        QCOMPARE(c->intMaximum(), variable(uint64Max, false));
    }

    void cutOrSaturate()
    {
        // 256 on a full-range unsigned 8-bit control: cut in hexadecimal, saturated in decimal.
        QScopedPointer<Probe> c(fullRange(8, false));
        c->selectBase(Hex);
        // 256 is 0x100, and its low eight bits are 0. A number set in hexadecimal is treated as a
        // bit pattern and cut to the width.
        c->setValue(intXXL(256));
        QCOMPARE(c->intValue(), intXXL(0));
        QCOMPARE(c->text(), QString("0"));
        c->selectBase(UDec);
        c->setValue(intXXL(256));
        QCOMPARE(c->intValue(), intXXL(255));
        QCOMPARE(c->text(), QString("255"));
        // A signed bit pattern with the sign bit set is sign-extended from the width.
        QScopedPointer<Probe> s(fullRange(8, true));
        s->selectBase(Hex);
        // 0x1ff is 511. Its low eight bits are ff, which a signed 8-bit variable reads as -1; in
        // decimal the same number stops at 127.
        s->setValue(intXXL(0x1ff));
        QCOMPARE(s->intValue(), intXXL(-1));
        s->selectBase(Dec);
        s->setValue(intXXL(0x1ff));
        QCOMPARE(s->intValue(), intXXL(127));
    }

    // ---- formats and input patterns

    void inputPatterns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("pattern");
        // The digit count comes from the width: 8 bits need up to three decimal, two hexadecimal,
        // three octal or eight binary digits. For 64 bits the decimal count depends on the sign,
        // 19 signed and 20 unsigned.
        QTest::newRow("s8 d") << 8 << true << "%d" << -1 << "[+-]?[0-9]{1,3}";
        QTest::newRow("s8 x") << 8 << true << "%x" << -1 << "[0-9a-fA-F]{1,2}";
        QTest::newRow("s8 b") << 8 << true << "%d" << int(Bin) << "[0-1]{1,8}";
        QTest::newRow("s8 o") << 8 << true << "%o" << -1 << "[0-7]{1,3}";
        QTest::newRow("u8 u") << 8 << false << "%u" << -1 << "[+-]?[0-9]{1,3}";
        QTest::newRow("u64 u") << 64 << false << "%u" << -1 << "[+-]?[0-9]{1,20}";
        QTest::newRow("u64 o") << 64 << false << "%o" << -1 << "[0-7]{1,22}";
        QTest::newRow("u64 b") << 64 << false << "%d" << int(Bin) << "[0-1]{1,64}";
        QTest::newRow("s64 d") << 64 << true << "%d" << -1 << "[+-]?[0-9]{1,19}";
        QTest::newRow("s64 o") << 64 << true << "%o" << -1 << "[0-7]{1,22}";
        QTest::newRow("s64 X") << 64 << true << "%X" << -1 << "[0-9a-fA-F]{1,16}";
        QTest::newRow("u16 x") << 16 << false << "%x" << -1 << "[0-9a-fA-F]{1,4}";
        QTest::newRow("s1 d") << 1 << true << "%d" << -1 << "[+-]?[0-9]{1,1}";
        // A precision in the format takes the place of the count derived from the width, here 2
        // instead of 3.
        QTest::newRow("precision replaces") << 8 << true << "%.2d" << -1 << "[+-]?[0-9]{1,2}";
    }
    void inputPatterns()
    {
        QFETCH(int, width);
        QFETCH(bool, isSigned);
        QFETCH(QString, format);
        QFETCH(int, base);
        QFETCH(QString, pattern);
        QScopedPointer<Probe> c(fullRange(width, isSigned, qPrintable(format)));
        // A negative base leaves the one that the format has chosen.
        if (base >= 0)
            c->selectBase(base);
        QCOMPARE(patternOf(c.data()), pattern);
    }

    void formats_data()
    {
        QTest::addColumn<bool>("integer");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("letter");
        QTest::newRow("f %g") << false << true << "%g" << "%g" << 7 << "g";
        QTest::newRow("f %3.3f") << false << true << "%3.3f" << "%3.3f" << 6 << "f";
        QTest::newRow("f %e") << false << true << "%e" << "%e" << 8 << "e";
        QTest::newRow("f %+10.4E") << false << true << "%+10.4E" << "%+10.4E" << 9 << "E";
        QTest::newRow("f % .2g") << false << true << "% .2g" << "% .2g" << 7 << "g";
        // Text without a percent sign gives the default %g, while a conversion that does not suit
        // a floating control gives %f, so the two cases end in different bases.
        QTest::newRow("f no percent") << false << true << "abc" << "%g" << 7 << "g";
        QTest::newRow("f %d falls back") << false << true << "%d" << "%f" << 6 << "f";
        // "ll" is inserted because the value is printed as a 64-bit argument; without it printf
        // would read the wrong size.
        QTest::newRow("s %x") << true << true << "%x" << "%llx" << 2 << "h";
        QTest::newRow("s %X") << true << true << "%X" << "%llX" << 3 << "H";
        QTest::newRow("s %o") << true << true << "%o" << "%llo" << 4 << "o";
        QTest::newRow("s %+5d") << true << true << "%+5d" << "%+5lld" << 0 << "d";
        QTest::newRow("s %-8d") << true << true << "%-8d" << "%-8lld" << 0 << "d";
        // The conversion must fit the signedness: %u on a signed control becomes %lld, and %d on
        // an unsigned one becomes %llu with base 1. The letter on the button is "d" in both cases.
        QTest::newRow("s %u falls back") << true << true << "%u" << "%lld" << 0 << "d";
        QTest::newRow("s empty") << true << true << "" << "%lld" << 0 << "d";
        QTest::newRow("s no conversion") << true << true << "%5" << "%5lld" << 0 << "d";
        QTest::newRow("s %s is no conversion") << true << true << "%s" << "%lld" << 0 << "d";
        QTest::newRow("u %d") << true << false << "%d" << "%llu" << 1 << "d";
        // The leading zero is dropped and the width kept, so the field is filled with blanks. A
        // precision, as in the next row, is what still yields zeros.
        QTest::newRow("u %08x") << true << false << "%08x" << "%8llx" << 2 << "h";
        QTest::newRow("u %.3o") << true << false << "%.3o" << "%.3llo" << 4 << "o";
    }
    void formats()
    {
        QFETCH(bool, integer);
        QFETCH(bool, isSigned);
        QFETCH(QString, given);
        QFETCH(QString, format);
        QFETCH(int, base);
        QFETCH(QString, letter);
        QScopedPointer<hx6500fp_digitCtrl> c(
            integer ? new hx6500fp_digitCtrl(0, 100, 1, isSigned, 16, qPrintable(given))
                    : new hx6500fp_digitCtrl(-10.0, 10.0, 1.0, qPrintable(given)));
        QCOMPARE(QString(c->format()), format);
        QCOMPARE(c->currentBase(), base);
        QCOMPARE(c->baseLetter(), letter);
        // setFormat after construction gives the same.
        QVERIFY(c->setFormat(integer ? "%o" : "%e"));
        QVERIFY(c->setFormat(qPrintable(given)));
        QCOMPARE(QString(c->format()), format);
        QCOMPARE(c->currentBase(), base);
    }

    void blankFillAndJustify()
    {
        QScopedPointer<Probe> u(fullRange(16, false, "%08x"));
        u->setValue(qint64(0x2a));
        // Six blanks and "2a" make up the eight columns of the format.
        QCOMPARE(u->text(), QString("      2a"));
        QScopedPointer<Probe> s(fullRange(16, true, "%-8d"));
        s->setValue(qint64(-5));
        QCOMPARE(s->text(), QString("-5      "));
        QScopedPointer<Probe> p(fullRange(16, true, "%+5d"));
        p->setValue(qint64(7));
        QCOMPARE(p->text(), QString("   +7"));
        QScopedPointer<Probe> z(fullRange(16, false, "%.4x"));
        z->setValue(qint64(0x2a));
        // The precision asks for at least four digits, so zeros appear here, unlike with the width
        // of 8 above.
        QCOMPARE(z->text(), QString("002a"));
    }

    void oversizedFormatsRefused_data()
    {
        QTest::addColumn<bool>("integer");
        QTest::addColumn<QString>("format");
        QTest::newRow("%300d") << true << "%300d";
        QTest::newRow("%-300d") << true << "%-300d";
        QTest::newRow("%.300d") << true << "%.300d";
        // 256 is the first refused width; 255 is accepted in longestFormatsKeepTheValue_data().
        QTest::newRow("%256x") << true << "%256x";
        // A number too long for an int must be refused too and must not wrap round to a small
        // width.
        QTest::newRow("huge width") << true << "%99999999999999999999d";
        QTest::newRow("negative precision") << true << "%.-5d";
        QTest::newRow("%300g") << false << "%300g";
        QTest::newRow("%.300f") << false << "%.300f";
        QTest::newRow("%1.99999999999e") << false << "%1.99999999999e";
    }
    void oversizedFormatsRefused()
    {
        QFETCH(bool, integer);
        QFETCH(QString, format);
        QScopedPointer<hx6500fp_digitCtrl> c(
            integer ? new hx6500fp_digitCtrl(int64Min, int64Max, 1, true, 64, "%+5x")
                    : new hx6500fp_digitCtrl(-1e300, 1e300, 1.0, "%+5.2e"));
        // The extreme value is shown while the format is refused, so a format that was partly
        // applied would change the text and be noticed.
        if (integer)
            c->setValue(int64Min);
        else
            c->setValue(-1e300);
        // Copied before the call, so that the comparison is not made with a buffer that
        // setFormat() may have written to.
        const QString before = c->format();
        const int base = c->currentBase();
        const QString text = c->text();
        QVERIFY(!c->setFormat(qPrintable(format)));
        QCOMPARE(QString(c->format()), before);
        QCOMPARE(c->currentBase(), base);
        QCOMPARE(c->text(), text);

        // Given at construction, the default format stands in.
        QScopedPointer<hx6500fp_digitCtrl> d(
            integer ? new hx6500fp_digitCtrl(0, 10, 1, true, 8, qPrintable(format))
                    : new hx6500fp_digitCtrl(0.0, 10.0, 1.0, qPrintable(format)));
        // A constructor cannot report a refusal, so the control starts with the default for its
        // mode instead.
        QCOMPARE(QString(d->format()), QString(integer ? "%lld" : "%g"));
    }

    void longestFormatsKeepTheValue_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::newRow("%255g") << "%255g" << -1.5;
        QTest::newRow("%-255e") << "%-255e" << 1e300;
        QTest::newRow("%.247e") << "%.247e" << -1.0 / 3.0;
        // 1e300 has 301 digits before the point, so this text has 1 + 301 + 1 + 247 = 550
        // characters. The precision limit alone therefore does not bound the length of the text.
        QTest::newRow("%.247f") << "%.247f" << -1e300;
        QTest::newRow("%f") << "%f" << 1e300;
        QTest::newRow("%3.3f") << "%3.3f" << 1e300;
    }
    void longestFormatsKeepTheValue()
    {
        // The whole text is shown, so taking it over (leaving the field, stepping) keeps the
        // value; a text cut to the buffer would read back as a much smaller number.
        QFETCH(QString, format);
        QFETCH(double, value);
        hx6500fp_digitCtrl c(-1e308, 1e308, 1.0, qPrintable(format));
        QCOMPARE(QString(c.format()), format);
        c.setValue(value);
        QCOMPARE(c.text(), QString::asprintf(qPrintable(format), value));
        QSignalSpy changed(&c, qOverload<double>(&hx6500fp_digitCtrl::valueChanged));
        // Stands in for the Return key, so the shown text is read back without a window or focus.
        // Reading it must give the same double, hence no change signal.
        emit editorOf(&c)->returnPressed();
        QCOMPARE(c.value(), value);
        QCOMPARE(changed.count(), 0);

        hx6500fp_digitCtrl i(int64Min, int64Max, 1, true, 64, "%-255d");
        i.setValue(int64Min);
        QCOMPARE(i.text().size(), 255);
        QVERIFY(i.setFormat("%.247o"));
        // The precision pads the octal digits with zeros up to 247 characters.
        QCOMPARE(i.text().size(), 247);
    }

    // ---- ranges

    void rangeLimits_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<quint64>("minimum");
        QTest::addColumn<quint64>("maximum");
        QTest::newRow("u64 -1 is the maximum") << 64 << false << qint64(0) << qint64(-1) << quint64(0) << uint64Max;
        // In an unsigned control -1 stands for the maximum of the width, 255 here. The limits are
        // put in order after that, so 3 becomes the minimum.
        QTest::newRow("u8 -1 is the maximum") << 8 << false << qint64(-1) << qint64(3) << quint64(3) << quint64(255);
        QTest::newRow("swapped") << 16 << true << qint64(100) << qint64(-100) << quint64(-100) << quint64(100);
        QTest::newRow("u8 beyond width") << 8 << false << qint64(0) << qint64(1000) << quint64(0) << quint64(255);
        QTest::newRow("s8 beyond width") << 8 << true << qint64(-1000) << qint64(1000) << quint64(-128) << quint64(127);
        // Both limits are brought down to 127, which leaves a range of a single value.
        QTest::newRow("s8 both above") << 8 << true << qint64(200) << qint64(300) << quint64(127) << quint64(127);
        QTest::newRow("s64 full") << 64 << true << int64Max << int64Min << quint64(int64Min) << quint64(int64Max);
    }
    void rangeLimits()
    {
        QFETCH(int, width);
        QFETCH(bool, isSigned);
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(quint64, minimum);
        QFETCH(quint64, maximum);
        hx6500fp_digitCtrl c(a, b, 1, isSigned, width, "%d");
        QCOMPARE(c.intMinimum(), variable(minimum, isSigned));
        QCOMPARE(c.intMaximum(), variable(maximum, isSigned));
        // The constructor must already leave a value inside the range, also where 0 lies outside
        // it as in the row with minimum 3.
        QVERIFY(c.intMinimum() <= c.intValue() && c.intValue() <= c.intMaximum());
        // 2^70 is beyond any 64-bit limit, and its complement is -2^70 - 1. In decimal both stop
        // at the ends of the range, so no bits are cut.
        c.setValue(intXXL(1) << 70);
        QCOMPARE(c.intValue(), variable(maximum, isSigned));
        c.setValue(~(intXXL(1) << 70));
        QCOMPARE(c.intValue(), variable(minimum, isSigned));
    }

    void bitWidthChange()
    {
        QScopedPointer<Probe> c(fullRange(16, true));
        c->setValue(qint64(-1000));
        // Shrinking replaces the range with the full range of the new width and pulls the value
        // along, from -1000 to -128. Widening again restores the range but not the old value.
        c->setBitWidth(8);
        QCOMPARE(c->bitWidth(), 8);
        QCOMPARE(c->intMinimum(), intXXL(-128));
        QCOMPARE(c->intMaximum(), intXXL(127));
        QCOMPARE(c->intValue(), intXXL(-128));
        QCOMPARE(patternOf(c.data()), QString("[+-]?[0-9]{1,3}"));
        c->setBitWidth(64);
        QCOMPARE(c->intMinimum(), intXXL(int64Min));
        QCOMPARE(c->intMaximum(), intXXL(int64Max));
        QCOMPARE(c->intValue(), intXXL(-128));
    }

    // ---- steps

    void clearedLowBits()
    {
        QScopedPointer<Probe> c(fullRange(16, true));
        c->setClearedLowBits(2);
        c->setValue(qint64(7));
        // 7 is binary 111; with the two low bits cleared, 4 is left.
        QCOMPARE(c->intValue(), intXXL(4));
        c->stepBy(1);
        // A step of 1 would give 5, which clears back to 4, and the control would be stuck. The
        // step is therefore at least the smallest change that the cleared bits allow, 4 here.
        QCOMPARE(c->intValue(), intXXL(8));
        c->stepBy(1);
        QCOMPARE(c->intValue(), intXXL(12));
        c->stepBy(-1);
        QCOMPARE(c->intValue(), intXXL(8));
        c->setSingleStep(qint64(5));
        c->stepBy(1);
        QCOMPARE(c->intValue(), intXXL(12)); // 8 + 5, low bits cleared
        c->setClearedLowBits(0);
        c->stepBy(1);
        // With clearing off the step of 5 counts in full again: 12 + 5 = 17.
        QCOMPARE(c->intValue(), intXXL(17));
    }

    // Clearing rounds down; within a range whose minimum is not a multiple, the value goes
    // to the next multiple up, and where the range holds no multiple the range wins.
    void clearedLowBitsWithinRange_data()
    {
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<int>("n");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("expected");
        // 6 rounds down to 0, which lies below the minimum 5, so the next multiple of 8 above it
        // is taken.
        QTest::newRow("unsigned, below the minimum") << false << qint64(5) << qint64(100) << 3 << qint64(6) << qint64(8);
        QTest::newRow("unsigned, inside") << false << qint64(5) << qint64(100) << 3 << qint64(23) << qint64(16);
        // Rounding down means towards minus infinity: -10 goes to -12, which is below the minimum,
        // and so up to -8.
        QTest::newRow("signed, below a negative minimum") << true << qint64(-10) << qint64(10) << 2 << qint64(-10)
                                                         << qint64(-8);
        // There is no multiple of 8 between 5 and 7, so the value stays as it was set.
        QTest::newRow("no multiple in range") << false << qint64(5) << qint64(7) << 3 << qint64(6) << qint64(6);
        // With 61 bits cleared the minimum rounds down to 0, and the next multiple is 2^61, which
        // still lies below the maximum. Adding the multiple has to work at this size as well.
        QTest::newRow("large unsigned minimum") << false << qint64(0x0e2d2d746e667367) << qint64(0x3f46464646464646)
                                                << 61 << qint64(0x0e2d2d746e667367) << qint64(0x2000000000000000);
    }
    void clearedLowBitsWithinRange()
    {
        QFETCH(bool, isSigned);
        QFETCH(qint64, minimum);
        QFETCH(qint64, maximum);
        QFETCH(int, n);
        QFETCH(qint64, value);
        QFETCH(qint64, expected);
        QScopedPointer<Probe> c(new Probe(minimum, maximum, 1, isSigned, 62, "%d"));
        c->setClearedLowBits(n);
        c->setValue(value);
        QCOMPARE(c->intValue(), intXXL(expected));
        QVERIFY(c->intValue() >= c->intMinimum() && c->intValue() <= c->intMaximum());
    }

    // Clearing never reaches the top bit of the width, whatever is asked, also after the
    // width shrinks: the value stays within the width's limits.
    void clearedLowBitsStayBelowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<int>("shrinkTo"); // 0: keep the width
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("n");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<qint64>("afterStepUp");
        QTest::addColumn<QString>("text");
        // Of three bits two are cleared at most, so -1 becomes -4. The smallest step is then 4 and
        // leads to 0.
        QTest::newRow("signed 3 bits, n = width") << 3 << true << 0 << qint64(-1) << 3 << qint64(-4) << qint64(0)
                                                  << "-4";
        QTest::newRow("signed 3 bits, n = 100") << 3 << true << 0 << qint64(-1) << 100 << qint64(-4) << qint64(0)
                                                << "-4";
        // 7 becomes 4. A step up would reach 8, stops at the maximum 7 and is cleared to 4 again,
        // so the value does not move.
        QTest::newRow("unsigned 3 bits, n = 5") << 3 << false << 0 << qint64(7) << 5 << qint64(4) << qint64(4)
                                                << "4";
        // At 64 bits the expected value shows 62 cleared bits, one fewer than the width alone
        // would allow: -1 becomes -2^62, and a step of 2^62 leads to 0.
        QTest::newRow("signed 64 bits, n = 70") << 64 << true << 0 << qint64(-1) << 70 << -(qint64(1) << 62)
                                                << qint64(0) << "-4611686018427387904";
        // Ten bits are allowed at width 16 but must be limited to three at width 4, where -1
        // becomes -8.
        QTest::newRow("16 bits shrunk to 4") << 16 << true << 4 << qint64(-1) << 10 << qint64(-8) << qint64(0)
                                             << "-8";
    }
    void clearedLowBitsStayBelowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, isSigned);
        QFETCH(int, shrinkTo);
        QFETCH(qint64, value);
        QFETCH(int, n);
        QFETCH(qint64, expected);
        QFETCH(qint64, afterStepUp);
        QFETCH(QString, text);
        QScopedPointer<Probe> c(fullRange(width, isSigned));
        c->setValue(value);
        // In the rows that keep the width no setValue() follows, so this call itself has to clear
        // the bits of the current value.
        c->setClearedLowBits(n);
        if (shrinkTo) {
            c->setBitWidth(shrinkTo);
            // Set once more because clearing ten bits at width 16 has already changed -1 to -1024.
            c->setValue(value);
        }
        QCOMPARE(c->intValue(), intXXL(expected));
        QVERIFY(c->intValue() >= c->intMinimum());
        QCOMPARE(c->text(), text);
        c->stepBy(1);
        QCOMPARE(c->intValue(), intXXL(afterStepUp));
        // Taking the shown text over again keeps the value.
        c->setValue(expected);
        emit editorOf(c.data())->returnPressed();
        QCOMPARE(c->intValue(), intXXL(expected));
    }

    // Widths outside 1..64 are brought to the nearest one, by the constructor and by
    // setBitWidth alike.
    void bitWidthClamp_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("clamped");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<QString>("pattern");
        // A single signed bit is the sign bit, so the range is -1 to 0.
        QTest::newRow("0") << 0 << 1 << qint64(-1) << qint64(0) << "[+-]?[0-9]{1,1}";
        QTest::newRow("-5") << -5 << 1 << qint64(-1) << qint64(0) << "[+-]?[0-9]{1,1}";
        QTest::newRow("65") << 65 << 64 << int64Min << int64Max << "[+-]?[0-9]{1,19}";
        QTest::newRow("100") << 100 << 64 << int64Min << int64Max << "[+-]?[0-9]{1,19}";
    }
    void bitWidthClamp()
    {
        QFETCH(int, width);
        QFETCH(int, clamped);
        QFETCH(qint64, minimum);
        QFETCH(qint64, maximum);
        QFETCH(QString, pattern);

        hx6500fp_digitCtrl made(int64Min, int64Max, 1, true, width, "%d");
        hx6500fp_digitCtrl changed(-100, 100, 1, true, 16, "%d");
        // The old range of -100 to 100 is not kept: the control must end with the limits of the
        // new width, just like the one built with it.
        changed.setBitWidth(width);
        for (hx6500fp_digitCtrl *c : {&made, &changed}) {
            QCOMPARE(c->bitWidth(), clamped);
            QCOMPARE(c->intMinimum(), intXXL(minimum));
            QCOMPARE(c->intMaximum(), intXXL(maximum));
            QCOMPARE(patternOf(c), pattern);
            c->setValue(intXXL(1) << 70);
            QCOMPARE(c->intValue(), intXXL(maximum));
            c->setValue(~(intXXL(1) << 70));
            QCOMPARE(c->intValue(), intXXL(minimum));
        }
        // One bit in hexadecimal: the bit pattern 1 is the value -1.
        made.selectBase(Hex);
        made.setValue(intXXL(0xFF));
        // At one bit, 0xFF is cut to the pattern 1, the sign bit, which reads as -1. At 64 bits
        // nothing is cut and 255 remains.
        QCOMPARE(made.intValue(), intXXL(clamped == 1 ? -1 : 0xFF));
    }

    void stepSizes()
    {
        // Integer: only the sign of steps counts; floating: steps times the step.
        QScopedPointer<Probe> c(new Probe(qint64(-100), qint64(100), qint64(3), true, 16, "%d"));
        // Starting from 0, ten steps of 3 move by a single step to 3.
        c->stepBy(10);
        QCOMPARE(c->intValue(), intXXL(3));
        c->setUpStep(qint64(7));
        c->setDownStep(qint64(2));
        c->stepBy(1);
        QCOMPARE(c->intValue(), intXXL(10));
        c->stepBy(-10);
        QCOMPARE(c->intValue(), intXXL(8));
        // Page Up asks the spin box for ten steps, but again one up step of 7 is made: 8 + 7 = 15.
        QTest::keyClick(c.data(), Qt::Key_PageUp);
        QCOMPARE(c->intValue(), intXXL(15));

        hx6500fp_digitCtrl f(-100.0, 100.0, 0.5, "%g");
        f.setValue(1.0);
        // Here the count does matter: 1 + 10 * 0.5 = 6, then 6 + 2 * 2 = 10 and 10 - 4 * 0.25 = 9.
        f.stepBy(10);
        QCOMPARE(f.value(), 6.0);
        f.setUpStep(2.0);
        f.setDownStep(0.25);
        f.stepBy(2);
        QCOMPARE(f.value(), 10.0);
        f.stepBy(-4);
        QCOMPARE(f.value(), 9.0);
        f.stepBy(1000);
        QCOMPARE(f.value(), 100.0); // clamped
    }

    void wrapping()
    {
        QScopedPointer<Probe> c(fullRange(8, false));
        c->setWrapping(true);
        c->setValue(qint64(255));
        c->stepBy(1);
        QCOMPARE(c->intValue(), intXXL(0));
        c->stepBy(-1);
        QCOMPARE(c->intValue(), intXXL(255));
        c->setWrapping(false);
        c->stepBy(1);
        QCOMPARE(c->intValue(), intXXL(255));

        QScopedPointer<Probe> u64(fullRange(64, false));
        u64->setWrapping(true);
        // The control starts at 0, so stepping down wraps to 2^64-1. The sum has to be formed in a
        // type wider than 64 bits to notice that the limit was passed.
        u64->stepBy(-1);
        QCOMPARE(u64->intValue(), variable(uint64Max, false));
        u64->stepBy(1);
        QCOMPARE(u64->intValue(), intXXL(0));

        hx6500fp_digitCtrl f(0.0, 10.0, 3.0, "%g");
        f.setWrapping(true);
        f.setValue(9.0);
        // 9 + 3 passes the maximum 10 and lands on the opposite limit, 0, not on the remainder 2.
        // Likewise 0 - 3 lands on 10 and not on 7.
        f.stepBy(1);
        QCOMPARE(f.value(), 0.0);
        f.stepBy(-1);
        QCOMPARE(f.value(), 10.0);
    }

    void stepStopsAtTheLimitInEveryBase_data()
    {
        QTest::addColumn<int>("base");
        QTest::newRow("d") << int(Dec);
        QTest::newRow("h") << int(Hex);
        QTest::newRow("o") << int(Oct);
        QTest::newRow("b") << int(Bin);
    }
    void stepStopsAtTheLimitInEveryBase()
    {
        // A step beyond the maximum stops there; it is not cut to the width like a typed
        // bit pattern (120 + 10 would otherwise read as -126 on a signed 8-bit variable).
        QFETCH(int, base);
        QScopedPointer<Probe> c(new Probe(qint64(-128), qint64(127), qint64(10), true, 8, "%d"));
        c->selectBase(base);
        c->setValue(qint64(120));
        c->stepBy(1);
        QCOMPARE(c->intValue(), intXXL(127));
        c->setValue(qint64(-120));
        c->stepBy(-1);
        QCOMPARE(c->intValue(), intXXL(-128));
        QScopedPointer<Probe> u(new Probe(qint64(0), qint64(-1), qint64(10), false, 64, "%d"));
        // An unsigned control has its own decimal base and refuses the signed one.
        u->selectBase(base == Dec ? int(UDec) : base);
        // Three below the maximum with a step of 10: the sum no longer fits 64 bits and must still
        // stop at the maximum.
        u->setValue(variable(uint64Max - 3, false));
        u->stepBy(1);
        QCOMPARE(u->intValue(), variable(uint64Max, false));
    }

    void stepFlags()
    {
        QScopedPointer<Probe> c(new Probe(qint64(0), qint64(10), qint64(1), false, 8, "%d"));
        QCOMPARE(c->flags(), 1); // at the minimum
        c->setValue(qint64(10));
        QCOMPARE(c->flags(), 2);
        c->setValue(qint64(5));
        QCOMPARE(c->flags(), 3);
        c->setWrapping(true);
        c->setValue(qint64(10));
        // With wrapping on, a limit no longer blocks a direction, so both flags are set.
        QCOMPARE(c->flags(), 3);
        c->setReadOnly(true);
        // Read-only blocks the user's steps but not the program: setValue() still works, while
        // stepBy() below has no effect.
        c->setValue(qint64(4));
        QCOMPARE(c->flags(), 0);
        c->stepBy(1);
        QCOMPARE(c->intValue(), intXXL(4));

        Probe f(-1.0, 1.0, 0.5, "%g");
        f.setValue(1.0);
        QCOMPARE(f.flags(), 2);
        f.setValue(0.0);
        QCOMPARE(f.flags(), 3);
        f.setValue(-5.0);
        QCOMPARE(f.flags(), 1);
        QCOMPARE(f.value(), -1.0);

        // The arrow key honours the flags.
        QScopedPointer<Probe> u(fullRange(64, false));
        u->setValue(variable(uint64Max, false));
        // At the unsigned 64-bit maximum only stepping down is offered, although the same bits
        // read as a signed number would be -1.
        QCOMPARE(u->flags(), 2);
        QTest::keyClick(u.data(), Qt::Key_Up);
        QCOMPARE(u->intValue(), variable(uint64Max, false));
        QTest::keyClick(u.data(), Qt::Key_Down);
        QCOMPARE(u->intValue(), variable(uint64Max - 1, false));
    }

    // ---- base button and menu

    void baseCycling_data()
    {
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<QStringList>("letters");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("signed") << true << QStringList{"d", "h", "H", "o", "b", "d"}
                                << QStringList{"-1", "ff", "FF", "377", "11111111", "-1"};
        // 200 is c8, octal 310 and binary 11001000. The upper-case form is a base of its own in
        // the cycle.
        QTest::newRow("unsigned") << false << QStringList{"d", "h", "H", "o", "b", "d"}
                                  << QStringList{"200", "c8", "C8", "310", "11001000", "200"};
    }
    void baseCycling()
    {
        QFETCH(bool, isSigned);
        QFETCH(QStringList, letters);
        QFETCH(QStringList, texts);
        QScopedPointer<Probe> c(fullRange(8, isSigned));
        c->show();
        // Mouse clicks and the visibility check below need a window that is really shown.
        QVERIFY(QTest::qWaitForWindowExposed(c.data()));
        c->setValue(qint64(isSigned ? -1 : 200));
        hx6500fp_newPushButton *button = baseButtonOf(c.data());
        QVERIFY(button && button->isVisible());
        QSignalSpy changed(c.data(), qOverload<qint64>(&hx6500fp_digitCtrl::valueChanged));
        for (int i = 0; i < letters.size(); ++i) {
            QCOMPARE(button->text(), letters.at(i));
            QCOMPARE(c->text(), texts.at(i));
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(changed.count(), 0);
        // The loop clicks six times on a cycle of five, so it ends one place behind decimal, at
        // "h".
        QCOMPARE(c->baseLetter(), letters.at(1));
    }

    void clickTakesTypedTextInOldBase()
    {
        Probe *c = fullRange(8, true);
        FocusFixture f(c);
        QVERIFY(f.ready());
        // The typed 20 has not been taken over when the button is clicked. It has to be read as
        // decimal before the base changes; read afterwards, it would be 0x20 = 32.
        type(c, "20");
        QSignalSpy changed(c, qOverload<qint64>(&hx6500fp_digitCtrl::valueChanged));
        QTest::mouseClick(baseButtonOf(c), Qt::LeftButton);
        QCOMPARE(c->intValue(), intXXL(20));
        QCOMPARE(c->text(), QString("14"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(c->hasFocus()); // the button never takes the focus
        // The menu's check mark follows the click.
        QMenu *menu = c->findChild<QMenu *>();
        QVERIFY(menu);
        QStringList entries;
        for (QAction *a : menu->actions()) {
            entries << a->text();
            // Exactly the entry of the current base is checked, so the menu keeps up with a change
            // made by the button.
            QCOMPARE(a->isChecked(), a->text() == "hexadecimal");
        }
        QCOMPARE(entries, QStringList({"decimal", "hexadecimal", "hexadecimal upper", "octal", "binary"}));
    }

    void rightClickMenuChoosesBase()
    {
        QScopedPointer<Probe> c(fullRange(16, false));
        c->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.data()));
        c->setValue(qint64(64));
        QMenu *menu = c->findChild<QMenu *>();
        QStringList entries;
        for (QAction *a : menu->actions())
            entries << a->text();
        QCOMPARE(entries, QStringList({"unsigned decimal", "hexadecimal", "hexadecimal upper", "octal", "binary"}));
        bool opened = false;
        // The popup runs an event loop of its own, and sendEvent() below returns only after the
        // menu has closed. The timer is therefore started first and fires inside that loop.
        QTimer::singleShot(0, [&] {
            auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            opened = popup == menu;
            // Without a popup there is nothing to answer; opened then stays false and the check
            // after the event reports it.
            if (!popup)
                return;
            popup->setActiveAction(popup->actions().at(3));
            QTest::keyClick(popup, Qt::Key_Return);
        });
        hx6500fp_newPushButton *button = baseButtonOf(c.data());
        QSignalSpy clicked(button, &QPushButton::clicked);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &event);
        QVERIFY(opened);
        QCOMPARE(c->currentBase(), int(Oct));
        QCOMPARE(c->baseLetter(), QString("o"));
        QCOMPARE(c->text(), QString("100"));
        // Opening the menu must not count as a click, which would move the base on by one.
        QCOMPARE(clicked.count(), 0);
    }

    void floatingHidesTheBaseButton()
    {
        hx6500fp_digitCtrl f(-1e12, 1e12, 1e-12, "%g");
        // The control is not shown in this test, so isVisible() would be false in any case.
        // isHidden() tells that the button itself was hidden.
        QVERIFY(baseButtonOf(&f)->isHidden());
        QMenu *menu = f.findChild<QMenu *>();
        QStringList entries;
        for (QAction *a : menu->actions())
            entries << a->text();
        QCOMPARE(entries, QStringList({"float", "general", "exponent", "Exponent"}));
    }

    void unsupportedBaseIsRefused()
    {
        QScopedPointer<Probe> c(fullRange(8, true));
        c->setValue(qint64(-3));
        ModalAnswerer answerer;
        // One answer for each refused base: UDec does not fit a signed control, and 42 is no base
        // at all.
        answerer.answer(QMessageBox::Ok);
        answerer.answer(QMessageBox::Ok);
        c->selectBase(UDec);
        c->selectBase(42);
        QVERIFY(answerer.waitDone());
        QCOMPARE(answerer.texts, QStringList({"try missconfigure: non supported new base",
                                              "try missconfigure: non supported new base"}));
        QCOMPARE(answerer.titles, QStringList({QString(), QString()}));
        QCOMPARE(c->currentBase(), int(Dec));
        QCOMPARE(c->text(), QString("-3"));
    }

    // ---- geometry

    void geometry()
    {
        QScopedPointer<Probe> c(fullRange(32, true));
        QScopedPointer<Probe> plain(fullRange(32, true));
        plain->setBaseButtonVisible(false);
        const QFontMetrics fm(c->font());
        const int h = fm.horizontalAdvance("H");
        QCOMPARE(c->minimumSizeHint().width() - plain->minimumSizeHint().width(), h);
        QCOMPARE(c->minimumSizeHint().height(), plain->minimumSizeHint().height());
        QScopedPointer<Probe> narrow(fullRange(8, true));
        // The wanted width follows the hexadecimal digits of the bit width, eight for 32 bits and
        // two for 8 bits, even though both controls show decimal.
        QCOMPARE(c->minimumSizeHint().width() - narrow->minimumSizeHint().width(),
                 fm.horizontalAdvance(QString(8, 'F')) - fm.horizontalAdvance(QString(2, 'F')));

        c->resize(200, 30);
        c->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.data()));
        hx6500fp_newlineEdit *editor = editorOf(c.data());
        hx6500fp_newPushButton *button = baseButtonOf(c.data());
        // The button reaches beyond the editor's height by 10 pixels at the top and bottom and
        // starts left of zero. With h = 10 it spans -5 to 15, and the text margin of 15 checked
        // next begins where it ends.
        QCOMPARE(button->geometry(), QRect(-(h / 2), -10, 2 * h, editor->height() + 20));
        QCOMPARE(editor->textMargins().left(), h + h / 2);
        c->setBaseButtonVisible(false);
        QCOMPARE(editor->textMargins().left(), 0);
        c->setBaseButtonVisible(true);
        QCOMPARE(editor->textMargins().left(), h + h / 2);
        c->setButtonsVisible(false);
        QCOMPARE(c->buttonSymbols(), QAbstractSpinBox::NoButtons);
        c->setButtonsVisible(true);
        QCOMPARE(c->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    }

    // ---- mode check

    void modeCheck()
    {
        QScopedPointer<Probe> c(fullRange(8, true));
        c->setValue(qint64(5));
        QSignalSpy changedD(c.data(), qOverload<double>(&hx6500fp_digitCtrl::valueChanged));
        ModalAnswerer answerer;
        answerer.answer(QMessageBox::No);
        // The literal is a double, so this calls the floating overload on an integer control. That
        // brings up the question, whose answer was queued beforehand.
        c->setValue(2.5);
        QVERIFY(answerer.waitDone());
        QCOMPARE(answerer.texts, QStringList{"Data type is wrong! Do you really want to continue?"});
        QCOMPARE(answerer.titles, QStringList{QString()});
        QCOMPARE(c->text(), QString("5"));
        QCOMPARE(c->intValue(), intXXL(5));
        QCOMPARE(changedD.count(), 0);

        // No: the floating range is left alone; Yes (twice: the range and the value it sets).
        answerer.answer(QMessageBox::No);
        c->setRange(-3.0, 3.0, 1.0);
        QVERIFY(answerer.waitDone());
        // maximum() belongs to the floating range, which an integer control leaves at 0 until the
        // question is answered with Yes.
        QCOMPARE(c->maximum(), 0.0);
        answerer.answer(QMessageBox::Yes);
        answerer.answer(QMessageBox::Yes);
        c->setRange(-3.0, 3.0, 1.0);
        QVERIFY(answerer.waitDone());
        QCOMPARE(c->minimum(), -3.0);
        QCOMPARE(c->maximum(), 3.0);

        hx6500fp_digitCtrl f(-1.0, 1.0, 0.1, "%g");
        f.setValue(0.5);
        QSignalSpy changedI(&f, qOverload<qint64>(&hx6500fp_digitCtrl::valueChanged));
        answerer.answer(QMessageBox::No);
        f.setValue(qint64(3));
        QVERIFY(answerer.waitDone());
        QCOMPARE(f.value(), 0.5);
        QCOMPARE(f.text(), QString("0.5"));
        QCOMPARE(changedI.count(), 0);
        answerer.answer(QMessageBox::No);
        // Clearing bits makes sense for integers alone, so a floating control asks here as well
        // and keeps its value after No.
        f.setClearedLowBits(3);
        QVERIFY(answerer.waitDone());
        QCOMPARE(f.text(), QString("0.5"));
    }

    // ---- floating mode

    void axisDialogInstance()
    {
        auto *c = new hx6500fp_digitCtrl(-1e12, 1e12, 1e-12, "%g");
        FocusFixture f(c);
        QVERIFY(f.ready());
        c->setValue(1.0);
        QCOMPARE(c->text(), QString("1"));
        QCOMPARE(c->value(), 1.0);
        QStringList events;
        // Both signals write to one list, so the order is tested too: a listener to returnPressed
        // finds the new value already announced.
        connect(c, qOverload<double>(&hx6500fp_digitCtrl::valueChanged), c,
                [&](double v) { events << QString("valueChanged %1").arg(v); });
        connect(c, &hx6500fp_digitCtrl::returnPressed, c, [&] { events << "returnPressed"; });
        type(c, "2.5");
        QCOMPARE(c->text(), QString("2.5"));
        // Typing alone announces nothing; the value is taken over when the focus leaves the field.
        QVERIFY(events.isEmpty());
        f.other->setFocus();
        QTRY_COMPARE(events, QStringList({"valueChanged 2.5", "returnPressed"}));
        QCOMPARE(c->value(), 2.5);

        // Leaving again with the same text: no change, but the take-over is announced.
        c->setFocus();
        QTRY_VERIFY(c->hasFocus());
        f.other->setFocus();
        QTRY_COMPARE(events.size(), 3);
        QCOMPARE(events.last(), QString("returnPressed"));
    }

    void floatingClampAndEqual()
    {
        hx6500fp_digitCtrl c(-1e12, 1e12, 1e-12, "%g");
        QSignalSpy spy(&c, qOverload<double>(&hx6500fp_digitCtrl::valueChanged));
        c.setValue(1.0);
        QCOMPARE(spy.count(), 1);
        c.setValue(1.0);
        // Setting an equal value sends no signal, which keeps two controls that update each other
        // from going round in circles.
        QCOMPARE(spy.count(), 1);
        c.setValue(5e12);
        QCOMPARE(c.value(), 1e12);
        QCOMPARE(c.text(), QString("1e+12"));
        QCOMPARE(spy.count(), 2);
        // The signal carries the limited value 1e12 and not the 5e12 that was asked for.
        QCOMPARE(spy.last().at(0).toDouble(), 1e12);
        c.setValue(-5e12);
        QCOMPARE(c.value(), -1e12);
        // The limits come in the wrong order and are swapped. The current value, -1e12, is then
        // outside the range and moves to -10.
        c.setRange(10.0, -10.0, 0.0);
        QCOMPARE(c.minimum(), -10.0);
        QCOMPARE(c.maximum(), 10.0);
        QCOMPARE(c.value(), -10.0);
    }

    void defaultFloating()
    {
        hx6500fp_digitCtrl c;
        QCOMPARE(QString(c.format()), QString("%3.3f"));
        QCOMPARE(c.text(), QString("0.000"));
        c.setValue(-1e30);
        QCOMPARE(c.value(), -1e30);
        c.stepBy(1);
        // Doubles of this size lie about 1.4e14 apart, so adding 1 rounds back to -1e30. The step
        // must neither fail nor stop at some limit.
        QCOMPARE(c.value(), -1e30 + 1.0);
    }

    void unconvertibleTextIsReplaced_data()
    {
        QTest::addColumn<bool>("integer");
        QTest::newRow("floating") << false;
        QTest::newRow("integer") << true;
    }
    void unconvertibleTextIsReplaced()
    {
        QFETCH(bool, integer);
        hx6500fp_digitCtrl *c = integer ? new hx6500fp_digitCtrl(-100, 100, 1, true, 16, "%d")
                                        : new hx6500fp_digitCtrl(-100.0, 100.0, 1.0, "%g");
        FocusFixture f(c);
        QVERIFY(f.ready());
        if (integer)
            c->setValue(qint64(7));
        else
            c->setValue(7.0);
        QSignalSpy returned(c, &hx6500fp_digitCtrl::returnPressed);
        QSignalSpy changedD(c, qOverload<double>(&hx6500fp_digitCtrl::valueChanged));
        QSignalSpy changedI(c, qOverload<qint64>(&hx6500fp_digitCtrl::valueChanged));
        type(c, "-");
        // The minus is accepted as the beginning of a number, so the field may hold text without a
        // value until it is left.
        QCOMPARE(c->text(), QString("-"));
        f.other->setFocus();
        QTRY_COMPARE(returned.count(), 1);
        QCOMPARE(c->text(), QString("7"));
        // Replacing the text with the old 7 is not a change of value, so neither signal is sent,
        // although the take-over itself is announced.
        QCOMPARE(changedD.count() + changedI.count(), 0);
    }

    void slotClearEmptiesTheField()
    {
        hx6500fp_digitCtrl c(-10.0, 10.0, 1.0, "%g");
        c.setValue(3.0);
        c.slotClear(99);
        QCOMPARE(c.text(), QString());
        // Only the shown text is emptied; the value stays at 3 and can still be read.
        QCOMPARE(c.value(), 3.0);
    }
};

QTEST_MAIN(tst_digitCtrl)
#include "tst_digitCtrl.moc"
