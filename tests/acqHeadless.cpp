// A program without widgets that acquires a record from the simulated card through the engine
// and checks it: the engine and the record need nothing but QtCore. Exit status 0 when the
// record is right; each fault is named on standard error.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "hx6620_acqEngine.h"
#include "hx6620fp_recordFile.h"

namespace {

const double kPi = 3.141592653589793;

// One VXI carrier with a 625 kHz card: a 0.5 V level on channel 1, a 1 V 1 kHz sine on channel 2,
// no noise.
const char *const kSystem = R"({"timeScale": 0.001,
 "carriers": [{"id": "rack", "model": 6500, "positions": [{"code": "0x6620", "baseFreq": 625000, "noise": 0,
   "channels": [{"waveform": "dc", "dc": 0.5}, {"waveform": "sine", "amplitude": 1.0, "frequency": 1000}]}]}],
 "resources": [{"name": "VXI0::3::INSTR", "kind": "vxi", "carrier": "rack", "slot": 3}]})";

int faults = 0;

void expect(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "acqHeadless: %s\n", what);
        ++faults;
    }
}

// The record against the closed form of the two signals at 625000 / 4 Hz.
void checkRecord(const hx6620fp_recordFile::Record &r)
{
    const double rate = 156250.0;
    expect(r.scans() == 1000, "the record does not hold 1000 scans");
    expect(r.chanPattern == 0x3, "the record does not hold channels 1 and 2");
    expect(r.sampleRate == rate, "the record's rate is not 156250 Hz");
    expect(r.metaValue("decimation") == QLatin1String("2"), "the description does not note decimation 2");
    expect(r.metaValue("resource") == QLatin1String("VXI0::3::INSTR") && r.metaValue("card") == QLatin1String("1") &&
               r.metaValue("variant") == QLatin1String("6620-AA") && r.metaValue("firmware") == QLatin1String("3.1.0.7"),
           "the description does not name the card");
    if (r.scans() != 1000 || r.values.size() != 2000)
        return;
    double worst = 0.0;
    for (int j = 0; j < 1000; ++j) {
        worst = std::max(worst, std::fabs(r.values[j] - 0.5));
        worst = std::max(worst, std::fabs(r.values[1000 + j] - std::sin(2 * kPi * 1000.0 * j / rate)));
        expect(r.time[j] == j / rate, "a time value is not scan / rate");
    }
    expect(worst < 1e-6, "a sample departs from the signal by 1 uV or more");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QFile file(dir.filePath("system.json"));
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(kSystem) < 0)
        return 2;
    file.close();
    qputenv("KORVID_SIM_SYSTEM", file.fileName().toLocal8Bit());

    hx6620_acqEngine engine;
    const QString opened = engine.open(QStringLiteral("VXI0::3::INSTR"), 1);
    if (!opened.isEmpty()) {
        std::fprintf(stderr, "acqHeadless: %s\n", qPrintable(opened));
        return 1;
    }
    engine.readCard();
    expect(engine.cardInfo().baseFreq == 625000.0, "the base frequency read is not 625000 Hz");
    QObject::connect(&engine, &hx6620_acqEngine::callFailed, [](const QString &text, int status) {
        std::fprintf(stderr, "acqHeadless: %s returned %d\n", qPrintable(text), status);
        ++faults;
    });

    hx6620_acqSettings s;
    s.channel[0].enabled = s.channel[1].enabled = true;
    s.scans = 1000;
    s.decimation = 2;
    int records = 0;
    QObject::connect(&engine, &hx6620_acqEngine::recordReady, [&] { ++records; });
    QObject::connect(&engine, &hx6620_acqEngine::stateChanged, &app, [&](hx6620_acqEngine::State st) {
        if (st == hx6620_acqEngine::Stopped)
            app.quit();
    });
    // The engine polls itself; a run that never ends fails here.
    QTimer::singleShot(20000, &app, [&] {
        expect(false, "no record within 20 s");
        app.quit();
    });
    const QString refused = engine.start(s);
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "acqHeadless: %s\n", qPrintable(refused));
        return 1;
    }
    app.exec();

    expect(records == 1, "not exactly one record");
    expect(engine.endReason() == hx6620_acqEngine::Completed, "the acquisition did not complete");
    hx6620fp_recordFile::Record r;
    expect(engine.record(r), "the engine holds no record");
    checkRecord(r);
    // The record is written as a file with no display either.
    QString error;
    expect(hx6620fp_recordFile::write(dir.filePath("r.csv"), r, &error), "the record could not be written");
    engine.close();
    if (faults == 0)
        std::printf("acqHeadless: record of 1000 scans on 2 channels acquired and checked\n");
    return faults == 0 ? 0 : 1;
}
