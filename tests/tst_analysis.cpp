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
};

QTEST_APPLESS_MAIN(tst_analysis)
#include "tst_analysis.moc"
