/*
 * Checks hx6620_fc, the wrapper around the 6620 driver calls: its texts, the translation of status
 * codes, opening, reopening and closing sessions, and its behaviour without a driver library. The
 * driver is simulated and loaded once from systemJson for the whole run. Faults and environment
 * variables set by a test outlive it, so the tests that set them also take them back. No window is
 * involved, so the program runs without a GUI application.
 */
#include <QtTest>

#include <cstring>
#include <vector>
#include <string>

#include "SimSystem.h"
#include "hx6620_fc.h"
#include "hx_binding.h"

namespace {

// The first position is null and the second holds the card. Card number 2 can therefore be opened,
// while number 1 addresses an empty position.
const QByteArray systemJson = R"json({
  "timeScale": 0.001,
  "driverRevision": "1.9.2.4711 (test)",
  "carriers": [ { "id": "rack", "model": 6500, "positions": [ null, { "code": "0x6620" } ] } ],
  "resources": [ { "name": "VXI0::4::INSTR", "kind": "vxi", "carrier": "rack", "slot": 4 } ],
  "messages": { "0xBFFC0001": "Scan count out of range" }
})json";

} // namespace

class tst_descriptor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(SimSystem::load(systemJson)); }

    void texts()
    {
        hx6620_fc fc;
        QCOMPARE(fc.modelCode, 0x6620u);
        QCOMPARE(fc.description(), QString("4-Channel, Sigma-Delta ADC Function Card"));
        QCOMPARE(fc.swVersion(), QString("4.3.1.12514"));
        QVERIFY(!fc.legalNotice().isEmpty());
        // This text is the driverRevision entry of systemJson, so the check also shows that the
        // library was found and called.
        QCOMPARE(fc.driverRevision(), QString("1.9.2.4711 (test)"));
    }

    // The driver's text only when its call succeeded.
    void errorMessage_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("fault"); // status the message call returns instead; 0: none
        QTest::addColumn<QString>("text");
        QTest::newRow("known") << "0xBFFC0001" << 0 << "Scan count out of range";
        QTest::newRow("unknown") << "0xBFFC0777" << 0 << "";
        // The simulator writes the text but returns a positive status. The text is dropped all the
        // same, so success here means exactly zero and not merely "not negative".
        QTest::newRow("text written, warning returned") << "0xBFFC0001" << 0x3FFF0085 << "";
        // 0xBFFF0011 does not fit a signed int, so it is converted explicitly; 0x3FFF0085 above
        // does fit.
        QTest::newRow("call failed") << "0xBFFC0001" << int(0xBFFF0011) << "";
    }
    void errorMessage()
    {
        QFETCH(QString, status);
        QFETCH(int, fault);
        QFETCH(QString, text);
        SimSystem::clearFaults();
        if (fault)
            QVERIFY(SimSystem::addFault("hx6620_error_message", fault));
        hx6620_fc fc;
        QCOMPARE(fc.errorMessage(SimSystem::status(status.toLatin1().constData())), text);
        SimSystem::clearFaults();
    }

    void sessions()
    {
        hx6620_fc fc;
        // Two numbers are passed with a count of 1, and the recorded call shows that the first
        // one, 2, is used.
        uint16_t cards[] = {2, 1};
        ViSession vi = 0;
        QCOMPARE(fc.openSession("VXI0::4::INSTR", cards, 1, 1, &vi), ViStatus(VI_SUCCESS));
        QVERIFY(vi != 0);
        QCOMPARE(SimSystem::lastArgs("hx6620_init"), QString("VXI0::4::INSTR, 2, 1, 1"));
        QCOMPARE(fc.resetCard(vi), ViStatus(VI_SUCCESS));
        QCOMPARE(SimSystem::callCount("hx6620_reset"), 1);
        QCOMPARE(fc.closeSession(vi), ViStatus(VI_SUCCESS));

        // Failures come back unchanged.
        cards[0] = 1; // an empty position
        vi = 0;
        QCOMPARE(fc.openSession("VXI0::4::INSTR", cards, 1, 1, &vi), SimSystem::status("0xBFFC0902"));
        // The fault decides the result, so the made-up handle 1234 is enough to show that the
        // status is passed on.
        QVERIFY(SimSystem::addFault("hx6620_close", SimSystem::status("0xBFFF000E")));
        QCOMPARE(fc.closeSession(1234), SimSystem::status("0xBFFF000E"));
        SimSystem::clearFaults();

        // Reopening uses what was remembered, with flags 1 and 1.
        uint16_t remembered[] = {2};
        vi = 0;
        QCOMPARE(fc.openSessionRemembered("VXI0::4::INSTR", remembered, 1, 0, 0, &vi), ViStatus(VI_SUCCESS));
        QCOMPARE(SimSystem::lastArgs("hx6620_init"), QString("VXI0::4::INSTR, 2, 0, 0"));
        fc.closeSession(vi);
        vi = 0;
        QCOMPARE(fc.reopenSession(&vi), ViStatus(VI_SUCCESS));
        QCOMPARE(SimSystem::lastArgs("hx6620_init"), QString("VXI0::4::INSTR, 2, 1, 1"));
        fc.closeSession(vi);
    }

    // Without a driver library every operation reports it and the texts stay empty.
    void missingDriver()
    {
        qputenv("KORVID_DRIVER_LIBRARY", "/nonexistent/libnothing.so");
        hx_binding::reset();
        hx6620_fc fc;
        uint16_t cards[] = {2};
        // A recognizable start value: a failed open must leave the caller's handle as it was.
        ViSession vi = 77;
        QVERIFY(fc.openSession("VXI0::4::INSTR", cards, 1, 1, &vi) < 0);
        QCOMPARE(vi, ViSession(77));
        QVERIFY(fc.errorMessage(SimSystem::status("0xBFFC0001")).isEmpty());
        QVERIFY(fc.driverRevision().isEmpty());
        QVERIFY(fc.resetCard(1) < 0);
        // The later tests share this process. Unsetting the variable and resetting the binding
        // brings the simulated driver back, which the last check proves.
        qunsetenv("KORVID_DRIVER_LIBRARY");
        hx_binding::reset();
        QCOMPARE(fc.driverRevision(), QString("1.9.2.4711 (test)"));
    }

    void modelText_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("6620") << 0x6620u << "6620";
        // The code is written in hexadecimal, right-aligned in four places and filled with blanks,
        // so 0x620 gets one blank and 0x5 three.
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
        // The status is not looked at, because the arguments are remembered whether or not the
        // open succeeds. 400 numbers are offered, of which the one at index 255 must arrive, and
        // 3000 characters are cut to 2047 plus the terminating zero.
        fc.openSessionRemembered(longName.c_str(), numbers.data(), 400, 1, 1, &vi);
        QCOMPARE(std::strlen(fc.rememberedResource), size_t(2047));
        QCOMPARE(fc.rememberedCardNumbers[255], uint16_t(7));
        hx6620_fc fc2;
        // A negative count copies no numbers, so the first stays 0, but the name is still
        // remembered.
        fc2.openSessionRemembered("A", numbers.data(), -3, 1, 1, &vi);
        QCOMPARE(fc2.rememberedCardNumbers[0], uint16_t(0));
        QCOMPARE(QString(fc2.rememberedResource), QString("A"));
    }
};

QTEST_GUILESS_MAIN(tst_descriptor)
#include "tst_descriptor.moc"
