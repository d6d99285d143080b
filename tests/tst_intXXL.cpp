/*
 * Tests a signed 80-bit integer held as five 16-bit words in two's complement: conversion, text
 * form, arithmetic, shifts, bitwise operators and ordering. Operands and results are mostly
 * written as twenty hexadecimal digits, which hex() and hexOf() translate, so the fifth word is
 * checked along with the 64 bits that toInt64() returns. Nearly every test therefore leans on the
 * five-word constructor and toHex(), which fromInt64 and fromWords check first. If those two fail,
 * later failures say little about the operators themselves.
 */
#include <QtTest>

#include <limits>

#include "intXXL.h"

namespace {

// Twenty hexadecimal digits, most significant first.
intXXL hex(const QString &digits)
{
    // The constructor takes the most significant word first, so digits 0 to 3 become w[0]. Where
    // Q_ASSERT is compiled out, a shorter string would quietly give zero words at the low end.
    Q_ASSERT(digits.size() == 20);
    quint16 w[5];
    for (int i = 0; i < 5; ++i)
        w[i] = quint16(digits.mid(4 * i, 4).toUInt(nullptr, 16));
    return intXXL(w[0], w[1], w[2], w[3], w[4]);
}

// The QString copies the characters, so the result does not depend on the local v, which is gone
// after the return.
QString hexOf(intXXL v)
{
    return QString::fromLatin1(v.toHex(0));
}

const qint64 int64Min = std::numeric_limits<qint64>::min();
const qint64 int64Max = std::numeric_limits<qint64>::max();

} // namespace

class tst_intXXL : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this first and then calls fromInt64() once for each row. Negative values must
    // fill the fifth word with ones: the minimum, -2^63, becomes ffff followed by
    // 8000000000000000, while the maximum keeps 0000 there.
    void fromInt64_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("digits");
        QTest::newRow("0") << qint64(0) << "00000000000000000000";
        QTest::newRow("1") << qint64(1) << "00000000000000000001";
        QTest::newRow("-1") << qint64(-1) << "ffffffffffffffffffff";
        QTest::newRow("-128") << qint64(-128) << "ffffffffffffffffff80";
        QTest::newRow("max") << int64Max << "00007fffffffffffffff";
        QTest::newRow("min") << int64Min << "ffff8000000000000000";
        QTest::newRow("mixed") << qint64(0x123456789abcdef0) << "0000123456789abcdef0";
    }
    void fromInt64()
    {
        QFETCH(qint64, value);
        QFETCH(QString, digits);
        intXXL v(value);
        QCOMPARE(hexOf(v), digits);
        QCOMPARE(v.toInt64(), value);
        // Comparing with a value built from words also covers the fifth word, which the toInt64()
        // round trip above cannot see.
        QCOMPARE(v, hex(digits));
        QCOMPARE(v.isNegative(), value < 0);
    }

    void fromWords()
    {
        intXXL v(0x0001, 0x2345, 0x6789, 0xabcd, 0xef01);
        QCOMPARE(hexOf(v), QString("000123456789abcdef01"));
        // word() counts from the least significant end, opposite to the constructor's argument
        // order: word(0) is the last argument, word(4) the first.
        QCOMPARE(v.word(0), quint16(0xef01));
        QCOMPARE(v.word(4), quint16(0x0001));
        // The fifth word takes no part in toInt64.
        QCOMPARE(v.toInt64(), qint64(0x23456789abcdef01));
        // The top word makes this value negative as a whole, yet toInt64() gives 5 because it
        // reads the low four words only.
        QCOMPARE(intXXL(0xffff, 0, 0, 0, 5).toInt64(), qint64(5));
        intXXL c = v;
        c.clear();
        QCOMPARE(hexOf(c), QString(20, '0'));
        QCOMPARE(intXXL(), c);
    }

    void toHexForms()
    {
        intXXL one(1);
        const char *text = one.toHex(0);
        QCOMPARE(qstrlen(text), uint(20));
        QCOMPARE(QString(text), QString("00000000000000000001"));
        QCOMPARE(QString(one.toHex(1)), QString("not supported"));
        QCOMPARE(QString(one.toHex(-3)), QString("not supported"));
        // Asking for the digits again after the unsupported forms shows that the message left
        // nothing behind in the result.
        QCOMPARE(QString(one.toHex(0)), QString("00000000000000000001"));
        // The text is scratch, not part of the value.
        intXXL other(1);
        // One value has been formatted several times and the other never, so equality must look at
        // the words alone.
        QVERIFY(one == other);
    }

    // Each row holds a + b and a - b for the same pair. Together they push a carry or borrow
    // through one word, through the four low words into the fifth, and out of the top, where it is
    // dropped and the result wraps modulo 2^80.
    void addSub_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("difference");
        QTest::newRow("small") << "00000000000000000005" << "00000000000000000003"
                               << "00000000000000000008" << "00000000000000000002";
        QTest::newRow("word carry") << "0000000000000000ffff" << "00000000000000000001"
                                    << "00000000000000010000" << "0000000000000000fffe";
        QTest::newRow("borrow over words") << "00000000000000010000" << "00000000000000000001"
                                           << "00000000000000010001" << "0000000000000000ffff";
        QTest::newRow("into word 4") << "0000ffffffffffffffff" << "00000000000000000001"
                                     << "00010000000000000000" << "0000fffffffffffffffe";
        QTest::newRow("2^64 - 1") << "00010000000000000000" << "00000000000000000001"
                                  << "00010000000000000001" << "0000ffffffffffffffff";
        QTest::newRow("80-bit carry lost") << "ffffffffffffffffffff" << "00000000000000000001"
                                           << "00000000000000000000" << "fffffffffffffffffffe";
        QTest::newRow("0 - 1") << "00000000000000000000" << "00000000000000000001"
                               << "00000000000000000001" << "ffffffffffffffffffff";
        // The most negative value, -2^79, minus 1 wraps to the largest positive one, 2^79 - 1.
        QTest::newRow("80-bit borrow lost") << "80000000000000000000" << "00000000000000000001"
                                            << "80000000000000000001" << "7fffffffffffffffffff";
        // In decimal: -128 + -1 = -129, ending in ff7f, and -128 - -1 = -127, ending in ff81.
        QTest::newRow("negative operands") << "ffffffffffffffffff80" << "ffffffffffffffffffff"
                                           << "ffffffffffffffffff7f" << "ffffffffffffffffff81";
    }
    void addSub()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, sum);
        QFETCH(QString, difference);
        const intXXL x = hex(a), y = hex(b);
        QCOMPARE(hexOf(x + y), sum);
        QCOMPARE(hexOf(y + x), sum);
        QCOMPARE(hexOf(x - y), difference);
        // Adding y back must restore a even in rows where the subtraction wrapped, since both
        // steps work modulo 2^80.
        QCOMPARE(hexOf((x - y) + y), a);
        // Operands unchanged.
        QCOMPARE(hexOf(x), a);
        QCOMPARE(hexOf(y), b);
    }

    void shift_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("result");
        const QString one = "00000000000000000001";
        QTest::newRow("1<<0") << one << 0 << one;
        QTest::newRow("1<<15") << one << 15 << "00000000000000008000";
        QTest::newRow("1<<16") << one << 16 << "00000000000000010000";
        QTest::newRow("1<<64") << one << 64 << "00010000000000000000";
        QTest::newRow("1<<79") << one << 79 << "80000000000000000000";
        // A count of 80 or more must give zero. For built-in integers, shifting by the full width
        // or more is undefined, so the class has to handle such counts itself.
        QTest::newRow("1<<80") << one << 80 << "00000000000000000000";
        QTest::newRow("1<<200") << one << 200 << "00000000000000000000";
        // 0x8001 has bits 0 and 15 set. Shifted by 15 they land on bits 15 and 30, one in each of
        // the two lowest words, giving 0x40008000.
        QTest::newRow("bits cross words") << "00000000000000008001" << 15 << "00000000000040008000";
        QTest::newRow("ones<<17") << "0000000000000000ffff" << 17 << "000000000001fffe0000";
        // Of the sixteen ones in the top word only the lowest, bit 64, stays in range and moves to
        // bit 79; bit 0 moves to bit 15.
        QTest::newRow("top bits leave") << "ffff0000000000000001" << 15 << "80000000000000008000";
        QTest::newRow("-1<<63") << "ffffffffffffffffffff" << 63 << "ffff8000000000000000";
    }
    void shift()
    {
        QFETCH(QString, a);
        QFETCH(int, n);
        QFETCH(QString, result);
        QCOMPARE(hexOf(hex(a) << n), result);
    }

    void widthMasks()
    {
        // 1 shifted left by 64, minus 1: the 64-bit width mask with a zero fifth word.
        const intXXL mask64 = (intXXL(1) << 64) - intXXL(1);
        QCOMPARE(hexOf(mask64), QString("0000ffffffffffffffff"));
        QCOMPARE(hexOf((intXXL(1) << 63) - intXXL(1)), QString("00007fffffffffffffff"));
        // The complement of a width mask has ones from bit 63 upwards, which is the sign extension
        // of -2^63. The next check is the same for 7 bits: ~127 equals -128.
        QCOMPARE(hexOf(~((intXXL(1) << 63) - intXXL(1))), QString("ffff8000000000000000"));
        QCOMPARE(~((intXXL(1) << 7) - intXXL(1)), intXXL(-128));
        QCOMPARE(hexOf((intXXL(1) << 8) - intXXL(1)), QString("000000000000000000ff"));
    }

    void bitwise()
    {
        const intXXL a = hex("f0f0123400ff00000001");
        const intXXL b = hex("ff000f0f0f0fffff0000");
        QCOMPARE(hexOf(a & b), QString("f0000204000f00000000"));
        QCOMPARE(hexOf(a | b), QString("fff01f3f0fffffff0001"));
        QCOMPARE(hexOf(~a), QString("0f0fedcbff00fffffffe"));
        QCOMPARE(~~a, a);
    }

    // Quotients are truncated toward zero and the remainder is dropped: -128/10 is -12, not -13,
    // and -1/10 is 0. An arithmetic shift or a floored division would fail these rows.
    void division_data()
    {
        QTest::addColumn<qint64>("a");
        QTest::addColumn<int>("d");
        QTest::addColumn<qint64>("q");
        QTest::newRow("-128/10") << qint64(-128) << 10 << qint64(-12);
        QTest::newRow("-12/10") << qint64(-12) << 10 << qint64(-1);
        QTest::newRow("-1/10") << qint64(-1) << 10 << qint64(0);
        QTest::newRow("128/10") << qint64(128) << 10 << qint64(12);
        QTest::newRow("128/-10") << qint64(128) << -10 << qint64(-12);
        QTest::newRow("-128/-10") << qint64(-128) << -10 << qint64(12);
        QTest::newRow("-128/16") << qint64(-128) << 16 << qint64(-8);
        QTest::newRow("0/7") << qint64(0) << 7 << qint64(0);
        QTest::newRow("big/10") << qint64(1234567890123456789) << 10 << qint64(123456789012345678);
        // The magnitude of the minimum is 2^63, one more than qint64 can hold as a positive
        // number, so dividing by way of a negated qint64 would overflow here.
        QTest::newRow("min/10") << int64Min << 10 << qint64(-922337203685477580);
        QTest::newRow("min/1") << int64Min << 1 << int64Min;
        QTest::newRow("max/-1") << int64Max << -1 << -int64Max;
        QTest::newRow("min/2") << int64Min << 2 << qint64(-4611686018427387904);
        // -32768 is the lowest qint16 and its magnitude does not fit that type. The row computes
        // -196608 / -32768 = 6.
        QTest::newRow("x/-32768") << qint64(-65536 * 3) << -32768 << qint64(6);
        QTest::newRow("x/32767") << qint64(32767 * 5 + 3) << 32767 << qint64(5);
    }
    void division()
    {
        QFETCH(qint64, a);
        QFETCH(int, d);
        QFETCH(qint64, q);
        // The divisor is a qint16, so d in the rows has to stay between -32768 and 32767 or the
        // cast would change it.
        const intXXL r = intXXL(a) / qint16(d);
        QCOMPARE(r.toInt64(), q);
        QCOMPARE(r, intXXL(q)); // sign-extended
    }

    void divisionAboveInt64()
    {
        // The unsigned 64-bit maximum: positive, 64 bits of magnitude.
        const intXXL u64max = hex("0000ffffffffffffffff");
        QCOMPARE(hexOf(u64max / 10), QString("00001999999999999999"));
        QCOMPARE(hexOf(u64max / 2), QString("00007fffffffffffffff"));
        QCOMPARE(u64max / 1, u64max);
        // The result is -(2^64 - 1), too low for qint64, so its sign shows only in the fifth word.
        QCOMPARE(hexOf(u64max / -1), QString("ffff0000000000000001"));
        // Division by zero is defined to return 0, unlike built-in integer division, where it is
        // undefined.
        QCOMPARE(intXXL(5) / 0, intXXL(0));
    }

    // The sign decides first; with equal signs the highest differing word does. In "higher word
    // decides", 0x10000 is greater than 0xffff although its low word is smaller.
    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order"); // -1: a < b, 0: equal, 1: a > b
        QTest::newRow("equal") << "00000000000000000005" << "00000000000000000005" << 0;
        QTest::newRow("equal negative") << "ffffffffffffffffffff" << "ffffffffffffffffffff" << 0;
        QTest::newRow("low word") << "00000000000000000001" << "00000000000000000002" << -1;
        QTest::newRow("higher word decides") << "00000000000000010000" << "0000000000000000ffff" << 1;
        QTest::newRow("fifth word decides") << "00010000000000000000" << "0000ffffffffffffffff" << 1;
        QTest::newRow("sign: -1 vs u64 max") << "ffffffffffffffffffff" << "0000ffffffffffffffff" << -1;
        QTest::newRow("sign: u64 max vs 0") << "0000ffffffffffffffff" << "00000000000000000000" << 1;
        QTest::newRow("sign: min vs max") << "80000000000000000000" << "7fffffffffffffffffff" << -1;
        // These are -2 and -1. With equal signs, two's complement words compare correctly as
        // unsigned numbers, so negative pairs need no reversal.
        QTest::newRow("both negative") << "fffffffffffffffffffe" << "ffffffffffffffffffff" << -1;
        QTest::newRow("both negative, high word") << "ffff8000000000000000" << "ffffffffffffffffff80" << -1;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const intXXL x = hex(a), y = hex(b);
        QCOMPARE(x == y, order == 0);
        QCOMPARE(x != y, order != 0);
        QCOMPARE(x < y, order < 0);
        QCOMPARE(x <= y, order <= 0);
        QCOMPARE(x > y, order > 0);
        QCOMPARE(x >= y, order >= 0);
        // The swapped operands must give the mirrored answer, which catches an operator that is
        // right in one direction only.
        QCOMPARE(y < x, order > 0);
        QCOMPARE(y >= x, order <= 0);
    }

    void plainCopy()
    {
        intXXL a(-42);
        intXXL b = a;
        b = b + intXXL(1);
        QCOMPARE(a.toInt64(), qint64(-42));
        QCOMPARE(b.toInt64(), qint64(-41));
    }
};

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(tst_intXXL)
#include "tst_intXXL.moc"
