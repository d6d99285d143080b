#include <QtTest>

#include <cstring>
#include <vector>
#include <string>

#include "hx6620_fc.h"
#include "hx_binding.h"

class tst_descriptor : public QObject
{
    Q_OBJECT
private slots:
    void modelText_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("6620") << 0x6620u << "6620";
        QTest::newRow("short") << 0x620u << " 620";
        QTest::newRow("tiny") << 0x5u << "   5";
    }
    void modelText()
    {
        QFETCH(uint, code);
        QFETCH(QString, text);
        hx6620_fc fc;
        fc.modelCode = code;
        QCOMPARE(fc.modelText(), text);
    }
    void supportedModels()
    {
        hx6620_fc fc;
        QVERIFY(fc.isModelSupported(0x6620));
        QVERIFY(!fc.isModelSupported(0x6606));
        QVERIFY(!fc.isModelSupported(0));
    }
    void rememberedClampsCountAndLength()
    {
        hx6620_fc fc;
        std::vector<uint16_t> numbers(400, 7);
        const std::string longName(3000, 'x');
        ViSession vi = 0;
        fc.openSessionRemembered(longName.c_str(), numbers.data(), 400, 1, 1, &vi);
        QCOMPARE(std::strlen(fc.rememberedResource), size_t(2047));
        QCOMPARE(fc.rememberedCardNumbers[255], uint16_t(7));
        hx6620_fc fc2;
        fc2.openSessionRemembered("A", numbers.data(), -3, 1, 1, &vi);
        QCOMPARE(fc2.rememberedCardNumbers[0], uint16_t(0));
        QCOMPARE(QString(fc2.rememberedResource), QString("A"));
    }
};

QTEST_GUILESS_MAIN(tst_descriptor)
#include "tst_descriptor.moc"
