// Measurement of records the test synthesises: statistics, windows, spectrum and single-tone
// figures against values worked out in closed form.
#include <QtTest>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "blockStatistics.h"
#include "powerSpectrum.h"
#include "recordAnalysis.h"
#include "sampleSpacing.h"
#include "sineFit.h"
#include "spectralWindow.h"
#include "toneFigures.h"

Q_DECLARE_METATYPE(spectralWindow::Kind)

namespace {

const double kPi = 3.14159265358979323846;
const double kFullScale = 10.24;
const double kRate = 1.0e6;

struct Harmonic {
    int order;
    double dBc;
};

struct Synth {
    std::vector<double> x;
    double amplitude = 0.0;   // peak V of the fundamental
    double noisePower = 0.0;  // mean square of the noise actually added
    double harmonicPower = 0.0;
};

// A sine of `cycles` per record at levelDbfs, harmonics at their dBc with phases of their own,
// Gaussian noise for the given SNR (relative to the tone), and a small offset.
Synth synthesise(int n, double cycles, double levelDbfs, const QVector<Harmonic> &harmonics, double snrDb,
                 unsigned seed)
{
    Synth s;
    s.amplitude = kFullScale * std::pow(10.0, levelDbfs / 20.0);
    const double sigma = s.amplitude / std::sqrt(2.0) * std::pow(10.0, -snrDb / 20.0);
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    const double phase = 0.3;
    s.x.resize(n);
    double e2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double arg = 2.0 * kPi * cycles * i / n + phase;
        double v = 0.01 + s.amplitude * std::sin(arg);
        for (const Harmonic &h : harmonics)
            v += s.amplitude * std::pow(10.0, h.dBc / 20.0) * std::sin(h.order * arg + 0.7 * h.order);
        const double e = noise(gen);
        e2 += e * e;
        s.x[i] = v + e;
    }
    s.noisePower = e2 / n;
    for (const Harmonic &h : harmonics)
        s.harmonicPower += s.amplitude * s.amplitude / 2.0 * std::pow(10.0, h.dBc / 10.0);
    return s;
}

// ENBW of a periodic cosine-sum window in closed form: (a0^2 + sum_{k>0} a_k^2 / 2) / a0^2.
double closedFormEnbw(spectralWindow::Kind kind)
{
    const std::vector<double> a = spectralWindow::coefficients(kind);
    double s = a[0] * a[0];
    for (size_t k = 1; k < a.size(); ++k)
        s += a[k] * a[k] / 2.0;
    return s / (a[0] * a[0]);
}

double dB(double ratio)
{
    return 10.0 * std::log10(ratio);
}

// offset + amplitude cos(2 pi cycles i / n + phase) with Gaussian noise of the given rms;
// noisePower is the mean square of the noise actually added.
struct Cosine {
    std::vector<double> x;
    double noisePower = 0.0;
};
Cosine cosine(int n, double cycles, double amplitude, double phase, double offset, double noiseRms, unsigned seed)
{
    Cosine c;
    c.x.resize(n);
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> noise(0.0, noiseRms > 0.0 ? noiseRms : 1.0);
    double e2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double e = noiseRms > 0.0 ? noise(gen) : 0.0;
        e2 += e * e;
        c.x[i] = offset + amplitude * std::cos(2.0 * kPi * cycles * i / n + phase) + e;
    }
    c.noisePower = e2 / n;
    return c;
}

// A spectrum made by hand: noise of pn per bin everywhere (half a bin's at DC and N/2) and a
// coherent tone of power p1 at bin f, spread over its lobe as the window spreads it.
powerSpectrum handMade(size_t n, spectralWindow::Kind kind, int f, double p1, double pn)
{
    powerSpectrum s;
    s.length = n;
    s.sampleRate = kRate;
    s.fullScale = kFullScale;
    s.window = kind;
    s.lobeHalfWidth = spectralWindow::lobeHalfWidth(kind);
    s.noiseBandwidth = closedFormEnbw(kind);
    const size_t half = n / 2;
    s.power.assign(half + 1, pn);
    s.power[0] = pn / 2.0;
    if (n % 2 == 0)
        s.power[half] = pn / 2.0;
    const std::vector<double> a = spectralWindow::coefficients(kind);
    double sum = a[0] * a[0];
    for (size_t j = 1; j < a.size(); ++j)
        sum += 2.0 * a[j] * a[j] / 4.0;
    s.power[f] += p1 * a[0] * a[0] / sum;
    for (size_t j = 1; j < a.size(); ++j) {
        s.power[f - j] += p1 * a[j] * a[j] / 4.0 / sum;
        s.power[f + j] += p1 * a[j] * a[j] / 4.0 / sum;
    }
    s.dbfs.assign(half + 1, 0.0);
    return s;
}

} // namespace

Q_DECLARE_METATYPE(QVector<Harmonic>)

class tst_analysis : public QObject
{
    Q_OBJECT

private slots:
    // Sums of known sequences; the offset one fails a one-pass sum of squares.
    void statistics_data()
    {
        QTest::addColumn<QVector<double>>("x");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("rms");
        QTest::addColumn<double>("acRms");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("1..4") << QVector<double>{1, 2, 3, 4} << 2.5 << std::sqrt(7.5) << std::sqrt(1.25) << 1.0 << 4.0;
        QTest::newRow("symmetric") << QVector<double>{-2, 2, -2, 2} << 0.0 << 2.0 << 2.0 << -2.0 << 2.0;
        QTest::newRow("one sample") << QVector<double>{-0.75} << -0.75 << 0.75 << 0.0 << -0.75 << -0.75;
        // Exact in binary: 2^26 +- 2^-10.
        const double big = 67108864.0, d = 0.0009765625;
        QTest::newRow("large offset") << QVector<double>{big + d, big - d, big + d, big - d} << big
                                      << std::sqrt(big * big + d * d) << d << big - d << big + d;
    }
    void statistics()
    {
        QFETCH(QVector<double>, x);
        QFETCH(double, mean);
        QFETCH(double, rms);
        QFETCH(double, acRms);
        QFETCH(double, min);
        QFETCH(double, max);
        blockStatistics s;
        QCOMPARE(blockStatistics::compute(x.constData(), x.size(), kFullScale, s), std::string());
        QCOMPARE(s.count, size_t(x.size()));
        auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b)); };
        QVERIFY2(near(s.mean, mean), qPrintable(QString::number(s.mean, 'g', 17)));
        QVERIFY2(near(s.rms, rms), qPrintable(QString::number(s.rms, 'g', 17)));
        QVERIFY2(std::fabs(s.acRms - acRms) <= 1e-9 * std::max(acRms, 1e-300) || s.acRms == acRms,
                 qPrintable(QString::number(s.acRms, 'g', 17)));
        QCOMPARE(s.min, min);
        QCOMPARE(s.max, max);
        QCOMPARE(s.peakToPeak, max - min);
        if (acRms > 0) {
            QVERIFY(std::fabs(s.effectiveBits - std::log2(2 * kFullScale / acRms)) < 1e-6);
            QVERIFY(std::fabs(s.noiseFreeBits - std::log2(2 * kFullScale / (max - min))) < 1e-9);
        } else {
            // No noise to measure: no resolution, rather than an infinite one.
            QVERIFY(std::isnan(s.effectiveBits));
            QVERIFY(std::isnan(s.noiseFreeBits));
        }
    }

    // A sample that is not a number is refused with a message, and nothing is averaged in.
    void nonFiniteRefused_data()
    {
        QTest::addColumn<double>("bad");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }
    void nonFiniteRefused()
    {
        QFETCH(double, bad);
        std::vector<double> x(1000, 0.5);
        x[617] = bad;
        blockStatistics s;
        s.mean = 123.0;
        const std::string message = blockStatistics::compute(x.data(), x.size(), kFullScale, s);
        QVERIFY(message.find("618") != std::string::npos);
        QCOMPARE(s.mean, 123.0);
        powerSpectrum p;
        QVERIFY(!powerSpectrum::compute(x.data(), x.size(), kRate, kFullScale, spectralWindow::Hann, p).empty());
        QVERIFY(p.power.empty());
        const recordAnalysis r = recordAnalysis::run(x.data(), x.size(), kRate, kFullScale, spectralWindow::Hann);
        QVERIFY(!r.error.empty());
        QVERIFY(!r.hasSpectrum);
    }

    // Window shape and noise bandwidth against the closed form; a sign slip in the cosine sum
    // puts the peak at the ends.
    void windows_data()
    {
        QTest::addColumn<spectralWindow::Kind>("kind");
        QTest::addColumn<int>("lobe");
        QTest::newRow("rectangular") << spectralWindow::Rectangular << 1;
        QTest::newRow("hann") << spectralWindow::Hann << 2;
        QTest::newRow("bh4") << spectralWindow::BlackmanHarris4 << 4;
        QTest::newRow("bh7") << spectralWindow::BlackmanHarris7 << 7;
        QTest::newRow("flat-top") << spectralWindow::FlatTop << 5;
    }
    void windows()
    {
        QFETCH(spectralWindow::Kind, kind);
        QFETCH(int, lobe);
        QCOMPARE(spectralWindow::lobeHalfWidth(kind), lobe);
        for (size_t n : {size_t(1000), size_t(1001)}) {
            const spectralWindow w(kind, n);
            const std::vector<double> a = spectralWindow::coefficients(kind);
            double edge = 0.0, middle = 0.0;
            for (size_t k = 0; k < a.size(); ++k) {
                edge += (k % 2 ? -1.0 : 1.0) * a[k];
                middle += a[k];
            }
            QVERIFY(std::fabs(w.values()[0] - edge) < 1e-12);
            if (n % 2 == 0)
                QVERIFY(std::fabs(w.values()[n / 2] - middle) < 1e-12);
            QVERIFY(std::fabs(w.coherentGain() - a[0]) < 1e-12);
            QVERIFY(std::fabs(w.noiseBandwidth() - closedFormEnbw(kind)) < 1e-9);
        }
    }

    // The figures of a tone with harmonics and Gaussian noise. The expected SNR is that of the
    // noise actually added (its mean square); at shorter records the spectrum's estimate of it
    // spreads by about 4.3 * sqrt(ENBW / (N/2)) dB, and three of those are allowed.
    void toneTable_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("cycles");
        QTest::addColumn<double>("level");
        QTest::addColumn<spectralWindow::Kind>("kind");
        QTest::addColumn<double>("snr");
        QTest::addColumn<QVector<Harmonic>>("harmonics");

        struct Set {
            const char *name;
            double snr;
            QVector<Harmonic> harmonics;
        };
        const Set sets[] = {
            {"snr100", 100.0, {{2, -90.0}, {3, -80.0}}},
            {"snr50", 50.0, {{3, -50.0}}},
            {"snr110", 110.0, {{2, -110.0}, {3, -100.0}, {5, -105.0}}},
            {"snr80", 80.0, {{2, -70.0}, {4, -90.0}}},
            {"snr65", 65.0, {{2, -75.0}, {3, -85.0}}},
        };
        struct Length {
            int n;
            double coherent, nonCoherent;
        };
        const Length lengths[] = {{65534, 1031.0, 1031.37}, {4096, 101.0, 101.41}, {1000, 37.0, 37.23}};
        const spectralWindow::Kind kinds[] = {spectralWindow::Rectangular, spectralWindow::Hann,
                                              spectralWindow::BlackmanHarris4, spectralWindow::BlackmanHarris7,
                                              spectralWindow::FlatTop};
        unsigned row = 0;
        for (const Length &len : lengths) {
            for (double level : {-0.5, -20.0}) {
                for (const Set &set : sets) {
                    for (bool coherent : {true, false}) {
                        for (spectralWindow::Kind kind : kinds) {
                            // Off-bin tones only where the window's leakage stays below the noise: the
                            // 4-term window's side lobes leak about -86 dBc in all, an eighth of a dB
                            // on the noise at 70 dB SNR.
                            if (!coherent && !(kind == spectralWindow::BlackmanHarris7 && set.snr <= 110) &&
                                !(kind == spectralWindow::BlackmanHarris4 && set.snr <= 65))
                                continue;
                            ++row;
                            QTest::addRow("%d %s %.1f dBFS %s %s", len.n, coherent ? "coherent" : "off-bin", level,
                                          set.name, spectralWindow::name(kind))
                                << len.n << (coherent ? len.coherent : len.nonCoherent) << level << kind << set.snr
                                << set.harmonics;
                        }
                    }
                }
            }
        }
    }
    void toneTable()
    {
        QFETCH(int, n);
        QFETCH(double, cycles);
        QFETCH(double, level);
        QFETCH(spectralWindow::Kind, kind);
        QFETCH(double, snr);
        QFETCH(QVector<Harmonic>, harmonics);
        const Synth s = synthesise(n, cycles, level, harmonics, snr, 1000u + unsigned(n) + unsigned(snr));
        const recordAnalysis r = recordAnalysis::run(s.x.data(), s.x.size(), kRate, kFullScale, kind);
        QCOMPARE(r.error, std::string());
        QVERIFY(r.hasSpectrum);
        const toneFigures &t = r.tone;
        QVERIFY(t.hasTone);

        const double p1 = s.amplitude * s.amplitude / 2.0;
        const double snrExpected = dB(p1 / s.noisePower);
        const double sinadExpected = dB(p1 / (s.noisePower + s.harmonicPower));
        const double enbw = closedFormEnbw(kind);
        const double tol = n >= 65534 ? 0.1 : 13.0 * std::sqrt(enbw / (n / 2));
        const QString got = QString("SNR %1 (%2) SINAD %3 (%4) THD %5 SFDR %6 ENOB %7 f %8")
                                .arg(t.snr).arg(snrExpected).arg(t.sinad).arg(sinadExpected).arg(t.thd)
                                .arg(t.sfdr).arg(t.enob).arg(t.frequencyBin, 0, 'f', 5);
        QVERIFY2(std::fabs(t.snr - snrExpected) <= tol, qPrintable(got));
        QVERIFY2(std::fabs(t.sinad - sinadExpected) <= tol, qPrintable(got));
        QVERIFY2(std::fabs(t.frequencyBin - cycles) <= 0.01, qPrintable(got));
        QVERIFY2(std::fabs(t.frequency - cycles * kRate / n) <= 0.01 * kRate / n, qPrintable(got));
        QVERIFY2(std::fabs(t.amplitudeDbfs - level) <= tol, qPrintable(got));
        QVERIFY2(std::fabs(t.amplitude - s.amplitude) <= s.amplitude * (std::pow(10.0, tol / 20.0) - 1.0),
                 qPrintable(got));

        const double enobExpected = (sinadExpected - 1.76 + 20.0 * std::log10(kFullScale / s.amplitude)) / 6.02;
        QVERIFY2(std::fabs(t.enob - enobExpected) <= (n >= 65534 ? 0.02 : tol / 6.02), qPrintable(got));

        // THD and SFDR where every harmonic stands 40 dB above the per-bin noise floor.
        const double floorDbc = -snr - 10.0 * std::log10(n / 2.0);
        double lowest = 0.0, highest = -1000.0, sum = 0.0;
        for (const Harmonic &h : harmonics) {
            lowest = std::min(lowest, h.dBc);
            highest = std::max(highest, h.dBc);
            sum += std::pow(10.0, h.dBc / 10.0);
        }
        if (lowest >= floorDbc + 40.0) {
            QVERIFY2(std::fabs(t.thd - dB(sum)) <= 0.2, qPrintable(got));
            QVERIFY2(std::fabs(t.sfdr + highest) <= 0.2, qPrintable(got));
        }

        // The noise floor per bin: the noise power spread over N/2 bins, relative to full scale.
        const double floorExpected = dB(s.noisePower / (n / 2.0) / (kFullScale * kFullScale / 2.0));
        QVERIFY2(std::fabs(t.noiseFloorDbfs - floorExpected) <= tol + 0.1, qPrintable(got));
    }

    // With the flat-top window a tone's peak bin reads its amplitude wherever it falls between
    // bins; the other windows lose up to their scalloping there.
    void flatTopAmplitude_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("offset");
        for (int n : {65534, 4096, 1001})
            for (double offset : {0.0, 0.1, 0.25, 0.37, 0.5, 0.73})
                QTest::addRow("%d +%.2f", n, offset) << n << offset;
    }
    void flatTopAmplitude()
    {
        QFETCH(int, n);
        QFETCH(double, offset);
        const double cycles = 50.0 + offset;
        for (double level : {-0.5, -20.0}) {
            const Synth s = synthesise(n, cycles, level, {}, 140.0, 7u);
            powerSpectrum p;
            QCOMPARE(powerSpectrum::compute(s.x.data(), s.x.size(), kRate, kFullScale, spectralWindow::FlatTop, p),
                     std::string());
            QCOMPARE(p.dbfs.size(), size_t(n / 2 + 1));
            double peak = powerSpectrum::floorDbfs;
            for (size_t k = 10; k < p.dbfs.size(); ++k)
                peak = std::max(peak, p.dbfs[k]);
            QVERIFY2(std::fabs(peak - level) <= 0.02, qPrintable(QString::number(peak - level)));
        }
    }

    // DC, a noisy DC input and silence have statistics and a spectrum but no tone figures.
    void noTone_data()
    {
        QTest::addColumn<double>("dc");
        QTest::addColumn<double>("noise");
        QTest::newRow("constant") << 1.25 << 0.0;
        QTest::newRow("zeros") << 0.0 << 0.0;
        QTest::newRow("dc with noise") << -2.0 << 1e-4;
    }
    void noTone()
    {
        QFETCH(double, dc);
        QFETCH(double, noise);
        for (spectralWindow::Kind kind : {spectralWindow::Rectangular, spectralWindow::Hann,
                                          spectralWindow::BlackmanHarris7, spectralWindow::FlatTop}) {
            std::mt19937_64 gen(3);
            std::normal_distribution<double> e(0.0, noise > 0 ? noise : 1.0);
            std::vector<double> x(4096);
            for (double &v : x)
                v = dc + (noise > 0 ? e(gen) : 0.0);
            const recordAnalysis r = recordAnalysis::run(x.data(), x.size(), kRate, kFullScale, kind);
            QCOMPARE(r.error, std::string());
            QVERIFY(r.hasSpectrum);
            QVERIFY2(!r.tone.hasTone, spectralWindow::name(kind));
            QVERIFY(std::isnan(r.tone.snr) && std::isnan(r.tone.enob) && std::isnan(r.tone.frequency));
            QVERIFY(std::fabs(r.statistics.mean - dc) < 1e-5 + 4 * noise);
            if (noise > 0) {
                // Gaussian noise of s: per bin s^2 / (N/2) of a full-scale sine's power.
                const double expected = dB(noise * noise / 2048.0 / (kFullScale * kFullScale / 2.0));
                QVERIFY2(std::fabs(r.tone.noiseFloorDbfs - expected) < 0.5,
                         qPrintable(QString::number(r.tone.noiseFloorDbfs - expected)));
            }
        }
    }

    // Odd lengths go through the complex transform: the same tone reads the same.
    void oddLength()
    {
        for (int n : {999, 1000}) {
            const Synth s = synthesise(n, 37.0, -6.0, {{3, -60.0}}, 90.0, 11u);
            const recordAnalysis r =
                recordAnalysis::run(s.x.data(), s.x.size(), kRate, kFullScale, spectralWindow::BlackmanHarris7);
            QVERIFY(r.tone.hasTone);
            QVERIFY(std::fabs(r.tone.frequencyBin - 37.0) < 0.01);
            QVERIFY(std::fabs(r.tone.thd + 60.0) < 0.2);
            QVERIFY(std::fabs(r.tone.amplitudeDbfs + 6.0) < 0.05);
        }
    }

    // A tone of few cycles, or close to fs/2, lies inside the window's main lobe of DC or of its
    // own image: its figures come from the sine fit, against the closed form of the sine put in.
    // The frequency's spread with noise (Cramer-Rao): sqrt(6 / (SNR n)) / (2 pi) cycles.
    void sineFitFigures_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("cycles");
        QTest::addColumn<double>("noiseDb");  // the noise below the tone's power; 0: none
        QTest::addColumn<spectralWindow::Kind>("kind");
        struct Case {
            int n;
            double cycles;
        };
        // The few-cycle records: 1 kHz at 1 MHz in 1000 .. 8000 scans, and off-cycle ones.
        const Case cases[] = {{1000, 1.0}, {2000, 2.0}, {4000, 4.0}, {5000, 5.0}, {4096, 1.37}, {4096, 2.5},
                              {8000, 8.0}, {1001, 6.61}, {65534, 3.3}, {4096, 2048 - 2.3}, {999, 499 - 0.8}};
        for (const Case &c : cases)
            for (double noise : {0.0, 100.0, 60.0})
                QTest::addRow("%d scans %.2f cycles noise %.0f dB", c.n, c.cycles, noise)
                    << c.n << c.cycles << noise << spectralWindow::BlackmanHarris7;
        QTest::newRow("hann 1.5 cycles") << 4096 << 1.5 << 100.0 << spectralWindow::Hann;
        QTest::newRow("rectangular 0.8 from fs/2") << 4096 << 2047.2 << 100.0 << spectralWindow::Rectangular;
    }
    void sineFitFigures()
    {
        QFETCH(int, n);
        QFETCH(double, cycles);
        QFETCH(double, noiseDb);
        QFETCH(spectralWindow::Kind, kind);
        const double amplitude = 1.0, phase = 0.7, offset = 0.25;
        const double noiseRms = noiseDb > 0.0 ? amplitude / std::sqrt(2.0) * std::pow(10.0, -noiseDb / 20.0) : 0.0;
        const Cosine c = cosine(n, cycles, amplitude, phase, offset, noiseRms, 17u + unsigned(n));
        const recordAnalysis r = recordAnalysis::run(c.x.data(), c.x.size(), kRate, kFullScale, kind);
        QCOMPARE(r.error, std::string());
        const toneFigures &t = r.tone;
        QVERIFY2(t.hasTone && t.fromFit, r.notice.c_str());
        QVERIFY(!r.notice.empty());
        const QString got = QString("f %1 A %2 phase %3 offset %4 SINAD %5")
                                .arg(t.frequencyBin, 0, 'g', 12).arg(t.amplitude, 0, 'g', 10)
                                .arg(t.phase).arg(t.offset).arg(t.sinad);
        const double snr = noiseDb > 0.0 ? std::pow(10.0, noiseDb / 10.0) : 1e30;
        const double spread = std::sqrt(6.0 / (snr * n)) / (2.0 * kPi);
        QVERIFY2(std::fabs(t.frequencyBin - cycles) <= std::max(1e-6 * cycles, 5.0 * spread), qPrintable(got));
        QVERIFY2(std::fabs(t.frequency - cycles * kRate / n) <= std::max(1e-6 * cycles, 5.0 * spread) * kRate / n,
                 qPrintable(got));
        QVERIFY2(std::fabs(t.amplitude - amplitude) <= 1e-4 * amplitude, qPrintable(got));
        QVERIFY2(std::fabs(t.amplitudeDbfs - 20.0 * std::log10(amplitude / kFullScale)) <= 1e-3, qPrintable(got));
        QVERIFY2(std::fabs(t.phase - phase * 180.0 / kPi) <= 0.05, qPrintable(got));
        QVERIFY2(std::fabs(t.offset - offset) <= 1e-4, qPrintable(got));
        if (noiseDb > 0.0) {
            const double sinad = dB(amplitude * amplitude / 2.0 / c.noisePower);
            QVERIFY2(std::fabs(t.sinad - sinad) <= 0.2, qPrintable(got));
            const double enob = (sinad - 1.76 + 20.0 * std::log10(kFullScale / amplitude)) / 6.02;
            QVERIFY2(std::fabs(t.enob - enob) <= 0.2 / 6.02, qPrintable(got));
        }
        QVERIFY(std::isnan(t.snr) && std::isnan(t.thd) && std::isnan(t.sfdr));
    }

    // A tone the window resolves stays measured by the spectrum, whose phase and offset come
    // from a fit at its frequency.
    void resolvedToneKeepsSpectrum_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("cycles");
        QTest::addColumn<spectralWindow::Kind>("kind");
        QTest::newRow("bh7 13 cycles") << 4096 << 13.0 << spectralWindow::BlackmanHarris7;
        QTest::newRow("bh7 7 from fs/2") << 4096 << 2041.0 << spectralWindow::BlackmanHarris7;
        QTest::newRow("hann 4 cycles") << 4000 << 4.0 << spectralWindow::Hann;
        QTest::newRow("rectangular 1 cycle") << 1000 << 1.0 << spectralWindow::Rectangular;
        QTest::newRow("bh7 off-bin") << 65534 << 1031.37 << spectralWindow::BlackmanHarris7;
    }
    void resolvedToneKeepsSpectrum()
    {
        QFETCH(int, n);
        QFETCH(double, cycles);
        QFETCH(spectralWindow::Kind, kind);
        const Cosine c = cosine(n, cycles, 2.0, -2.1, -0.5, 1e-5, 5u);
        const recordAnalysis r = recordAnalysis::run(c.x.data(), c.x.size(), kRate, kFullScale, kind);
        QVERIFY(r.tone.hasTone);
        QVERIFY2(!r.tone.fromFit, r.notice.c_str());
        QVERIFY(r.notice.empty());
        QVERIFY(std::isfinite(r.tone.snr) && std::isfinite(r.tone.sfdr));
        QVERIFY2(std::fabs(r.tone.phase + 2.1 * 180.0 / kPi) <= 0.01, qPrintable(QString::number(r.tone.phase)));
        QVERIFY2(std::fabs(r.tone.offset + 0.5) <= 1e-6, qPrintable(QString::number(r.tone.offset)));
    }

    // Noise alone, a DC level, or less than half a cycle: no tone, whether by spectrum or fit.
    void noToneNearDc()
    {
        const Cosine slow = cosine(4096, 0.2, 1.0, 0.3, 0.0, 1e-5, 3u);
        const recordAnalysis r = recordAnalysis::run(slow.x.data(), slow.x.size(), kRate, kFullScale,
                                                     spectralWindow::BlackmanHarris7);
        QVERIFY(!r.tone.hasTone);
        QVERIFY(std::isnan(r.tone.amplitude) && std::isnan(r.tone.sinad));
        QVERIFY(r.notice.find("half a cycle") != std::string::npos);
        for (int n : {4096, 65534}) {
            const Cosine noise = cosine(n, 3.0, 0.0, 0.0, 1.0, 1e-4, 9u);
            const recordAnalysis q = recordAnalysis::run(noise.x.data(), noise.x.size(), kRate, kFullScale,
                                                         spectralWindow::BlackmanHarris7);
            QVERIFY(!q.tone.hasTone);
            QVERIFY2(q.notice.empty(), q.notice.c_str());
        }
    }

    // A spur between two bins is measured as its lobe: the windows' scalloping no longer shows.
    void spurBetweenBins_data()
    {
        QTest::addColumn<spectralWindow::Kind>("kind");
        QTest::addColumn<double>("offset");
        for (spectralWindow::Kind kind : {spectralWindow::Hann, spectralWindow::BlackmanHarris4,
                                          spectralWindow::BlackmanHarris7, spectralWindow::FlatTop})
            for (double offset : {0.0, 0.25, 0.5})
                QTest::addRow("%s +%.2f", spectralWindow::name(kind), offset) << kind << offset;
    }
    void spurBetweenBins()
    {
        QFETCH(spectralWindow::Kind, kind);
        QFETCH(double, offset);
        const int n = 4096;
        const double spurDbc = -90.0, spurBin = 733.0 + offset;
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = 2.0 * std::sin(2.0 * kPi * 101.0 * i / n) +
                   2.0 * std::pow(10.0, spurDbc / 20.0) * std::sin(2.0 * kPi * spurBin * i / n + 0.4);
        const recordAnalysis r = recordAnalysis::run(x.data(), x.size(), kRate, kFullScale, kind);
        QVERIFY(r.tone.hasTone && !r.tone.fromFit);
        QVERIFY2(std::fabs(r.tone.sfdr + spurDbc) <= 0.05, qPrintable(QString::number(r.tone.sfdr)));
        QVERIFY2(std::fabs(r.tone.spurFrequencyBin - spurBin) <= 0.05,
                 qPrintable(QString::number(r.tone.spurFrequencyBin)));
    }

    // The noise band is the whole of 0 .. fs/2: bins under DC's and the harmonics' lobes count at
    // the mean noise per bin. On a spectrum made by hand the noise is known exactly.
    void noiseBand_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<spectralWindow::Kind>("kind");
        for (int n : {100, 101, 1000})
            for (spectralWindow::Kind kind : {spectralWindow::Hann, spectralWindow::BlackmanHarris7,
                                              spectralWindow::FlatTop})
                QTest::addRow("%d %s", n, spectralWindow::name(kind)) << n << kind;
    }
    void noiseBand()
    {
        QFETCH(int, n);
        QFETCH(spectralWindow::Kind, kind);
        const double p1 = 2.0, pn = 1e-12;
        const powerSpectrum s = handMade(size_t(n), kind, 20, p1, pn);
        const toneFigures t = toneFigures::compute(s);
        QVERIFY(t.hasTone);
        QVERIFY(std::fabs(t.fundamentalPower / p1 - 1.0) < 1e-9);
        QVERIFY(std::fabs(t.noisePower / (pn * n / 2.0) - 1.0) < 1e-9);
        QVERIFY2(std::fabs(t.snr - dB(p1 / (pn * n / 2.0))) < 1e-6, qPrintable(QString::number(t.snr)));
        QVERIFY(std::fabs(t.sinad - t.snr) < 1e-6);
        QVERIFY(std::fabs(t.noiseFloorDbfs - dB(pn / (kFullScale * kFullScale / 2.0))) < 1e-6);
    }

    // The same on records: over 400 records of 100 scans the noise found is the noise put in.
    void noiseBandShortRecords()
    {
        const int n = 100, records = 400;
        double found = 0.0, put = 0.0;
        for (int k = 0; k < records; ++k) {
            const Synth s = synthesise(n, 20.0, -1.0, {}, 60.0, 100u + unsigned(k));
            const recordAnalysis r =
                recordAnalysis::run(s.x.data(), s.x.size(), kRate, kFullScale, spectralWindow::BlackmanHarris7);
            QVERIFY(r.tone.hasTone && !r.tone.fromFit);
            found += r.tone.noisePower;
            put += s.noisePower;
        }
        QVERIFY2(std::fabs(dB(found / put)) < 0.15, qPrintable(QString::number(dB(found / put))));
    }

    // Unevenly spaced scans: statistics only, and the message names the first scan that departs.
    void unevenScans_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("start");  // s
        QTest::addColumn<int>("scan");      // 0: evenly spaced
        QTest::newRow("exact") << "none" << 0.25 << 0;
        QTest::newRow("printed to 7 digits") << "round7" << 0.25 << 0;
        QTest::newRow("printed to 7 digits from 0") << "round7" << 0.0 << 0;
        QTest::newRow("jitter 0.5 %") << "jitter" << 0.0 << 0;
        QTest::newRow("gap of 0.5 s") << "gap" << 0.25 << 1001;
        QTest::newRow("one scan missing") << "missing" << 0.25 << 3001;
        QTest::newRow("a step 2 % short") << "short" << 0.0 << 2501;
    }
    void unevenScans()
    {
        QFETCH(QString, change);
        QFETCH(double, start);
        QFETCH(int, scan);
        const int n = 4096;
        const Synth s = synthesise(n, 101.0, -6.0, {}, 100.0, 1u);
        std::vector<double> t(n);
        for (int i = 0; i < n; ++i) {
            t[i] = start + i / kRate;
            if (change == "round7")
                t[i] = std::stod(QString::number(t[i], 'g', 7).toStdString());
            if (change == "jitter")
                t[i] += (i % 2 ? 0.0025 : -0.0025) / kRate;
            if (change == "gap" && i >= 1000)
                t[i] += 0.5;
            if (change == "missing" && i >= 3000)
                t[i] += 1.0 / kRate;
            if (change == "short" && i >= 2500)
                t[i] -= 0.02 / kRate;
        }
        QCOMPARE(sampleSpacing::firstUneven(t.data(), n, 1.0 / kRate), size_t(scan ? scan - 1 : n));
        const recordAnalysis r =
            recordAnalysis::run(s.x.data(), s.x.size(), kRate, kFullScale, spectralWindow::Hann, nullptr, t.data());
        QVERIFY(r.statistics.count == size_t(n));
        if (!scan) {
            QCOMPARE(r.error, std::string());
            QVERIFY(r.hasSpectrum && r.tone.hasTone);
            return;
        }
        QVERIFY(!r.hasSpectrum);
        const QString message = QString::fromStdString(r.error);
        QVERIFY2(message.contains(QString("scan %1 ").arg(scan)), qPrintable(message));
        // A span's scans are named as the record numbers them.
        const recordAnalysis late = recordAnalysis::run(s.x.data() + 10, s.x.size() - 10, kRate, kFullScale,
                                                        spectralWindow::Hann, nullptr, t.data() + 10, 10);
        QVERIFY2(QString::fromStdString(late.error).contains(QString("scan %1 ").arg(scan)), late.error.c_str());
    }

    // A visible span may hold only a few scans: every window measures them without reading
    // outside the block, and a tone is given only with its figures.
    void fewScans()
    {
        for (int n = 2; n <= 24; ++n) {
            for (int k = 0; k < spectralWindow::kindCount; ++k) {
                const Cosine c = cosine(n, 0.37 * n, 1.0, 0.2, 0.1, 1e-3, unsigned(n));
                const recordAnalysis r =
                    recordAnalysis::run(c.x.data(), c.x.size(), kRate, kFullScale, spectralWindow::Kind(k));
                QCOMPARE(r.error, std::string());
                QCOMPARE(r.statistics.count, size_t(n));
                QVERIFY(!r.tone.hasTone || (std::isfinite(r.tone.frequency) && std::isfinite(r.tone.amplitude)));
            }
        }
    }
};

QTEST_APPLESS_MAIN(tst_analysis)
#include "tst_analysis.moc"
