// The acquisition settings value: its check, and its lines in a record's description, both ways.
#include <QtTest>

#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "hx6620_acqSettings.h"
#include "hx6620fp_recordFile.h"

using Settings = hx6620_acqSettings;
using Meta = Settings::Meta;
// QTest::addColumn<Settings>() and QFETCH carry the value through Qt's metatype system, so the
// type must be declared here, at global scope and before its first use as a column.
Q_DECLARE_METATYPE(Settings)

namespace {

// Two channels enabled, every choice away from its default.
Settings varied()
{
    // channel[] counts from 0 but the texts count from 1: channel[1] is ch2 and channel[3] is ch4.
    // ch4 keeps its default coupling and termination, which metaLines() expects as DC and 1 Mohm.
    Settings s;
    s.scans = 4096;
    s.decimation = 3;
    s.clock = 1;
    s.synch = 0;
    s.trigger = 3;
    s.start = 1;
    s.channel[1].enabled = true;
    s.channel[1].source = 0;
    s.channel[1].coupling = 1;
    s.channel[1].gain = 10;
    s.channel[1].offset = 0.25;
    s.channel[1].termination = 0;
    s.channel[3].enabled = true;
    s.channel[3].source = 3;
    s.channel[3].gain = 1000;
    s.channel[3].offset = -4.995;
    return s;
}

} // namespace

// Each slot with a _data() partner runs once per row of that table. varied() is the shared sample:
// metaLines() pins its text, and the other slots send it through that text, through a record file,
// or through text with one bad line added.
class tst_acqSettings : public QObject
{
    Q_OBJECT

private slots:
    // The check names the first bad field and its value; good settings pass.
    void check_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("message");
        Settings s;
        QTest::newRow("defaults") << s << QString();
        QTest::newRow("varied") << varied() << QString();
        // Starts from defaults and applies one change, so that a row's message can come from that
        // change alone. Returning a copy keeps the rows independent.
        auto with = [](auto change) {
            Settings t;
            change(t);
            return t;
        };
        // The limits are probed one step outside: -1 and 65535 for the range 0..65534.
        QTest::newRow("scans -1") << with([](Settings &t) { t.scans = -1; }) << "scans -1 is outside 0..65534";
        QTest::newRow("scans 65535") << with([](Settings &t) { t.scans = 65535; }) << "scans 65535 is outside 0..65534";
        QTest::newRow("decimation 11") << with([](Settings &t) { t.decimation = 11; })
                                       << "decimation 11 is outside 0..10";
        QTest::newRow("clock 2") << with([](Settings &t) { t.clock = 2; }) << "clock 2 is outside 0..1";
        QTest::newRow("synch -1") << with([](Settings &t) { t.synch = -1; }) << "synch -1 is outside 0..1";
        QTest::newRow("trigger 4") << with([](Settings &t) { t.trigger = 4; }) << "trigger 4 is outside 0..3";
        QTest::newRow("start 2") << with([](Settings &t) { t.start = 2; }) << "start 2 is outside 0..1";
        QTest::newRow("ch2 source") << with([](Settings &t) { t.channel[1].source = 4; })
                                    << "ch2 source 4 is outside 0..3";
        QTest::newRow("ch3 coupling") << with([](Settings &t) { t.channel[2].coupling = -1; })
                                      << "ch3 coupling -1 is outside 0..1";
        QTest::newRow("ch1 gain") << with([](Settings &t) { t.channel[0].gain = 65536; })
                                  << "ch1 gain 65536 is outside 0..65535";
        QTest::newRow("ch4 termination") << with([](Settings &t) { t.channel[3].termination = 2; })
                                         << "ch4 termination 2 is outside 0..1";
        // The offset range is not symmetric: -5 is allowed, but 5 exceeds the upper limit of 4.9.
        QTest::newRow("ch4 offset 5 V") << with([](Settings &t) { t.channel[3].offset = 5.0; })
                                        << "ch4 offset 5 V is outside -5..4.9 V";
        // NaN compares false with both limits, so a check that merely asks "below low or above
        // high" would let it pass.
        QTest::newRow("ch1 offset NaN") << with([](Settings &t) { t.channel[0].offset = std::nan(""); })
                                        << "ch1 offset nan V is outside -5..4.9 V";
        // Disabled channels are checked too: their settings are kept for the next start.
        QTest::newRow("first of two") << with([](Settings &t) {
            // Both fields are bad, and the message must name start: the common fields are checked
            // before the channels.
            t.start = 5;
            t.channel[0].gain = -1;
        }) << "start 5 is outside 0..1";
    }
    void check()
    {
        QFETCH(Settings, settings);
        QFETCH(QString, message);
        QCOMPARE(settings.check(), message);
    }

    // The lines as record files carry them, written out here by hand.
    void metaLines()
    {
        // The comparison covers the order of the lines too. The disabled ch1 and ch3 have no
        // lines, and neither has the scan count, although varied() sets it to 4096.
        const Meta expected = {
            {"decimation", "3"},          {"clock", "External"},        {"synch", "Internal"},
            {"trigger", "Motherboard"},   {"start", "By trigger"},      {"ch2_source", "Differential"},
            {"ch2_coupling", "AC"},       {"ch2_gain", "10"},           {"ch2_offset_V", "0.25"},
            {"ch2_termination", "50 Ohm"}, {"ch4_source", "Ground"},    {"ch4_coupling", "DC"},
            {"ch4_gain", "1000"},         {"ch4_offset_V", "-4.995"},   {"ch4_termination", "1 Mohm"}};
        QCOMPARE(varied().toMeta(), expected);
        // Bit i stands for channel[i]: channels 1 and 3 give 2 + 8 = 0xA.
        QCOMPARE(varied().chanPattern(), 0xA);
        // The trigger choice is an index, not the source number: choice 3, "Motherboard", gives
        // source 4.
        QCOMPARE(varied().triggerSource(), 4);
    }

    // Settings survive their lines unchanged (the scans through the file's own line), for the
    // enabled channels; the disabled ones come back with their defaults.
    void metaRoundTrip_data()
    {
        QTest::addColumn<Settings>("settings");
        Settings one;
        one.channel[0].enabled = true;
        QTest::newRow("defaults, ch1") << one;
        QTest::newRow("varied") << varied();
        Settings all = varied();
        for (int i = 0; i < 4; ++i) {
            all.channel[i].enabled = true;
            all.channel[i].source = i;
            // Gives 1e-5, -2e-5, 3e-5 and -4e-5: text with a few fixed decimals would turn these
            // into 0. The third is replaced below by the upper limit, so that line must follow the
            // loop.
            all.channel[i].offset = 1e-5 * (i + 1) * (i % 2 ? -1 : 1);
        }
        all.channel[2].offset = 4.9;
        all.trigger = 1;
        all.scans = 0;
        QTest::newRow("all, tiny offsets, 0 scans") << all;
    }
    void metaRoundTrip()
    {
        QFETCH(Settings, settings);
        Meta meta = settings.toMeta();
        // toMeta() writes no scans line, so it is added here for fromMeta() to read.
        meta.prepend({"scans", QString::number(settings.scans)});
        // A key that is no setting must be passed over without an error.
        meta.prepend({"firmware", "3.1.0.7"});
        Settings back;
        // An impossible count: if fromMeta() ignored the scans line, -7 would remain and the
        // comparison would fail.
        back.scans = -7;
        QCOMPARE(Settings::fromMeta(meta, back), QString());
        QCOMPARE(back, settings);
    }

    // A record file's description applied again: written and read by the record file code.
    void fromRecordFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Settings s = varied();
        hx6620fp_recordFile::Record r;
        r.meta = s.toMeta();
        r.chanPattern = s.chanPattern();
        r.time.resize(3);
        // Two enabled channels of 3 scans each, one block after the other: scan j of the second
        // channel is at 3 + j.
        r.values.resize(6);
        for (int j = 0; j < 3; ++j) {
            r.time[j] = j * 1e-6;
            r.values[j] = r.values[3 + j] = 0.5 * j;
        }
        const QString path = dir.filePath("r.csv");
        QString error;
        QVERIFY2(hx6620fp_recordFile::write(path, r, &error), qPrintable(error));
        hx6620fp_recordFile::Record read;
        QVERIFY2(hx6620fp_recordFile::read(path, read, &error), qPrintable(error));
        Settings back;
        QCOMPARE(Settings::fromMeta(read.meta, back), QString());
        // The record holds 3 scans while the settings ask for 4096, so the count is taken out of
        // this comparison; metaRoundTrip() covers it.
        back.scans = s.scans;
        QCOMPARE(back, s);
        QCOMPARE(back.chanPattern(), read.chanPattern);
    }

    // A value not understood is named with its key, and nothing is changed.
    void badLines_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("clock") << "clock" << "Sometimes";
        QTest::newRow("trigger in lower case") << "trigger" << "none";
        QTest::newRow("decimation") << "decimation" << "3.5";
        QTest::newRow("scans") << "scans" << "many";
        QTest::newRow("gain") << "ch2_gain" << "ten";
        // Unlike "ten" this is a valid number, so it must be refused for its range.
        QTest::newRow("negative gain") << "ch2_gain" << "-1";
        QTest::newRow("decimal comma") << "ch1_offset_V" << "1,5";
        QTest::newRow("offset inf") << "ch1_offset_V" << "inf";
        QTest::newRow("coupling") << "ch3_coupling" << "GND";
        QTest::newRow("termination") << "ch4_termination" << "75 Ohm";
    }
    void badLines()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        Meta meta = varied().toMeta();
        // The bad line comes last, after good lines have been read. For clock or ch2_gain the key
        // then occurs twice, and the second value must still be examined.
        meta.append({key, value});
        Settings out = varied();
        // Sets out apart from varied(), whose lines are in meta. No good scans line is there, so
        // 12 must still be found after the error.
        out.scans = 12;
        const Settings before = out;
        const QString error = Settings::fromMeta(meta, out);
        // Fixes just the start of the message, such as clock: "Sometimes"; the wording after it is
        // free.
        QVERIFY2(error.startsWith(key + ": \"" + value + "\""), qPrintable(error));
        QCOMPARE(out, before);
    }
};

// Runs on a QCoreApplication, so no display is needed; widgets cannot be used in these tests.
QTEST_GUILESS_MAIN(tst_acqSettings)
#include "tst_acqSettings.moc"
