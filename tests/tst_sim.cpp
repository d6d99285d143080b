// The simulated instrument on its own: records read by offset, the find list and attributes,
// the acquisition state machine, the samples, fault injection, bad files, parallel opens.
#include <QtTest>


#include <cmath>
#include <limits>
#include <cstdio>
#include <unistd.h>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "SimSystem.h"
#include "hx_api.h"
#include "hx_binding.h"

namespace {

// A small system: one VXI carrier, one LXI carrier under two names, a serial port.
const char *const fixture = R"({
  "timeScale": 0.001,
  "carriers": [
    { "id": "vxi", "model": 6500, "positions": [
        { "code": "0x6620", "variant": "BB", "baseFreq": 1000000, "gains": [1, 2, 5, 10, 20, 50, 100, 1000],
          "vrefs": [0.0, 4.5, -4.5], "firmware": "FW 9.8", "driverRevision": "DRV 1.2", "noise": 0,
          "externalSynchMs": 200000, "externalTriggerMs": 200000, "externalClockMs": 0,
          "externalClockRate": 50000, "calibrationMs": 1000,
          "channels": [
            { "waveform": "sine", "amplitude": 1.0, "frequency": 1000 },
            { "waveform": "dc", "dc": 2.0 },
            { "waveform": "square", "amplitude": 3.0, "frequency": 100, "impedance": "50" },
            { "waveform": "dc", "dc": -0.25 } ] },
        null,
        { "code": "0x6606", "variant": "BC" } ] },
    { "id": "lxi", "model": 6510, "interface1": false, "positions": [
        { "code": "0x6620", "baseFreq": 625000, "vrefs": null } ] }
  ],
  "resources": [
    { "name": "VXI0::7::INSTR", "kind": "vxi", "carrier": "vxi", "slot": 7 },
    { "name": "TCPIP0::10.0.0.5::INSTR", "kind": "lxi", "carrier": "lxi", "address": "10.0.0.5",
      "hostname": "lab5", "deviceName": "inst0" },
    { "name": "TCPIP0::lab5::INSTR", "kind": "lxi", "carrier": "lxi", "address": "10.0.0.5",
      "hostname": "lab5", "deviceName": "inst0" },
    { "name": "ASRL3::INSTR", "kind": "plain" }
  ],
  "messages": { "0xBFFC0902": "No card there", "-5": null },
  "commonMessages": { "0xBFFC0902": "Common: no card" }
})";

const char *const vxi = "VXI0::7::INSTR";

ViSession openCard(const char *resource = vxi, ViUInt16 card = 1)
{
    ViSession vi = 0;
    if (hx6620_init(resource, card, 1, 1, &vi) != VI_SUCCESS)
        return 0;
    return vi;
}

hx6620_instEnv *instEnvOf(ViSession vi)
{
    hx6620_instEnv *inst = nullptr;
    if (viGetAttribute(vi, VI_ATTR_USER_DATA, &inst) != VI_SUCCESS)
        return nullptr;
    return inst;
}

int stateOf(ViSession vi, ViInt32 *scans = nullptr)
{
    ViInt16 st = -1;
    ViInt32 err = -1, n = -1;
    if (hx6620_checkAcquisition(vi, &st, &err, &n) != VI_SUCCESS)
        return -1;
    if (scans)
        *scans = n;
    return st;
}

void configure(ViSession vi, ViUInt16 pattern, ViInt32 scans, ViUInt16 trig, int synch, int clock, int mode, int decim)
{
    QCOMPARE(hx6620_stopDAQ(vi), VI_SUCCESS);
    QCOMPARE(hx6620_setNScans(vi, scans), VI_SUCCESS);
    QCOMPARE(hx6620_setChanPattern(vi, pattern), VI_SUCCESS);
    QCOMPARE(hx6620_setITRI(vi, trig), VI_SUCCESS);
    QCOMPARE(hx6620_setSynchSrc(vi, synch), VI_SUCCESS);
    QCOMPARE(hx6620_setClockSrc(vi, clock), VI_SUCCESS);
    QCOMPARE(hx6620_setDAQmode(vi, mode, 0, 0), VI_SUCCESS);
    QCOMPARE(hx6620_setDecimFactor(vi, decim), VI_SUCCESS);
}

QString errorText(ViStatus st, ViStatus *ret = nullptr)
{
    char buf[hx6620_ERROR_MESSAGE_LEN];
    std::memset(buf, 'x', sizeof buf);
    const ViStatus r = hx6620_error_message(VI_NULL, st, buf);
    if (ret)
        *ret = r;
    return QString::fromLatin1(buf);
}

// Runs f with standard error sent to a file and returns what it wrote.
template <typename F>
QString captureStderr(F f)
{
    QTemporaryFile tmp;
    if (!tmp.open())
        return QString();
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(tmp.handle(), 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    tmp.seek(0);
    return QString::fromLocal8Bit(tmp.readAll());
}

} // namespace

class tst_sim : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(SimSystem::load(fixture));
    }
    void cleanupTestCase()
    {
        SimSystem::loadDefault();
    }

    void findListAndAttributes()
    {
        ViSession rm = 0;
        QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
        ViFindList list = 0;
        ViUInt32 count = 0;
        char desc[VI_FIND_BUFLEN] = {0};
        QCOMPARE(viFindRsrc(rm, "?*INSTR", &list, &count, desc), VI_SUCCESS);
        QCOMPARE(count, ViUInt32(4));
        QStringList names{QString::fromLatin1(desc)};
        while (viFindNext(list, desc) == VI_SUCCESS)
            names << QString::fromLatin1(desc);
        QCOMPARE(names, QStringList({"VXI0::7::INSTR", "TCPIP0::10.0.0.5::INSTR", "TCPIP0::lab5::INSTR", "ASRL3::INSTR"}));

        ViSession v = 0, l = 0, s = 0;
        QCOMPARE(viOpen(rm, "VXI0::7::INSTR", VI_NO_LOCK, 0, &v), VI_SUCCESS);
        QCOMPARE(viOpen(rm, "TCPIP0::lab5::INSTR", VI_NO_LOCK, 0, &l), VI_SUCCESS);
        QCOMPARE(viOpen(rm, "ASRL3::INSTR", VI_NO_LOCK, 0, &s), VI_SUCCESS);
        ViSession none = 0;
        QCOMPARE(viOpen(rm, "VXI0::9::INSTR", VI_NO_LOCK, 0, &none), VI_ERROR_RSRC_NFOUND);

        // 16-bit attributes write two bytes and no more.
        unsigned char raw[8];
        std::memset(raw, 0xEE, sizeof raw);
        QCOMPARE(viGetAttribute(v, VI_ATTR_INTF_TYPE, raw), VI_SUCCESS);
        ViUInt16 intf;
        std::memcpy(&intf, raw, 2);
        QCOMPARE(intf, ViUInt16(VI_INTF_VXI));
        QCOMPARE(raw[2], (unsigned char)0xEE);
        ViInt16 slot = 0;
        QCOMPARE(viGetAttribute(v, VI_ATTR_SLOT, &slot), VI_SUCCESS);
        QCOMPARE(slot, ViInt16(7));
        char text[256];
        QVERIFY(viGetAttribute(v, VI_ATTR_TCPIP_ADDR, text) < 0);

        QCOMPARE(viGetAttribute(l, VI_ATTR_INTF_TYPE, &intf), VI_SUCCESS);
        QCOMPARE(intf, ViUInt16(VI_INTF_TCPIP));
        QVERIFY(viGetAttribute(l, VI_ATTR_SLOT, &slot) < 0);
        QCOMPARE(viGetAttribute(l, VI_ATTR_TCPIP_ADDR, text), VI_SUCCESS);
        QCOMPARE(QString(text), QString("10.0.0.5"));
        QCOMPARE(viGetAttribute(l, VI_ATTR_TCPIP_HOSTNAME, text), VI_SUCCESS);
        QCOMPARE(QString(text), QString("lab5"));
        QCOMPARE(viGetAttribute(l, VI_ATTR_TCPIP_DEVICE_NAME, text), VI_SUCCESS);
        QCOMPARE(QString(text), QString("inst0"));

        QCOMPARE(viGetAttribute(s, VI_ATTR_INTF_TYPE, &intf), VI_SUCCESS);
        QCOMPARE(intf, ViUInt16(VI_INTF_ASRL));
        QVERIFY(viGetAttribute(s, VI_ATTR_SLOT, &slot) < 0);

        QCOMPARE(viClose(list), VI_SUCCESS);
        QCOMPARE(viClose(rm), VI_SUCCESS);
        QCOMPARE(SimSystem::openSessions(), 0);
        QCOMPARE(viGetAttribute(v, VI_ATTR_SLOT, &slot), VI_ERROR_INV_OBJECT);
    }

    void duplicateLxiNamesReachOneCarrier()
    {
        // Both names report the same address (the search's duplicate key) and share the card.
        const ViSession a = openCard("TCPIP0::10.0.0.5::INSTR");
        const ViSession b = openCard("tcpip0::LAB5::instr");
        QVERIFY(a && b && a != b);
        QCOMPARE(hx6620_setChanConfig(a, 2, 0, 1, 5, 0.5, 0), VI_SUCCESS);
        ViInt16 src, cp, tm;
        ViUInt16 gn;
        ViReal64 off;
        QCOMPARE(hx6620_getChanConfig(b, 2, &src, &cp, &gn, &off, &tm), VI_SUCCESS);
        QCOMPARE(src, ViInt16(0));
        QCOMPARE(gn, ViUInt16(5));
        char t1[256] = {0}, t2[256] = {0};
        QCOMPARE(viGetAttribute(a, VI_ATTR_TCPIP_ADDR, t1), VI_SUCCESS);
        QCOMPARE(viGetAttribute(b, VI_ATTR_TCPIP_ADDR, t2), VI_SUCCESS);
        QCOMPARE(QString(t1), QString(t2));
        QVERIFY(viGetAttribute(a, VI_ATTR_SLOT, &src) < 0);
    }

    void carrierRecordsAsTheSearchReadsThem()
    {
        ViSession rm = 0, vi = 0;
        QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
        QCOMPARE(viOpen(rm, vxi, VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        // The head as the search prepares it: rm and zeros.
        unsigned char headBytes[sizeof(hx6500_head)];
        std::memset(headBytes, 0, sizeof headBytes);
        hx6500_head *head = reinterpret_cast<hx6500_head *>(headBytes);
        head->rm = rm;
        QCOMPARE(hx6500_openEnv(vi, head), VI_SUCCESS);
        unsigned char *env = *reinterpret_cast<unsigned char **>(headBytes + 0);
        QVERIFY(env);
        unsigned char *carrier = *reinterpret_cast<unsigned char **>(env + 0);
        QCOMPARE(*reinterpret_cast<int32_t *>(carrier + 256), 3);
        QCOMPARE(*reinterpret_cast<uint16_t *>(carrier + 260), uint16_t(6500));
        QCOMPARE(*reinterpret_cast<uint16_t *>(carrier + 262), uint16_t(0x6620));
        QCOMPARE(*reinterpret_cast<uint16_t *>(carrier + 264), uint16_t(0));
        QCOMPARE(*reinterpret_cast<uint16_t *>(carrier + 266), uint16_t(0x6606));
        auto getIf = *reinterpret_cast<hx6500_getInterface_t *>(env + 64);
        QVERIFY(getIf);
        getIf(reinterpret_cast<hx6500_env *>(env), 0, 1);
        unsigned char *if1 = static_cast<unsigned char *>(getIf(reinterpret_cast<hx6500_env *>(env), 1, 1));
        QVERIFY(if1);
        auto readReg = *reinterpret_cast<hx6500_readReg_t *>(if1 + 32);
        ViUInt16 v = 0;
        QCOMPARE(readReg(reinterpret_cast<hx6500_env *>(env), 3, 0xFC, &v), VI_SUCCESS);
        QCOMPARE(v, ViUInt16(('B' << 8) | 'C'));
        QVERIFY(readReg(reinterpret_cast<hx6500_env *>(env), 2, 0xFC, &v) < 0);  // empty position
        QCOMPARE(SimSystem::openEnvs(), 1);
        QCOMPARE(hx6500_closeEnv(head), VI_SUCCESS);
        QCOMPARE(SimSystem::openEnvs(), 0);
        QCOMPARE(SimSystem::callCount("hx6500_getInterface"), 2);
        QCOMPARE(SimSystem::lastArgs("hx6500_readReg"), QString("2, 252"));

        // A carrier without interface 1; a serial port has no carrier environment.
        ViSession l = 0, s = 0;
        QCOMPARE(viOpen(rm, "TCPIP0::10.0.0.5::INSTR", VI_NO_LOCK, 0, &l), VI_SUCCESS);
        hx6500_head h2;
        std::memset(&h2, 0, sizeof h2);
        QCOMPARE(hx6500_openEnv(l, &h2), VI_SUCCESS);
        QVERIFY(h2.libEnv->getInterface(h2.libEnv, 1, 1) == nullptr);
        QCOMPARE(hx6500_closeEnv(&h2), VI_SUCCESS);
        QCOMPARE(viOpen(rm, "ASRL3::INSTR", VI_NO_LOCK, 0, &s), VI_SUCCESS);
        hx6500_head h3;
        std::memset(&h3, 0, sizeof h3);
        QVERIFY(hx6500_openEnv(s, &h3) < 0);
        QVERIFY(h3.libEnv == nullptr);
        viClose(rm);
    }

    void instrumentEnvironmentOffsets()
    {
        const ViSession vi = openCard();
        QVERIFY(vi);
        unsigned char *inst = reinterpret_cast<unsigned char *>(instEnvOf(vi));
        QVERIFY(inst);
        QCOMPARE(*reinterpret_cast<double *>(inst + 520), 1000000.0);
        hx6500_env *libEnv = *reinterpret_cast<hx6500_env **>(inst + 0);
        QVERIFY(libEnv);
        unsigned char *ifVref = *reinterpret_cast<unsigned char **>(inst + 48);
        QVERIFY(ifVref);
        const int32_t *count = *reinterpret_cast<int32_t **>(ifVref + 8);
        const double *values = *reinterpret_cast<double **>(ifVref + 16);
        QVERIFY(count && values);
        QCOMPARE(*count, 3);
        QCOMPARE(values[1], 4.5);
        auto setVref = *reinterpret_cast<hx6500_setVoltRefOutput_t *>(ifVref + 24);
        QCOMPARE(setVref(libEnv, 4.5), VI_SUCCESS);
        QCOMPARE(SimSystem::voltRefOutput(vxi), 4.5);
        QVERIFY(setVref(libEnv, 1.25) < 0);  // not in the card's list
        QCOMPARE(SimSystem::voltRefOutput(vxi), 4.5);
        QCOMPARE(SimSystem::lastArgs("hx6500_setVoltRefOutput"), QString("1.25"));

        ViUInt16 gains[8] = {0};
        QCOMPARE(hx6620_getGainSet(vi, gains), VI_SUCCESS);
        QCOMPARE(gains[7], ViUInt16(1000));
        char drv[256], fw[256];
        QCOMPARE(hx6620_revision_query(vi, drv, fw), VI_SUCCESS);
        QCOMPARE(QString(drv), QString("DRV 1.2"));
        QCOMPARE(QString(fw), QString("FW 9.8"));
        QCOMPARE(hx6620_revision_query(VI_NULL, drv, nullptr), VI_SUCCESS);
        QVERIFY(!QString(drv).isEmpty());

        // A card whose environment offers no count.
        const ViSession l = openCard("TCPIP0::10.0.0.5::INSTR");
        hx6620_instEnv *li = instEnvOf(l);
        QVERIFY(li && li->head.ifVref);
        QVERIFY(li->head.ifVref->count == nullptr);
        QCOMPARE(li->baseFreq, 625000.0);
        // A resource session has no instrument environment.
        ViSession rm = 0, r = 0;
        viOpenDefaultRM(&rm);
        viOpen(rm, vxi, VI_NO_LOCK, 0, &r);
        void *p = nullptr;
        QVERIFY(viGetAttribute(r, VI_ATTR_USER_DATA, &p) < 0);
        viClose(rm);
        QCOMPARE(hx6620_close(vi), VI_SUCCESS);
        QCOMPARE(hx6620_close(vi), VI_ERROR_INV_OBJECT);
    }

    void initFailures_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("expected");
        QTest::newRow("unknown resource") << "VXI0::1::INSTR" << 1 << int(VI_ERROR_RSRC_NFOUND);
        QTest::newRow("not a carrier") << "ASRL3::INSTR" << 1 << int(0xBFFC0901);
        QTest::newRow("empty position") << vxi << 2 << int(0xBFFC0902);
        QTest::newRow("other model") << vxi << 3 << int(0xBFFC0903);
        QTest::newRow("beyond the positions") << vxi << 4 << int(0xBFFC0002);
        QTest::newRow("card 0") << vxi << 0 << int(0xBFFC0002);
    }
    void initFailures()
    {
        QFETCH(QString, resource);
        QFETCH(int, card);
        QFETCH(int, expected);
        ViSession vi = 1234;
        QCOMPARE(hx6620_init(resource.toLatin1().constData(), ViUInt16(card), 1, 1, &vi), ViStatus(expected));
        QCOMPARE(vi, ViSession(VI_NULL));
        QCOMPARE(SimSystem::openSessions(), 0);
    }

    void readBackIsStableUnderThePanelsRounding()
    {
        const ViSession vi = openCard();
        QVERIFY(vi);
        auto round3 = [](double v) { return std::round(v * 1000.0) / 1000.0; };
        // Thresholds: every value the box can hold, read back, shown with 3 decimals and sent
        // again, reads back identically.
        for (int i = -200; i <= 350; ++i) {
            const double sent = i / 100.0;
            QCOMPARE(hx6620_setFEconf(vi, 1, sent, 0, -sent / 2), VI_SUCCESS);
            ViInt16 ct, st;
            ViReal64 c1, s1, c2, s2;
            QCOMPARE(hx6620_getFEconf(vi, &ct, &c1, &st, &s1), VI_SUCCESS);
            // Nearest step, kept inside -2.0 .. 3.5 (3.5 itself lies between two steps).
            QVERIFY(std::fabs(c1 - sent) <= (sent > 3.41796875 ? 25.0 / 256.0 : 25.0 / 512.0) + 1e-12);
            QVERIFY(c1 >= -2.0 && c1 <= 3.5);
            QCOMPARE(std::fmod(c1 * 256.0 / 25.0, 1.0), 0.0);
            QCOMPARE(hx6620_setFEconf(vi, ct, round3(c1), st, round3(s1)), VI_SUCCESS);
            QCOMPARE(hx6620_getFEconf(vi, &ct, &c2, &st, &s2), VI_SUCCESS);
            QCOMPARE(c2, c1);
            QCOMPARE(s2, s1);
        }
        // Offsets: 5 mV steps, so the box shows them exactly.
        for (int i = -5000; i <= 4900; i += 7) {
            const double sent = i / 1000.0;
            QCOMPARE(hx6620_setChanConfig(vi, 1, 1, 0, 1, sent, 1), VI_SUCCESS);
            ViInt16 src, cp, tm;
            ViUInt16 gn;
            ViReal64 off;
            QCOMPARE(hx6620_getChanConfig(vi, 1, &src, &cp, &gn, &off, &tm), VI_SUCCESS);
            QVERIFY(std::fabs(off - sent) <= 0.0025 + 1e-12);
            QCOMPARE(round3(off), off);
            ViReal64 off2;
            QCOMPARE(hx6620_setChanConfig(vi, 1, 1, 0, 1, round3(off), 1), VI_SUCCESS);
            QCOMPARE(hx6620_getChanConfig(vi, 1, &src, &cp, &gn, &off2, &tm), VI_SUCCESS);
            QCOMPARE(off2, off);
        }
    }

    void outOfRangeChangesNothing_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("param");
        QTest::newRow("channel 5") << 0 << 2;
        QTest::newRow("source 4") << 1 << 3;
        QTest::newRow("coupling 2") << 2 << 4;
        QTest::newRow("gain 3 not in the set") << 3 << 5;
        QTest::newRow("offset 5.0") << 4 << 6;
        QTest::newRow("offset nan") << 5 << 6;
        QTest::newRow("termination 2") << 6 << 7;
    }
    void outOfRangeChangesNothing()
    {
        QFETCH(int, which);
        QFETCH(int, param);
        const ViSession vi = openCard();
        QCOMPARE(hx6620_setChanConfig(vi, 1, 0, 1, 20, 1.5, 0), VI_SUCCESS);
        ViUInt16 chan = 1, coup = 1, gain = 20, term = 0;
        ViInt32 src = 0;
        double off = 1.5;
        switch (which) {
        case 0: chan = 5; break;
        case 1: src = 4; break;
        case 2: coup = 2; break;
        case 3: gain = 3; break;
        case 4: off = 5.0; break;
        case 5: off = std::nan(""); break;
        case 6: term = 2; break;
        }
        QCOMPARE(hx6620_setChanConfig(vi, chan, src, coup, gain, off, term), ViStatus(0xBFFC0000 + param));
        ViInt16 s, c, t;
        ViUInt16 g;
        ViReal64 o;
        QCOMPARE(hx6620_getChanConfig(vi, 1, &s, &c, &g, &o, &t), VI_SUCCESS);
        QCOMPARE(s, ViInt16(0));
        QCOMPARE(c, ViInt16(1));
        QCOMPARE(g, ViUInt16(20));
        QCOMPARE(o, 1.5);
        QCOMPARE(t, ViInt16(0));
    }

    void acquisitionSetupRanges()
    {
        const ViSession vi = openCard();
        QVERIFY(hx6620_setNScans(vi, -1) < 0);
        QVERIFY(hx6620_setNScans(vi, 65537) < 0);
        QCOMPARE(hx6620_setNScans(vi, 65534), VI_SUCCESS);
        QVERIFY(hx6620_setChanPattern(vi, 16) < 0);
        QVERIFY(hx6620_setITRI(vi, 1) < 0);
        QVERIFY(hx6620_setITRI(vi, 5) < 0);
        QCOMPARE(hx6620_setITRI(vi, 4), VI_SUCCESS);
        QVERIFY(hx6620_setDecimFactor(vi, 11) < 0);
        QVERIFY(hx6620_setSynchSrc(vi, 2) < 0);
        QVERIFY(hx6620_setClockSrc(vi, -1) < 0);
        QVERIFY(hx6620_setDAQmode(vi, 2, 0, 0) < 0);
        QCOMPARE(hx6620_setChanPattern(vi, 0), VI_SUCCESS);
        QVERIFY(hx6620_startDAQ(vi) < 0);
        QCOMPARE(stateOf(vi), 0);
    }

    void resetRestoresDefaults()
    {
        const ViSession vi = openCard();
        QCOMPARE(hx6620_setChanConfig(vi, 3, 2, 1, 100, -1.0, 0), VI_SUCCESS);
        QCOMPARE(hx6620_setFEconf(vi, 0, 1.0, 0, -1.0), VI_SUCCESS);
        QCOMPARE(hx6620_reset(vi), VI_SUCCESS);
        ViInt16 s, c, t;
        ViUInt16 g;
        ViReal64 o;
        QCOMPARE(hx6620_getChanConfig(vi, 3, &s, &c, &g, &o, &t), VI_SUCCESS);
        QCOMPARE(s, ViInt16(1));
        QCOMPARE(c, ViInt16(0));
        QCOMPARE(g, ViUInt16(1));
        QCOMPARE(o, 0.0);
        QCOMPARE(t, ViInt16(1));
        ViInt16 ct, st;
        ViReal64 co, so;
        QCOMPARE(hx6620_getFEconf(vi, &ct, &co, &st, &so), VI_SUCCESS);
        QCOMPARE(ct, ViInt16(1));
        QCOMPARE(co, 0.0);
        QCOMPARE(st, ViInt16(1));
        QCOMPARE(so, 0.0);
    }

    void immediateStartRunsToStopped()
    {
        const ViSession vi = openCard();
        configure(vi, 0x1, 1000, 0, 0, 0, 0, 0);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
        ViInt32 n = 0;
        stateOf(vi, &n);
        QCOMPARE(n, 1000);
        std::vector<double> buf(1000, 99.0);
        ViInt32 got = 0;
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &got, buf.data()), VI_SUCCESS);
        QCOMPARE(got, 1000);
        // 1 kHz sine of 1 V at 1 MHz, no noise: sample 250 is the peak.
        QVERIFY(std::fabs(buf[250] - 1.0) < 1e-9);
        QVERIFY(std::fabs(buf[0]) < 1e-9);
        // Flushed: nothing more to read.
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &got, buf.data()), VI_SUCCESS);
        QCOMPARE(got, 0);

        // Decimation 2: the same sine sampled at 250 kHz.
        QCOMPARE(hx6620_setDecimFactor(vi, 2), VI_SUCCESS);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &got, buf.data()), VI_SUCCESS);
        QCOMPARE(got, 1000);
        for (int k : {1, 37, 62, 999})
            QVERIFY(std::fabs(buf[size_t(k)] - std::sin(2 * M_PI * 1000.0 * k / 250000.0)) < 1e-9);
    }

    void softwareTriggerStartsFromReady()
    {
        const ViSession vi = openCard();
        configure(vi, 0x1, 100, 0, 0, 0, 1, 0);
        QCOMPARE(hx6620_pulseITRI(vi, 2), VI_SUCCESS);  // before the start: no effect
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 3, 5000);
        ViInt32 n = -1;
        QCOMPARE(stateOf(vi, &n), 3);
        QCOMPARE(n, 0);
        QCOMPARE(hx6620_pulseITRI(vi, 2), VI_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
        stateOf(vi, &n);
        QCOMPARE(n, 100);
    }

    void externalSynchAndTrigger()
    {
        // External synch arrives 200 s (0.2 s real) after the start, the external trigger
        // 200 s after Ready; the software pulse does not count for an external source.
        const ViSession vi = openCard();
        configure(vi, 0x1, 100, 2, 1, 0, 1, 0);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QCOMPARE(stateOf(vi), 1);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 3, 5000);
        QCOMPARE(hx6620_pulseITRI(vi, 2), VI_SUCCESS);
        QCOMPARE(stateOf(vi), 3);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
        // stopDAQ ends an armed acquisition.
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QCOMPARE(stateOf(vi), 1);
        QCOMPARE(hx6620_stopDAQ(vi), VI_SUCCESS);
        ViInt32 n = -1;
        QCOMPARE(stateOf(vi, &n), 5);
        QCOMPARE(n, 0);
    }

    void externalEventsFiredByTheTest()
    {
        QVERIFY(SimSystem::load(SimSystem::oneCard(
            "\"externalSynchMs\": null, \"externalTriggerMs\": null, \"externalClockMs\": null,"
            " \"externalClockRate\": 50000, \"noise\": 0")));
        const ViSession vi = openCard(SimSystem::oneCardResource);
        QVERIFY(vi);
        configure(vi, 0x1, 100, 3, 1, 1, 1, 0);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QCOMPARE(stateOf(vi), 1);
        QCOMPARE(SimSystem::fireExternal("trigger"), 0);  // not waiting for it yet
        QCOMPARE(SimSystem::fireExternal("synch"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 3, 5000);
        QCOMPARE(SimSystem::fireExternal("clock"), 0);
        QCOMPARE(SimSystem::fireExternal("trigger"), 1);
        ViInt32 n = -1;
        QCOMPARE(stateOf(vi, &n), 4);  // running, but the external clock does not run yet
        QCOMPARE(n, 0);
        QCOMPARE(SimSystem::fireExternal("clock"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
        std::vector<double> buf(100);
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &n, buf.data()), VI_SUCCESS);
        QCOMPARE(n, 100);
        // The default 1 V, 1 kHz sine sampled at the external clock's 50 kHz.
        QVERIFY(std::fabs(buf[25]) < 1e-9);
        QVERIFY(std::fabs(buf[12] - std::sin(2 * M_PI * 12 / 50.0)) < 1e-9);
        QCOMPARE(SimSystem::fireExternal("bogus"), -1);
    }

    void neverArrivingSynchStaysArmed()
    {
        QVERIFY(SimSystem::load(QByteArray(fixture).replace("\"externalSynchMs\": 200000", "\"externalSynchMs\": null")));
        const ViSession vi = openCard();
        configure(vi, 0x1, 100, 0, 1, 0, 0, 0);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QCOMPARE(stateOf(vi), 1);
        QCOMPARE(hx6620_stopDAQ(vi), VI_SUCCESS);
        QCOMPARE(stateOf(vi), 5);
    }

    void patternWithGapsAndFrontEnd()
    {
        // Channels 2 and 4: 2 V DC single-ended with +0.5 V offset, and -0.25 V DC differential
        // with offset ignored; then the same with AC coupling and with the volt reference.
        const ViSession vi = openCard();
        QCOMPARE(hx6620_setChanConfig(vi, 2, 1, 0, 1, 0.5, 1), VI_SUCCESS);
        QCOMPARE(hx6620_setChanConfig(vi, 4, 0, 0, 1, 1.0, 1), VI_SUCCESS);
        configure(vi, 0xA, 50, 0, 0, 0, 0, 3);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
        std::vector<double> buf(200, 99.0);
        ViInt32 got = 0;
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &got, buf.data()), VI_SUCCESS);
        QCOMPARE(got, 50);
        for (int j = 0; j < 50; ++j) {
            QCOMPARE(buf[size_t(j)], 2.5);
            QCOMPARE(buf[size_t(50 + j)], -0.25);
        }
        QCOMPARE(buf[100], 99.0);  // nothing written beyond two blocks
        QCOMPARE(SimSystem::lastRead(2).size(), 50);
        QCOMPARE(SimSystem::lastRead(4).value(7), -0.25);
        QVERIFY(SimSystem::lastRead(1).isEmpty());

        // AC coupling removes the DC; the volt reference source gives the carrier's output.
        QCOMPARE(hx6620_setChanConfig(vi, 2, 1, 1, 1, 0.5, 1), VI_SUCCESS);
        hx6620_instEnv *inst = instEnvOf(vi);
        QCOMPARE(inst->head.ifVref->setVoltRefOutput(inst->head.libEnv, -4.5), VI_SUCCESS);
        QCOMPARE(hx6620_setChanConfig(vi, 4, 2, 0, 1, 0.0, 1), VI_SUCCESS);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &got, buf.data()), VI_SUCCESS);
        QCOMPARE(buf[10], 0.5);
        QCOMPARE(buf[60], -4.5);

        // Ground reads 0 whatever the signal and the offset.
        QCOMPARE(hx6620_setChanConfig(vi, 2, 3, 0, 1, 0.5, 1), VI_SUCCESS);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &got, buf.data()), VI_SUCCESS);
        QCOMPARE(buf[10], 0.0);
    }

    // Pulse and square trains with linear edges, a sine with a second tone, and crosstalk into a
    // channel that carries only DC: each sample against the closed form.
    void shapedSignalsAndCrosstalk()
    {
        QVERIFY(SimSystem::load(SimSystem::oneCard(
            "\"noise\": 0, \"crosstalk\": [{\"from\": 3, \"to\": 4, \"dB\": -40}, {\"from\": 1, \"to\": 4, \"dB\": -60}],"
            "\"channels\": ["
            "{\"waveform\": \"pulse\", \"amplitude\": 2.0, \"frequency\": 1000, \"duty\": 0.3, \"riseTime\": 10e-6,"
            " \"fallTime\": 20e-6, \"dc\": 0.1, \"phase\": 36},"
            "{\"waveform\": \"square\", \"amplitude\": 1.0, \"frequency\": 2500, \"riseTime\": 8e-6, \"fallTime\": 8e-6},"
            "{\"waveform\": \"sine\", \"amplitude\": 1.5, \"frequency\": 10000, \"phase\": 20,"
            " \"tones\": [{\"amplitude\": 0.5, \"frequency\": 11000, \"phase\": -45}]},"
            "{\"waveform\": \"dc\", \"dc\": 0.25}]")));
        const ViSession vi = openCard(SimSystem::oneCardResource);
        QVERIFY(vi != 0);
        configure(vi, 0xF, 4000, 0, 0, 0, 0, 0);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
        std::vector<double> buf(16000);
        ViInt32 got = 0;
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &got, buf.data()), VI_SUCCESS);
        QCOMPARE(got, 4000);
        const double pi = 3.141592653589793, rate = 1.0e6;
        // 0 .. 1 of a train whose rising edge crosses half at 0 and falling one at high (s),
        // edges of 0-100 % durations r and f.
        auto train = [](double t, double period, double high, double r, double f) {
            const double u = t - std::floor(t / period) * period;
            if (u <= r / 2)
                return 0.5 + u / r;
            if (u >= period - r / 2)
                return 0.5 - (period - u) / r;
            if (u >= high - f / 2 && u <= high + f / 2)
                return 0.5 - (u - high) / f;
            return u < high ? 1.0 : 0.0;
        };
        for (int k = 0; k < 4000; ++k) {
            const double t = k / rate;
            // 36 degrees of 1 ms: the train runs 0.1 ms ahead.
            const double pulse = 0.1 + 2.0 * train(t + 1e-4, 1e-3, 0.3e-3, 12.5e-6, 25e-6);
            const double square = 2.0 * train(t, 0.4e-3, 0.2e-3, 10e-6, 10e-6) - 1.0;
            const double sines = 1.5 * std::sin(2 * pi * 1e4 * t + 20 * pi / 180) + 0.5 * std::sin(2 * pi * 1.1e4 * t - pi / 4);
            const double leak = 0.25 + 0.01 * sines + 0.001 * (pulse - 0.1);
            QVERIFY2(std::fabs(buf[size_t(k)] - pulse) < 1e-9, qPrintable(QString("pulse %1: %2 %3").arg(k).arg(buf[size_t(k)]).arg(pulse)));
            QVERIFY2(std::fabs(buf[size_t(4000 + k)] - square) < 1e-9, qPrintable(QString("square %1").arg(k)));
            QVERIFY(std::fabs(buf[size_t(8000 + k)] - sines) < 1e-9);
            QVERIFY2(std::fabs(buf[size_t(12000 + k)] - leak) < 1e-9, qPrintable(QString("leak %1").arg(k)));
        }
        hx6620_close(vi);
    }

    void clippingAtGain10AndFiftyOhm()
    {
        // Channel 3: a 3 V square from a 50 ohm source. Into 1 Mohm at gain 10 it clips at
        // +-1.024 V; into 50 ohm it is halved to 1.5 V and clips the same way; at gain 1 the
        // halved square shows 1.5 V.
        const ViSession vi = openCard();
        QCOMPARE(hx6620_setChanConfig(vi, 3, 0, 0, 10, 0.0, 1), VI_SUCCESS);
        configure(vi, 0x4, 20000, 0, 0, 0, 0, 0);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
        std::vector<double> buf(20000);
        ViInt32 got = 0;
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &got, buf.data()), VI_SUCCESS);
        QCOMPARE(got, 20000);
        const auto mm = std::minmax_element(buf.begin(), buf.end());
        QCOMPARE(*mm.first, -1.024);
        QCOMPARE(*mm.second, 1.024);

        QCOMPARE(hx6620_setChanConfig(vi, 3, 0, 0, 1, 0.0, 0), VI_SUCCESS);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &got, buf.data()), VI_SUCCESS);
        const auto mm2 = std::minmax_element(buf.begin(), buf.end());
        QCOMPARE(*mm2.first, -1.5);
        QCOMPARE(*mm2.second, 1.5);
    }

    void repeatedRunsAreIdentical()
    {
        QVERIFY(SimSystem::load(QByteArray(fixture).replace("\"noise\": 0", "\"noise\": 0.01")));
        const ViSession vi = openCard();
        configure(vi, 0xF, 500, 0, 0, 0, 0, 1);
        std::vector<double> a(2000), b(2000);
        ViInt32 got = 0;
        for (std::vector<double> *buf : {&a, &b}) {
            QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
            QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
            QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &got, buf->data()), VI_SUCCESS);
            QCOMPARE(got, 500);
        }
        QVERIFY(a == b);
        // The noise is there: DC channel 2 (2 V, single-ended, offset 0) is not constant.
        QVERIFY(a[500] != a[501]);
        QVERIFY(std::fabs(a[500] - 2.0) <= 0.01);
    }

    // The built-in system and the example file are for looking at: every card's records differ
    // by their noise, as a real card's do; the signal stays.
    void shippedSystemsDrawFreshNoise_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("resource");
        QTest::addColumn<int>("card");
        QTest::newRow("built-in, VXI card 1") << QString() << QByteArray("VXI0::3::INSTR") << 1;
        QTest::newRow("built-in, VXI card 4") << QString() << QByteArray("VXI0::3::INSTR") << 4;
        QTest::newRow("built-in, LXI") << QString() << QByteArray("TCPIP0::192.168.2.100::INSTR") << 1;
        QTest::newRow("built-in, LXI bench") << QString() << QByteArray("TCPIP0::192.168.2.101::INSTR") << 1;
        const QString example = QFINDTESTDATA("../packaging/example-system.json");
        QTest::newRow("example file") << example << QByteArray("VXI0::4::INSTR") << 1;
    }
    void shippedSystemsDrawFreshNoise()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, resource);
        QFETCH(int, card);
        if (file.isEmpty()) {
            QVERIFY(SimSystem::loadDefault());
        } else {
            QFile f(file);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
            // Faster waits, the cards as shipped.
            QVERIFY(SimSystem::load(f.readAll().replace("\"timeScale\": 1.0", "\"timeScale\": 0.01")));
        }
        const ViSession vi = openCard(resource.constData(), ViUInt16(card));
        QVERIFY(vi != 0);
        configure(vi, 0x1, 500, 0, 0, 0, 0, 1);
        std::vector<double> a(500), b(500);
        ViInt32 got = 0;
        for (std::vector<double> *buf : {&a, &b}) {
            QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
            QTRY_COMPARE_WITH_TIMEOUT(stateOf(vi), 5, 5000);
            QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &got, buf->data()), VI_SUCCESS);
            QCOMPARE(got, 500);
        }
        int differing = 0;
        double largest = 0.0;
        for (size_t i = 0; i < a.size(); ++i) {
            differing += a[i] != b[i];
            largest = std::max(largest, std::fabs(a[i] - b[i]));
        }
        QVERIFY2(differing > 450, qPrintable(QString::number(differing)));
        // Two draws of the default 0.5 mV half-width noise differ by at most 1 mV.
        QVERIFY2(largest <= 0.001 + 1e-12, qPrintable(QString::number(largest)));
        QCOMPARE(hx6620_close(vi), VI_SUCCESS);
        SimSystem::loadDefault();
    }

    void faultInjection()
    {
        QVERIFY(SimSystem::load(QByteArray(fixture).replace(
            "\"messages\"",
            "\"faults\": [ {\"function\": \"hx6620_setNScans\", \"status\": \"0xBFFF0015\", \"call\": 2},"
            " {\"function\": \"viOpen\", \"status\": -1073807343, \"first\": 2, \"resource\": \"TCPIP0::lab5::INSTR\"},"
            " {\"function\": \"viGetAttribute\", \"status\": \"0xBFFF001D\", \"attribute\": \"0xBFFF0196\"},"
            " {\"function\": \"hx6620_reset\", \"status\": 1073676421} ],"
            " \"messages\"")));
        const ViSession vi = openCard();
        QCOMPARE(hx6620_setNScans(vi, 10), VI_SUCCESS);
        QCOMPARE(hx6620_setNScans(vi, 20), VI_ERROR_TMO);
        QCOMPARE(hx6620_setNScans(vi, 30), VI_SUCCESS);
        // A positive status: the reset is done and reported as a warning.
        QCOMPARE(hx6620_setChanConfig(vi, 1, 0, 0, 1, 0.0, 1), VI_SUCCESS);
        QCOMPARE(hx6620_reset(vi), ViStatus(1073676421));
        ViInt16 s, c, t;
        ViUInt16 g;
        ViReal64 o;
        hx6620_getChanConfig(vi, 1, &s, &c, &g, &o, &t);
        QCOMPARE(s, ViInt16(1));

        ViSession rm = 0, x = 0;
        viOpenDefaultRM(&rm);
        QCOMPARE(viOpen(rm, "TCPIP0::lab5::INSTR", 0, 0, &x), VI_ERROR_RSRC_NFOUND);
        QCOMPARE(viOpen(rm, "TCPIP0::10.0.0.5::INSTR", 0, 0, &x), VI_SUCCESS);
        QCOMPARE(viOpen(rm, "TCPIP0::lab5::INSTR", 0, 0, &x), VI_ERROR_RSRC_NFOUND);
        QCOMPARE(viOpen(rm, "TCPIP0::lab5::INSTR", 0, 0, &x), VI_SUCCESS);
        char text[256] = "untouched";
        QCOMPARE(viGetAttribute(x, VI_ATTR_TCPIP_HOSTNAME, text), VI_ERROR_NSUP_ATTR);
        QCOMPARE(QString(text), QString("untouched"));
        QCOMPARE(viGetAttribute(x, VI_ATTR_TCPIP_DEVICE_NAME, text), VI_SUCCESS);
        viClose(rm);

        // Faults added at run time; resetCounts restarts the n-th counting.
        SimSystem::clearFaults();
        QVERIFY(SimSystem::addFault("hx6620_startDAQ", -7, 1));
        QCOMPARE(hx6620_startDAQ(vi), ViStatus(-7));
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        SimSystem::resetCounts();
        QCOMPARE(hx6620_startDAQ(vi), ViStatus(-7));
        QCOMPARE(SimSystem::callCount("hx6620_startDAQ"), 1);
    }

    void errorMessages()
    {
        ViStatus r = 0;
        QCOMPARE(errorText(ViStatus(0xBFFC0902), &r), QString("No card there"));
        QCOMPARE(r, VI_SUCCESS);
        QVERIFY(!errorText(VI_ERROR_TMO, &r).isEmpty());
        QCOMPARE(r, VI_SUCCESS);
        // No text: empty buffer, nonzero return.
        QCOMPARE(errorText(-5, &r), QString());
        QVERIFY(r != 0);
        QCOMPARE(errorText(-123456, &r), QString());
        QVERIFY(r != 0);
        char buf[hx6500_ERROR_MESSAGE_LEN];
        QCOMPARE(hx6500_errorMessage(ViStatus(0xBFFC0902), buf), VI_SUCCESS);
        QCOMPARE(QString(buf), QString("Common: no card"));
        char rev[hx6500_REVISION_LEN];
        std::memset(rev, 'x', sizeof rev);
        QCOMPARE(hx6500_getRevision(rev), VI_SUCCESS);
        QVERIFY(std::memchr(rev, 0, sizeof rev));
    }

    void overlongErrorTextsStayInTheBuffer()
    {
        const QByteArray text(5000, 'x');
        QVERIFY(SimSystem::load(QByteArray(fixture).replace(
            "\"messages\": {", "\"messages\": {\"-7\": \"" + text + "\", ")
            .replace("\"commonMessages\": {", "\"commonMessages\": {\"-7\": \"" + text + "\", ")));
        std::vector<char> buf(hx6620_ERROR_MESSAGE_LEN + 16, 'y');
        QCOMPARE(hx6620_error_message(VI_NULL, -7, buf.data()), VI_SUCCESS);
        QCOMPARE(std::strlen(buf.data()), size_t(hx6620_ERROR_MESSAGE_LEN - 1));
        QCOMPARE(buf[hx6620_ERROR_MESSAGE_LEN], 'y');
        std::fill(buf.begin(), buf.end(), 'y');
        QCOMPARE(hx6500_errorMessage(-7, buf.data()), VI_SUCCESS);
        QCOMPARE(std::strlen(buf.data()), size_t(hx6500_ERROR_MESSAGE_LEN - 1));
        QCOMPARE(buf[hx6500_ERROR_MESSAGE_LEN], 'y');
    }

    void misbehavingCardReportsWhatItIsTold()
    {
        // The card acquires normally but reports a state outside 0..5, more scans than were
        // set, a negative count from the read, and more reference values than it lists.
        QVERIFY(SimSystem::load(SimSystem::oneCard(
            "\"noise\": 0, \"vrefs\": [1.0, 2.0],"
            " \"misbehave\": {\"state\": 9, \"checkScans\": 100000, \"readScans\": -3, \"vrefCount\": 30}")));
        const ViSession vi = openCard(SimSystem::oneCardResource);
        QVERIFY(vi);
        configure(vi, 0x3, 10, 0, 0, 0, 0, 0);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        ViInt32 n = 0;
        QCOMPARE(stateOf(vi, &n), 9);
        QCOMPARE(n, 100000);
        QTRY_COMPARE_WITH_TIMEOUT(SimSystem::acquisitionState(SimSystem::oneCardResource, 1), 5, 5000);
        QCOMPARE(stateOf(vi, &n), 9);
        std::vector<double> buf(40, 99.0);
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &n, buf.data()), VI_SUCCESS);
        QCOMPARE(n, -3);
        // What was written is the true record: two blocks of the 10 scans set.
        QCOMPARE(SimSystem::lastRead(1).size(), 10);
        QCOMPARE(buf[19], SimSystem::lastRead(2).value(9));
        QCOMPARE(buf[20], 99.0);

        const hx6620_instEnv *inst = instEnvOf(vi);
        QVERIFY(inst && inst->head.ifVref && inst->head.ifVref->count);
        QCOMPARE(*inst->head.ifVref->count, 30);
        QCOMPARE(inst->head.ifVref->values[1], 2.0);
        QCOMPARE(inst->head.ifVref->values[29], 0.0);
    }

    // Samples chosen in the file replace what the card would deliver, at one scan or at every
    // scan of a channel; a channel outside the pattern and scans beyond the record change nothing.
    void misbehavingCardDeliversChosenSamples()
    {
        QVERIFY(SimSystem::load(SimSystem::oneCard(
            R"("noise": 0, "channels": [{"waveform": "dc", "dc": 0.5}, {"waveform": "dc", "dc": -0.5}],)"
            R"( "misbehave": {"samples": [{"channel": 1, "scan": 2, "value": "nan"},)"
            R"( {"channel": 1, "scan": 4, "value": "inf"}, {"channel": 2, "value": "-inf"},)"
            R"( {"channel": 3, "scan": 0, "value": 7.5}, {"channel": 1, "scan": 60000, "value": 1.0}]})")));
        const ViSession vi = openCard(SimSystem::oneCardResource);
        QVERIFY(vi);
        configure(vi, 0x3, 6, 0, 0, 0, 0, 0);
        QCOMPARE(hx6620_startDAQ(vi), VI_SUCCESS);
        QTRY_COMPARE_WITH_TIMEOUT(SimSystem::acquisitionState(SimSystem::oneCardResource, 1), 5, 5000);
        std::vector<double> buf(16, 99.0);
        ViInt32 n = 0;
        QCOMPARE(hx6620_readAcquisition(vi, hx6620_FLUSH_EMPTY, -1, 0, nullptr, &n, buf.data()), VI_SUCCESS);
        QCOMPARE(n, 6);
        const double inf = std::numeric_limits<double>::infinity();
        for (int j : {0, 1, 3, 5})
            QCOMPARE(buf[size_t(j)], 0.5);
        QVERIFY(std::isnan(buf[2]));
        QCOMPARE(buf[4], inf);
        for (int j = 6; j < 12; ++j)
            QCOMPARE(buf[size_t(j)], -inf);
        QCOMPARE(buf[12], 99.0);
        QVERIFY(std::isnan(SimSystem::lastRead(1).value(2)));
        QCOMPARE(SimSystem::lastRead(2).value(5), -inf);
        hx6620_close(vi);
    }

    // A carrier can claim a position count of its choice; its description still holds eight.
    void misbehavingCarrierReportsItsPositionCount()
    {
        for (int count : {-1, 9, 32767}) {
            QVERIFY(SimSystem::load(R"({"carriers": [{"id": "a", "model": 6500, "misbehave": {"positionCount": )" +
                                    QByteArray::number(count) + R"(}, "positions": [{"code": "0x6620"}]}],
                "resources": [{"name": "VXI0::4::INSTR", "kind": "vxi", "carrier": "a", "slot": 4}]})"));
            ViSession rm = 0, vi = 0;
            QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
            QCOMPARE(viOpen(rm, "VXI0::4::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
            hx6500_head head{};
            QCOMPARE(hx6500_openEnv(vi, &head), VI_SUCCESS);
            QCOMPARE(head.libEnv->carrier->positionCount, ViInt32(count));
            QCOMPARE(head.libEnv->carrier->moduleCode[0], ViUInt16(0x6620));
            hx6500_closeEnv(&head);
            viClose(rm);
        }
    }

    // Names are looked up in one normal form: upper case, board number and "::INSTR" filled in,
    // also for a name that is only the interface type. The normal form is its own normal form.
    void resourceNamesNormalised_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QStringList>("lookups");
        QTest::newRow("interface type only")
            << QByteArray("GPIB") << QStringList{"GPIB", "gpib", "GPIB::INSTR", "GPIB0::INSTR", "gpib0::instr"};
        QTest::newRow("interface type and INSTR")
            << QByteArray("gpib::INSTR") << QStringList{"GPIB", "GPIB0", "GPIB0::INSTR", "GPIB::INSTR"};
        QTest::newRow("interface type and one colon")
            << QByteArray("GPIB:") << QStringList{"GPIB:", "gpib0:", "GPIB:::INSTR", "GPIB0:::INSTR"};
        QTest::newRow("no board, no INSTR")
            << QByteArray("tcpip::1.2.3.4") << QStringList{"TCPIP0::1.2.3.4::INSTR", "TCPIP::1.2.3.4", "tcpip0::1.2.3.4"};
        QTest::newRow("board given") << QByteArray("ASRL3") << QStringList{"ASRL3::INSTR", "asrl3", "  ASRL3::INSTR "};
        QTest::newRow("normal form") << QByteArray("VXI0::3::INSTR") << QStringList{"VXI0::3::INSTR", "VXI::3"};
    }
    void resourceNamesNormalised()
    {
        QFETCH(QByteArray, name);
        QFETCH(QStringList, lookups);
        QVERIFY(SimSystem::load(R"({"resources": [{"name": ")" + name + R"(", "kind": "plain"}]})"));
        ViSession rm = 0;
        QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
        for (const QString &l : lookups) {
            ViSession vi = 0;
            QVERIFY2(viOpen(rm, l.toLatin1().constData(), VI_NO_LOCK, 0, &vi) == VI_SUCCESS, qPrintable(l));
        }
        ViSession none = 0;
        QCOMPARE(viOpen(rm, "GPIB1::INSTR", VI_NO_LOCK, 0, &none), VI_ERROR_RSRC_NFOUND);
        viClose(rm);
        // Each looked-up form names the same resource as the name itself.
        for (const QString &l : lookups) {
            bool loaded = true;
            const QString err = captureStderr([&] {
                loaded = SimSystem::load(R"({"resources": [{"name": ")" + name + R"(", "kind": "plain"}, {"name": ")" +
                                         l.toLatin1() + R"(", "kind": "plain"}]})");
            });
            QVERIFY2(!loaded && err.contains("resources[1].name"), qPrintable(l));
        }
    }

    void readmeExampleLoads()
    {
        QFile readme(QFINDTESTDATA("../sim/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QByteArray text = readme.readAll();
        const int start = text.indexOf("```json\n", text.indexOf("### Example"));
        QVERIFY(start > 0);
        const int end = text.indexOf("```", start + 8);
        QVERIFY(end > start);
        QVERIFY(SimSystem::load(text.mid(start + 8, end - start - 8)));
        ViSession vi = 0;
        QCOMPARE(hx6620_init("VXI0::4::INSTR", 1, 1, 1, &vi), VI_SUCCESS);
        QCOMPARE(hx6620_close(vi), VI_SUCCESS);
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::newRow("not json") << QByteArray("{ \"resources\": [ ") << "(document)";
        QTest::newRow("not an object") << QByteArray("[1, 2]") << "(document)";
        QTest::newRow("unknown kind") << QByteArray(R"({"resources": [{"name": "A0::INSTR", "kind": "usb"}]})")
                                      << "resources[0].kind";
        QTest::newRow("missing carrier") << QByteArray(R"({"resources": [{"name": "VXI0::1::INSTR", "kind": "vxi", "carrier": "x"}]})")
                                         << "resources[0].carrier";
        QTest::newRow("too many positions")
            << QByteArray(R"({"carriers": [{"id": "a", "model": 1, "positions": [0,0,0,0,0,0,0,0,0]}]})")
            << "carriers[0].positions";
        QTest::newRow("gain out of range")
            << QByteArray(R"({"carriers": [{"id": "a", "positions": [{"code": "0x6620", "gains": [1, 70000]}]}]})")
            << "carriers[0].positions[0].gains[1]";
        QTest::newRow("bad waveform")
            << QByteArray(R"({"carriers": [{"id": "a", "positions": [{"code": 26144, "channels": [{"waveform": "saw"}]}]}]})")
            << "carriers[0].positions[0].channels[0].waveform";
        QTest::newRow("bad status") << QByteArray(R"({"faults": [{"function": "viOpen", "status": "oops"}]})")
                                    << "faults[0].status";
        QTest::newRow("unknown function") << QByteArray(R"({"faults": [{"function": "hx6620_setNscans", "status": -1}]})")
                                          << "faults[0].function";
        QTest::newRow("typo") << QByteArray(R"({"timescale": 0.1})") << "timescale";
        QTest::newRow("zero time scale") << QByteArray(R"({"timeScale": 0})") << "timeScale";
        QTest::newRow("duplicate name")
            << QByteArray(R"({"resources": [{"name": "ASRL1::INSTR", "kind": "plain"}, {"name": "asrl1::instr", "kind": "plain"}]})")
            << "resources[1].name";
        QTest::newRow("empty file") << QByteArray() << "(document)";
        QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12) << "(document)";
        QTest::newRow("deep nesting") << QByteArray(5000, '[') + QByteArray(5000, ']') << "(document)";
        QTest::newRow("id not a text") << QByteArray(R"({"carriers": [{"id": 7}]})") << "carriers[0].id";
        QTest::newRow("carrier not a text")
            << QByteArray(R"({"carriers": [{"id": "a"}], "resources": [{"name": "VXI0::1::INSTR", "kind": "vxi", "carrier": 0}]})")
            << "resources[0].carrier";
        QTest::newRow("fault resource not a text")
            << QByteArray(R"({"faults": [{"function": "viOpen", "status": -1, "resource": 5}]})") << "faults[0].resource";
        QTest::newRow("status key beyond 32 bits") << QByteArray(R"({"messages": {"0x1FFFFFFFF": "x"}})")
                                                   << "messages.0x1FFFFFFFF";
        QTest::newRow("chosen sample without a value")
            << QByteArray(R"({"carriers": [{"id": "a", "positions": [{"code": "0x6620", "misbehave": {"samples": [{"channel": 1}]}}]}]})")
            << "carriers[0].positions[0].misbehave.samples[0]";
        QTest::newRow("chosen sample on channel 5")
            << QByteArray(R"({"carriers": [{"id": "a", "positions": [{"code": "0x6620", "misbehave": {"samples": [{"channel": 5, "value": 0}]}}]}]})")
            << "carriers[0].positions[0].misbehave.samples[0].channel";
        QTest::newRow("carrier misbehaving in an unknown way")
            << QByteArray(R"({"carriers": [{"id": "a", "misbehave": {"positions": 3}}]})")
            << "carriers[0].misbehave.positions";
        QTest::newRow("crosstalk into itself")
            << QByteArray(R"({"carriers": [{"id": "a", "positions": [{"code": "0x6620", "crosstalk": [{"from": 2, "to": 2, "dB": -90}]}]}]})")
            << "carriers[0].positions[0].crosstalk[0]";
        QTest::newRow("crosstalk to channel 5")
            << QByteArray(R"({"carriers": [{"id": "a", "positions": [{"code": "0x6620", "crosstalk": [{"from": 1, "to": 5, "dB": -90}]}]}]})")
            << "carriers[0].positions[0].crosstalk[0].to";
        QTest::newRow("crosstalk gain")
            << QByteArray(R"({"carriers": [{"id": "a", "positions": [{"code": "0x6620", "crosstalk": [{"from": 1, "to": 2, "dB": 3}]}]}]})")
            << "carriers[0].positions[0].crosstalk[0].dB";
        QTest::newRow("duty above 1")
            << QByteArray(R"({"carriers": [{"id": "a", "positions": [{"code": "0x6620", "channels": [{"waveform": "pulse", "duty": 1.5}]}]}]})")
            << "carriers[0].positions[0].channels[0].duty";
        QTest::newRow("tone typo")
            << QByteArray(R"({"carriers": [{"id": "a", "positions": [{"code": "0x6620", "channels": [{"tones": [{"amplitud": 1}]}]}]}]})")
            << "carriers[0].positions[0].channels[0].tones[0].amplitud";
        QTest::newRow("misbehaving state beyond 16 bits")
            << QByteArray(R"({"carriers": [{"id": "a", "positions": [{"code": "0x6620", "misbehave": {"state": 40000}}]}]})")
            << "carriers[0].positions[0].misbehave.state";
    }
    void badFiles()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        bool loaded = true;
        const QString err = captureStderr([&] { loaded = SimSystem::load(json); });
        QVERIFY(!loaded);
        // The message names the file and the field.
        QVERIFY2(err.contains(QString::fromLocal8Bit(qgetenv("KORVID_SIM_SYSTEM"))), qPrintable(err));
        QVERIFY2(err.contains(": " + field + ": "), qPrintable(err));
        ViSession rm = 0;
        QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
        ViFindList list = 0;
        ViUInt32 count = 99;
        char desc[VI_FIND_BUFLEN];
        QCOMPARE(viFindRsrc(rm, "?*INSTR", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
        QCOMPARE(count, ViUInt32(0));
        viClose(rm);
    }

    // Every bad field of one misbehaving sample gets its own line, not only the first.
    void badSampleNamesEveryField()
    {
        const QByteArray json = R"({"carriers": [{"id": "a", "positions": [{"code": "0x6620", "misbehave":)"
                                R"( {"samples": [{"channel": 5, "scan": 70000, "value": "x"}]}}]}]})";
        bool loaded = true;
        const QString err = captureStderr([&] { loaded = SimSystem::load(json); });
        QVERIFY(!loaded);
        const QString at = QStringLiteral("carriers[0].positions[0].misbehave.samples[0].");
        for (const char *field : {"channel", "scan", "value"})
            QVERIFY2(err.contains(": " + at + field + ": "), qPrintable(err));
    }

    void missingFileMeansNoResources()
    {
        qputenv("KORVID_SIM_SYSTEM", "/nonexistent/system.json");
        auto reload = reinterpret_cast<int (*)()>(hx_binding::resolve(hx_binding::Driver, "hxsim_reload"));
        QVERIFY(reload);
        int status = 0;
        const QString err = captureStderr([&] { status = reload(); });
        QVERIFY(status < 0);
        QVERIFY2(err.contains("/nonexistent/system.json: (file): cannot be read"), qPrintable(err));
        QVERIFY2(err.contains("no resources"), qPrintable(err));
        ViSession vi = 0;
        QCOMPARE(hx6620_init(vxi, 1, 1, 1, &vi), VI_ERROR_RSRC_NFOUND);
    }

    void defaultSystemIsWorthExploring()
    {
        QVERIFY(SimSystem::loadDefault());
        ViSession rm = 0;
        QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
        ViFindList list = 0;
        ViUInt32 count = 0;
        char desc[VI_FIND_BUFLEN];
        QCOMPARE(viFindRsrc(rm, "?*INSTR", &list, &count, desc), VI_SUCCESS);
        QVERIFY(count >= 5);
        int vxiCount = 0, tcpip = 0;
        QStringList names{desc};
        while (viFindNext(list, desc) == VI_SUCCESS)
            names << desc;
        for (const QString &n : names) {
            vxiCount += n.startsWith("VXI");
            tcpip += n.startsWith("TCPIP");
        }
        QVERIFY(vxiCount >= 1);
        QVERIFY(tcpip >= 3);
        QVERIFY(names.contains("ASRL1::INSTR"));
        viClose(rm);
        // The example address of the address dialog reaches a 6620 in position 1.
        ViSession vi = 0;
        QCOMPARE(hx6620_init("TCPIP::192.168.2.100::INSTR", 1, 1, 1, &vi), VI_SUCCESS);
        QCOMPARE(hx6620_close(vi), VI_SUCCESS);
    }

    void parallelOpensWaitTogether()
    {
        // 128 LXI resources, each with 1 s latency (real: time scale 1 for this test). The
        // threads are all started before any of them opens, so thread creation does not count.
        QByteArray json = R"({"carriers": [{"id": "c", "model": 6510, "positions": [{"code": "0x6620"}]}], "resources": [)";
        QStringList names;
        for (int i = 0; i < 128; ++i) {
            const QString n = QStringLiteral("TCPIP0::10.1.0.%1::INSTR").arg(i);
            names << n;
            json += QStringLiteral("%1{\"name\": \"%2\", \"kind\": \"lxi\", \"carrier\": \"c\", \"address\": \"10.1.0.%3\", \"latencyMs\": 1000}")
                        .arg(i ? "," : "", n).arg(i)
                        .toLatin1();
        }
        json += "]}";
        QVERIFY(SimSystem::load(json));
        ViSession rm = 0;
        QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
        QAtomicInt ok = 0;
        std::mutex m;
        std::condition_variable cv;
        int waiting = 0;
        bool go = false;
        auto query = [&](const QString &n) {
            {
                std::unique_lock<std::mutex> lock(m);
                ++waiting;
                cv.notify_all();
                cv.wait(lock, [&] { return go; });
            }
            ViSession vi = 0;
            if (viOpen(rm, n.toLatin1().constData(), VI_NO_LOCK, 0, &vi) != VI_SUCCESS)
                return;
            hx6500_head head;
            std::memset(&head, 0, sizeof head);
            head.rm = rm;
            if (hx6500_openEnv(vi, &head) == VI_SUCCESS && head.libEnv->carrier->positionCount == 1) {
                char addr[256] = {0};
                viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, addr);
                if (QString(addr) == n.section("::", 1, 1))
                    ok.fetchAndAddOrdered(1);
                hx6500_closeEnv(&head);
            }
            viClose(vi);
        };
        std::vector<std::thread> threads;
        for (const QString &n : names)
            threads.emplace_back(query, n);
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return waiting == 128; });
            go = true;
            cv.notify_all();
        }
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(int(ok), 128);
        // The latency is a wait that does not serialise the callers: all 128 were waiting at once.
        QCOMPARE(SimSystem::maxConcurrentOpens(), 128);
        QCOMPARE(SimSystem::openEnvs(), 0);
        viClose(rm);
        QCOMPARE(SimSystem::openSessions(), 0);
    }

    void countersAndLog()
    {
        SimSystem::resetCounts();
        QCOMPARE(SimSystem::totalDriverCalls(), 0);
        const ViSession vi = openCard();
        QCOMPARE(hx6620_setChanConfig(vi, 2, 1, 0, 20, 0.1, 1), VI_SUCCESS);
        QCOMPARE(SimSystem::lastArgs("hx6620_setChanConfig"), QString("2, 1, 0, 20, 0.1, 1"));
        QCOMPARE(SimSystem::lastArgs("hx6620_init"), QString("VXI0::7::INSTR, 1, 1, 1"));
        QVERIFY(SimSystem::lastArgs("hx6620_calibrate").isNull());
        hx6620_instEnv *inst = instEnvOf(vi);
        QVERIFY(inst);
        QCOMPARE(SimSystem::lastArgs("viGetAttribute"), QString("0x3FFF000A"));
        QCOMPARE(SimSystem::callLog(), QStringList({"hx6620_init(VXI0::7::INSTR, 1, 1, 1)",
                                                   "hx6620_setChanConfig(2, 1, 0, 20, 0.1, 1)",
                                                   "viGetAttribute(0x3FFF000A)"}));
        QCOMPARE(SimSystem::totalDriverCalls(), 3);
        QCOMPARE(hx6500_delay(1.0), VI_SUCCESS);
        QCOMPARE(SimSystem::callCount("hx6500_delay"), 1);
        QCOMPARE(hx6620_calibrate(vi), VI_SUCCESS);
        QCOMPARE(SimSystem::totalDriverCalls(), 5);
        QCOMPARE(hx6620_setChanConfig(vi, 4, 0, 1, 5, -1.0, 0), VI_SUCCESS);
        QCOMPARE(SimSystem::argsOf("hx6620_setChanConfig"), QStringList({"2, 1, 0, 20, 0.1, 1", "4, 0, 1, 5, -1, 0"}));

        // Peeking at the card counts no call.
        SimSystem::resetCounts();
        SimSystem::Channel ch;
        QVERIFY(SimSystem::chanConfig(vxi, 1, 4, ch));
        QCOMPARE(ch.source, 0);
        QCOMPARE(ch.coupling, 1);
        QCOMPARE(ch.gain, 5);
        QCOMPARE(ch.offset, -1.0);
        QCOMPARE(ch.termination, 0);
        QVERIFY(!SimSystem::chanConfig(vxi, 3, 1, ch));
        QVERIFY(!SimSystem::chanConfig(vxi, 1, 5, ch));
        SimSystem::FrontEnd fe;
        QVERIFY(SimSystem::feConfig(vxi, 1, fe));
        QCOMPARE(fe.clockTerm, 1);
        QCOMPARE(fe.synchThreshold, 0.0);
        QCOMPARE(SimSystem::acquisitionState(vxi, 1), 0);
        QCOMPARE(SimSystem::acquisitionState("ASRL3::INSTR", 1), -1);
        QCOMPARE(SimSystem::totalDriverCalls(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_sim)
#include "tst_sim.moc"
