/*
 * Checks how resource descriptors are taken apart and which of two sorts first. Table rows cover
 * parseDescriptor() and single pairs for descriptorLess(); a last test then tries the relation on
 * all triples of a list of awkward names and sorts a long random sequence with it. Two different
 * descriptors may count as equal, which means that neither is less than the other. Anything sorted
 * by this relation depends on its staying consistent across types, letter case and malformed
 * names.
 */
#include <QtTest>

#include <algorithm>
#include <random>
#include <vector>

#include "hx6500fp_descriptor.h"

class tst_descriptorOrder : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("d");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("number");
        QTest::addColumn<QList<int>>("octets");
        const QList<int> none{0, 0, 0, 0};
        QTest::newRow("vxi") << "VXI0::1::INSTR" << "VXI" << 0 << none;
        QTest::newRow("tcpip numeric") << "TCPIP0::192.168.2.100::inst0::INSTR" << "TCPIP" << 0
                                       << QList<int>{192, 168, 2, 100};
        QTest::newRow("tcpip host") << "TCPIP3::myhost::INSTR" << "TCPIP" << 3 << none;
        QTest::newRow("tcpip no number") << "TCPIP::192.168.2.100::INSTR" << "TCPIP" << 0 << none;
        // Reading stops at the first part that is not a number, so the 4 after "x" is lost as well
        // and the last two octets stay 0.
        QTest::newRow("partial address") << "TCPIP1::10.20.x.4::INSTR" << "TCPIP" << 1 << QList<int>{10, 20, 0, 0};
        QTest::newRow("lower case") << "tcpip2::1.2.3.4::INSTR" << "TCPIP" << 2 << QList<int>{1, 2, 3, 4};
        // The type consists of the leading letters alone and ends at the hyphen, which makes this
        // a GPIB descriptor.
        QTest::newRow("gpib-vxi") << "GPIB-VXI0::8::INSTR" << "GPIB" << 0 << none;
        QTest::newRow("no letter") << "0::INSTR" << "" << 0 << none;
        QTest::newRow("empty") << "" << "" << 0 << none;
        // A number too large for int ends at INT_MAX instead of overflowing.
        QTest::newRow("huge number") << "VXI99999999999999::INSTR" << "VXI" << INT_MAX << none;
        QTest::newRow("octets only for tcpip") << "ASRL1::2.3.4.5" << "ASRL" << 1 << none;
    }
    void parse()
    {
        QFETCH(QString, d);
        QFETCH(QString, type);
        QFETCH(int, number);
        QFETCH(QList<int>, octets);
        const descriptorParts p = parseDescriptor(d);
        QCOMPARE(p.type, type);
        QCOMPARE(p.number, number);
        QCOMPARE((QList<int>{p.octets[0], p.octets[1], p.octets[2], p.octets[3]}), octets);
    }

    // Each row: a sorts strictly before b (so b is not before a), or the two are equal.
    void order_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        // Compared as text, "10" would come before "9"; the octets have to be compared as numbers.
        QTest::newRow("octets are numbers") << "TCPIP0::192.168.2.9::INSTR" << "TCPIP0::192.168.2.10::INSTR" << false;
        // The interface number outranks the address: host part 10 on interface 0 comes before host
        // part 1 on interface 1.
        QTest::newRow("interface number first") << "TCPIP0::192.168.2.10::INSTR" << "TCPIP1::192.168.2.1::INSTR"
                                                << false;
        QTest::newRow("first octet") << "TCPIP0::9.255.255.255::INSTR" << "TCPIP0::10.0.0.0::INSTR" << false;
        QTest::newRow("type case ignored") << "tcpip0::10.0.0.1::INSTR" << "TCPIP0::10.0.0.2::INSTR" << false;
        // Neither letter case nor the "inst0" part takes part in the comparison, so these two
        // different strings are equal.
        QTest::newRow("type case, equal") << "tcpip0::10.0.0.1::INSTR" << "TCPIP0::10.0.0.1::inst0::INSTR" << true;
        QTest::newRow("types as text") << "ASRL1::INSTR" << "GPIB0::5::INSTR" << false;
        QTest::newRow("types as text, not numbers") << "GPIB7::5::INSTR" << "VXI0::1::INSTR" << false;
        // For VXI just the board number counts; the 1 and the 7 behind it are not compared.
        QTest::newRow("vxi equal by number") << "VXI0::1::INSTR" << "VXI0::7::INSTR" << true;
        QTest::newRow("vxi board number") << "VXI0::7::INSTR" << "VXI1::1::INSTR" << false;
        QTest::newRow("gpib by number") << "GPIB0::20::INSTR" << "GPIB1::1::INSTR" << false;
        QTest::newRow("asrl by number") << "ASRL2::INSTR" << "ASRL10::INSTR" << false;
        QTest::newRow("host name first") << "TCPIP0::zeta::INSTR" << "TCPIP0::1.1.1.1::INSTR" << false;
        QTest::newRow("host names equal") << "TCPIP0::zeta::INSTR" << "TCPIP0::alpha::INSTR" << true;
        QTest::newRow("usb as text") << "USB0::0x1234::INSTR" << "USB0::0x1235::INSTR" << false;
        QTest::newRow("no letter before type") << "0::INSTR" << "ASRL1::INSTR" << false;
        // Ordered as text against other types: characters after 'Z' sort after the types.
        QTest::newRow("no letter, after type as text") << "VXI0::1::INSTR" << "_x::INSTR" << false;
        QTest::newRow("no letter, after lower-case type") << "vxi0::1::INSTR" << "~::INSTR" << false;
        // '[' is the character directly after 'Z', so this row tests the exact border between the
        // letters and what follows them.
        QTest::newRow("no letter, '[' after types") << "ASRL1::INSTR" << "[::INSTR" << false;
        QTest::newRow("gpib-vxi is gpib") << "GPIB-VXI0::8::INSTR" << "GPIB0::1::INSTR" << true;
        QTest::newRow("gpib-vxi before gpib1") << "GPIB-VXI0::8::INSTR" << "GPIB1::1::INSTR" << false;
        // Mixed case across types: the lower-case name sorts by its type, not after "USB".
        QTest::newRow("lower case type vs other type") << "tcpip0::1.1.1.1::INSTR" << "USB0::1::INSTR" << false;
        QTest::newRow("upper vs lower other type") << "TCPIP0::1.1.1.1::INSTR" << "usb0::1::INSTR" << false;
        // "GPIB" is a prefix of "GPIBX", and the shorter type comes first.
        QTest::newRow("prefix type first") << "GPIB0::1::INSTR" << "GPIBX0::1::INSTR" << false;
    }
    void order()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        // Nothing may be less than itself; std::sort relies on this.
        QVERIFY(!descriptorLess(a, a));
        if (equal) {
            QVERIFY(!descriptorLess(a, b));
            QVERIFY(!descriptorLess(b, a));
        } else {
            QVERIFY(descriptorLess(a, b));
            QVERIFY(!descriptorLess(b, a));
        }
    }

    // Every triple of a mixed-case, mixed-type list obeys the rules of a strict weak ordering,
    // so a comparison sort given the relation stays inside its range.
    void strictWeakOrdering()
    {
        const QStringList names{"TCPIP0::10.0.0.1::INSTR", "tcpip0::10.0.0.1::INSTR", "TCPIP0::10.0.0.2::INSTR",
                                "tcpip1::host::INSTR",     "USB0::0x1::INSTR",        "usb0::0x1::INSTR",
                                "VXI0::1::INSTR",          "vxi0::3::INSTR",          "VXI1::1::INSTR",
                                "GPIB-VXI0::8::INSTR",     "gpib0::1::INSTR",         "ASRL1::INSTR",
                                "::INSTR",                 "1::INSTR",                "VXI_5::INSTR",
                                "VXIA0::INSTR",            "_x::INSTR",               "~::INSTR",
                                "PXI0::1::INSTR",          "TCPIP::1.2.3.4::INSTR",
                                "[::INSTR",                "", "ZZ", "`a::INSTR"};
        auto less = [](const QString &x, const QString &y) { return descriptorLess(x, y); };
        auto equiv = [&](const QString &x, const QString &y) { return !less(x, y) && !less(y, x); };
        // 24 names give 13824 triples, so trying them all costs little and leaves no combination
        // of the list out.
        for (const QString &a : names)
            for (const QString &b : names) {
                if (less(a, b))
                    QVERIFY2(!less(b, a), qPrintable(a + " / " + b));
                for (const QString &c : names) {
                    if (less(a, b) && less(b, c))
                        QVERIFY2(less(a, c), qPrintable(a + " < " + b + " < " + c));
                    // Being equal must carry over too. This is the rule that breaks easily when
                    // names of one type are compared by number and names of different types as
                    // text.
                    if (equiv(a, b) && equiv(b, c))
                        QVERIFY2(equiv(a, c), qPrintable(a + " ~ " + b + " ~ " + c));
                }
            }

        std::vector<QString> many;
        // The fixed seed produces the same sequence on every run, so a failure can be repeated.
        // With 2000 picks from 24 names the sequence is full of duplicates and equal elements.
        std::mt19937 rng(7);
        for (int i = 0; i < 2000; ++i)
            many.push_back(names[int(rng() % names.size())]);
        std::sort(many.begin(), many.end(), less);
        // Comparing neighbours is enough, because the loops above have shown the relation to be
        // transitive.
        for (size_t i = 1; i < many.size(); ++i)
            QVERIFY(!less(many[i], many[i - 1]));
    }
};

QTEST_GUILESS_MAIN(tst_descriptorOrder)
#include "tst_descriptorOrder.moc"
