// Noise histogram, time-domain figures, channel to channel and two-tone intermodulation of
// records the test synthesises, against values worked out in closed form or directly here.
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "channelComparison.h"
#include "noiseHistogram.h"
#include "recordAnalysis.h"
#include "recordFigures.h"
#include "timeFigures.h"
#include "twoToneFigures.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kFullScale = 10.24;
const double kRate = 1.0e6;
const int kScans = 65534;

// Quantile by linear interpolation between the order statistics of a sorted copy.
double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const double pos = q * (v.size() - 1);
    const size_t i = static_cast<size_t>(pos);
    return i + 1 < v.size() ? v[i] + (pos - i) * (v[i + 1] - v[i]) : v[i];
}

// A trapezoid pulse train between base and top: the rising edge crosses 50 % at t0 + k*period,
// the falling one a positive width later; linear edges whose 10-90 % times are rise and fall
// (all in samples).
double pulseAt(double i, double period, double width, double rise, double fall, double t0, double base, double top)
{
    const double r = rise / 0.8, f = fall / 0.8;
    double u = std::fmod(i - t0, period);
    if (u < 0)
        u += period;
    double s;
    if (u < r / 2)
        s = 0.5 + u / r;
    else if (u > period - r / 2)
        s = 0.5 + (u - period) / r;
    else if (std::fabs(u - width) <= f / 2)
        s = 0.5 - (u - width) / f;
    else
        s = u < width ? 1.0 : 0.0;
    return base + (top - base) * s;
}

struct Tone {
    double amplitude, hz, phaseDeg;
};

std::vector<double> tones(const std::vector<Tone> &list, double noiseRms, unsigned seed, int n = kScans)
{
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> noise(0.0, noiseRms > 0 ? noiseRms : 1.0);
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        for (const Tone &t : list)
            v += t.amplitude * std::sin(2.0 * kPi * t.hz * i / kRate + t.phaseDeg * kPi / 180.0);
        x[i] = v + (noiseRms > 0 ? noise(gen) : 0.0);
    }
    return x;
}

recordFigures::Input input(int channel, std::vector<double> x)
{
    recordFigures::Input in;
    in.channel = channel;
    in.samples = std::move(x);
    in.rate = kRate;
    in.fullScale = kFullScale;
    in.analysis = recordAnalysis::run(in.samples.data(), in.samples.size(), kRate, kFullScale,
                                      spectralWindow::defaultKind);
    return in;
}

} // namespace

class tst_measurement : public QObject
{
    Q_OBJECT

private slots:
    // Gaussian and uniform noise, raw and quantised to a 24-bit step: the figures against the
    // distribution's closed form, the bin width against Freedman-Diaconis from a sorted copy,
    // the counts against the Gaussian drawn over them.
    void histogram_data()
    {
        QTest::addColumn<bool>("gaussian");
        QTest::addColumn<double>("sigma");   // rms of the noise
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("lsb");     // 0: not quantised
        QTest::newRow("gaussian 20 uV") << true << 20e-6 << 0.0 << 0.0;
        QTest::newRow("gaussian 1 mV on 2.5 V") << true << 1e-3 << 2.5 << 0.0;
        QTest::newRow("gaussian 3 uV in 24-bit steps") << true << 3e-6 << -0.1 << 20.48 / 16777216.0;
        QTest::newRow("uniform 50 uV") << false << 50e-6 << 0.0 << 0.0;
    }
    void histogram()
    {
        QFETCH(bool, gaussian);
        QFETCH(double, sigma);
        QFETCH(double, offset);
        QFETCH(double, lsb);
        std::mt19937_64 gen(11);
        std::normal_distribution<double> normal(0.0, sigma);
        std::uniform_real_distribution<double> uniform(-sigma * std::sqrt(3.0), sigma * std::sqrt(3.0));
        std::vector<double> x(kScans);
        for (double &v : x) {
            v = offset + (gaussian ? normal(gen) : uniform(gen));
            if (lsb > 0)
                v = std::round(v / lsb) * lsb;
        }
        noiseHistogram h;
        QCOMPARE(noiseHistogram::compute(x.data(), x.size(), kFullScale, 0.0, h), std::string());
        // Quantisation adds lsb^2 / 12 to the variance.
        const double rms = std::sqrt(sigma * sigma + lsb * lsb / 12.0);
        QVERIFY2(std::fabs(h.effectiveBits - std::log2(2 * kFullScale / rms)) < 0.05, qPrintable(QString::number(h.effectiveBits)));
        QVERIFY(std::fabs(h.rmsNoise / rms - 1.0) < 0.02);
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        QCOMPARE(h.peakToPeak, *hi - *lo);
        QVERIFY(std::fabs(h.noiseFreeBits - std::log2(2 * kFullScale / (*hi - *lo))) < 1e-9);
        // Standard errors of the sample skewness and kurtosis: sqrt(6/n), sqrt(24/n); four allowed.
        QVERIFY2(std::fabs(h.skewness) < 4 * std::sqrt(6.0 / kScans), qPrintable(QString::number(h.skewness)));
        const double kurtosis = gaussian ? 0.0 : -1.2;
        QVERIFY2(std::fabs(h.excessKurtosis - kurtosis) < 4 * std::sqrt(24.0 / kScans) + (lsb > 0 ? 0.05 : 0.0),
                 qPrintable(QString::number(h.excessKurtosis)));

        const double iqr = quantile(x, 0.75) - quantile(x, 0.25);
        const double fd = 2.0 * iqr / std::cbrt(double(kScans));
        QVERIFY2(std::fabs(h.binWidth / fd - 1.0) < 1e-9, qPrintable(QString::number(h.binWidth / fd, 'g', 12)));
        QCOMPARE(h.counts.size(), size_t(std::ceil((*hi - *lo) / fd - 1e-9)));
        QVERIFY(h.counts.size() <= size_t(noiseHistogram::maxBins));
        QCOMPARE(h.lower, *lo);
        double total = 0.0;
        for (double c : h.counts)
            total += c;
        QCOMPARE(total, double(kScans));
        // Every bin counted directly.
        for (size_t b = 0; b < h.counts.size(); b += std::max<size_t>(1, h.counts.size() / 7)) {
            const double a = h.lower + b * h.binWidth, z = a + h.binWidth;
            const bool last = b + 1 == h.counts.size();
            const double direct = std::count_if(x.begin(), x.end(), [&](double v) { return v >= a && (v < z || last); });
            QVERIFY2(std::fabs(direct - h.counts[b]) <= 2.0, qPrintable(QString("bin %1: %2 %3").arg(b).arg(direct).arg(h.counts[b])));
        }
        // The Gaussian overlay: its own integral over the bins, and (for Gaussian noise without
        // quantisation) within five standard deviations of each count near the centre.
        double expected = 0.0;
        for (size_t b = 0; b < h.counts.size(); ++b)
            expected += h.gaussianCount(b);
        if (gaussian)
            QVERIFY(std::fabs(expected / kScans - 1.0) < 1e-3);
        if (gaussian && lsb == 0) {
            const size_t centre = size_t((offset - h.lower) / h.binWidth);
            for (size_t b = centre - 3; b <= centre + 3; ++b)
                QVERIFY(std::fabs(h.counts[b] - h.gaussianCount(b)) < 5 * std::sqrt(h.gaussianCount(b)));
        }
    }

    // A width asked for is used; one giving more than 4096 bins is widened and says so; a block
    // without spread is one bin and no resolution.
    void histogramWidth()
    {
        std::vector<double> x(1000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 1e-3 * double(i) / 999.0;  // 0 .. 1 mV
        noiseHistogram h;
        QCOMPARE(noiseHistogram::compute(x.data(), x.size(), kFullScale, 1e-4, h), std::string());
        QCOMPARE(h.binWidth, 1e-4);
        QCOMPARE(h.counts.size(), size_t(10));
        QVERIFY(!h.widened);
        QCOMPARE(noiseHistogram::compute(x.data(), x.size(), kFullScale, 1e-9, h), std::string());
        QVERIFY(h.widened);
        QCOMPARE(h.counts.size(), size_t(noiseHistogram::maxBins));
        QVERIFY(std::fabs(h.binWidth - 1e-3 / noiseHistogram::maxBins) < 1e-18);
        const double lastEdge = h.lower + 4095 * h.binWidth;
        QCOMPARE(h.counts.back(), double(std::count_if(x.begin(), x.end(), [&](double v) { return v >= lastEdge; })));

        std::vector<double> flat(500, 0.25);
        QCOMPARE(noiseHistogram::compute(flat.data(), flat.size(), kFullScale, 0.0, h), std::string());
        QCOMPARE(h.counts.size(), size_t(1));
        QCOMPARE(h.counts[0], 500.0);
        QVERIFY(h.centre(0) == 0.25);
        QVERIFY(std::isnan(h.effectiveBits) && std::isnan(h.skewness));

        flat[3] = std::nan("");
        QVERIFY(noiseHistogram::compute(flat.data(), flat.size(), kFullScale, 0.0, h).find("4") != std::string::npos);

        // Finite samples whose spread overflows (a record file can hold them): refused, and the
        // time figures keep to the statistics rather than bin by an infinite width.
        std::vector<double> wide(1000, 0.0);
        for (size_t i = 0; i < wide.size(); ++i)
            wide[i] = (i % 7 < 3 ? -1.5e308 : 1.5e308);
        h.count = 77;
        QVERIFY(!noiseHistogram::compute(wide.data(), wide.size(), kFullScale, 0.0, h).empty());
        QCOMPARE(h.count, size_t(77));
        timeFigures t;
        QCOMPARE(timeFigures::compute(wide.data(), wide.size(), kRate, t), std::string());
        QVERIFY(std::isnan(t.frequency) && std::isnan(t.riseTime));
    }

    // Trapezoid pulses with known edges, some between samples, some with noise: levels, edges,
    // widths and period against the construction.
    void pulses_data()
    {
        QTest::addColumn<double>("period");  // samples
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("rise");    // 10-90 %, samples
        QTest::addColumn<double>("fall");
        QTest::addColumn<double>("t0");
        QTest::addColumn<double>("noise");   // V rms
        QTest::newRow("10 samples per edge") << 200.0 << 100.0 << 10.0 << 10.0 << 37.0 << 0.0;
        QTest::newRow("edges between samples") << 250.37 << 80.11 << 10.0 << 10.0 << 3.3 << 0.0;
        QTest::newRow("slow rise, fast fall") << 400.0 << 250.0 << 20.0 << 8.0 << 100.25 << 0.0;
        QTest::newRow("duty 10 %") << 500.0 << 50.0 << 10.0 << 12.0 << 0.7 << 0.0;
        QTest::newRow("noisy") << 333.3 << 150.0 << 10.0 << 10.0 << 50.0 << 1e-5;
    }
    void pulses()
    {
        QFETCH(double, period);
        QFETCH(double, width);
        QFETCH(double, rise);
        QFETCH(double, fall);
        QFETCH(double, t0);
        QFETCH(double, noise);
        const double base = -0.4, top = 1.6;
        std::mt19937_64 gen(3);
        std::normal_distribution<double> g(0.0, noise > 0 ? noise : 1.0);
        std::vector<double> x(kScans);
        for (int i = 0; i < kScans; ++i)
            x[i] = pulseAt(i, period, width, rise, fall, t0, base, top) + (noise > 0 ? g(gen) : 0.0);
        timeFigures t;
        QCOMPARE(timeFigures::compute(x.data(), x.size(), kRate, t), std::string());
        QVERIFY(t.pulseLike);
        // Edge samples near a level pull it a little; a shift e moves the edge times by
        // 0.8 e / slope, 1e-4 of a sample here.
        const double levelTol = 5e-5;
        QVERIFY2(std::fabs(t.top - top) < levelTol, qPrintable(QString::number(t.top - top, 'g', 6)));
        QVERIFY2(std::fabs(t.base - base) < levelTol, qPrintable(QString::number(t.base - base, 'g', 6)));
        QVERIFY(std::fabs(t.amplitude - (top - base)) < 2 * levelTol);
        const double T = 1.0 / kRate;  // one sample
        const double edgeTol = (noise > 0 ? 0.05 : 0.01) * T;
        QVERIFY2(std::fabs(t.riseTime - rise * T) < edgeTol, qPrintable(QString::number(t.riseTime / T, 'g', 9)));
        QVERIFY2(std::fabs(t.fallTime - fall * T) < edgeTol, qPrintable(QString::number(t.fallTime / T, 'g', 9)));
        QVERIFY2(std::fabs(t.positiveWidth - width * T) < edgeTol, qPrintable(QString::number(t.positiveWidth / T, 'g', 9)));
        QVERIFY(std::fabs(t.negativeWidth - (period - width) * T) < edgeTol);
        QVERIFY2(std::fabs(t.period / (period * T) - 1.0) < (noise > 0 ? 1e-5 : 1e-9),
                 qPrintable(QString::number(t.period / T, 'g', 12)));
        QVERIFY(std::fabs(t.frequency * t.period - 1.0) < 1e-12);
        QVERIFY(std::fabs(t.dutyCycle - width / period) < 1e-4);
        QVERIFY(std::fabs(t.overshoot - (t.max - top) / (top - base)) < 1e-4);
    }

    // An overshoot after every rising edge: the top stays the plateau's, the overshoot is the
    // excess of the maximum over it.
    void overshoot()
    {
        std::vector<double> x(20000);
        for (int i = 0; i < 20000; ++i)
            x[i] = pulseAt(i, 400, 200, 10, 10, 5, 0.0, 1.0);
        for (int k = 0; k * 400 + 20 < 20000; ++k)
            x[size_t(k * 400 + 20)] = 1.05;  // after the ramp, which ends 6.25 samples past the edge
        timeFigures t;
        QCOMPARE(timeFigures::compute(x.data(), x.size(), kRate, t), std::string());
        QVERIFY(t.pulseLike);
        QVERIFY(std::fabs(t.top - 1.0) < 1e-12);
        QVERIFY(std::fabs(t.overshoot - 0.05) < 1e-9);
    }

    // A sine, or two beating, is no pulse: no amplitude from modes, edges between its own 10 and
    // 90 % of peak-to-peak, period from mean crossings that noise does not multiply.
    void sine_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("noise");
        QTest::addColumn<double>("second");  // Hz of an equal second tone, 0: none
        QTest::newRow("clean") << 1234.5 << 0.0 << 0.0;
        QTest::newRow("1 % noise") << 987.65 << 0.01 << 0.0;
        QTest::newRow("beating with a second tone") << 20000.0 << 0.0 << 23000.0;
    }
    void sine()
    {
        QFETCH(double, hz);
        QFETCH(double, noise);
        QFETCH(double, second);
        const std::vector<double> x = second > 0 ? tones({{1.0, hz, 0.0}, {1.0, second, 40.0}}, noise, 5)
                                                 : tones({{1.0, hz, 20.0}}, noise, 5);
        timeFigures t;
        QCOMPARE(timeFigures::compute(x.data(), x.size(), kRate, t), std::string());
        QVERIFY(!t.pulseLike);
        QVERIFY(std::isnan(t.amplitude) && std::isnan(t.overshoot));
        if (second > 0)
            return;
        // Mean-crossing times jitter by noise / slope; averaged over all periods.
        QVERIFY2(std::fabs(t.frequency / hz - 1.0) < (noise > 0 ? 1e-4 : 1e-7), qPrintable(QString::number(t.frequency, 'g', 10)));
        if (noise == 0) {
            // From -0.8 to +0.8 of the peak: 2 asin(0.8) / (2 pi f).
            QVERIFY(std::fabs(t.riseTime * hz * 2 * kPi / (2 * std::asin(0.8)) - 1.0) < 1e-3);
            QVERIFY(std::fabs(t.fallTime / t.riseTime - 1.0) < 1e-3);
            QVERIFY(std::fabs(t.dutyCycle - 0.5) < 1e-4);
        }
    }

    // Nothing to cross: only the statistics.
    void noCrossing()
    {
        const std::vector<double> ramp = [] {
            std::vector<double> v(1000);
            for (int i = 0; i < 1000; ++i)
                v[i] = i * 1e-3;
            return v;
        }();
        const std::vector<double> flat(1000, 0.3);
        for (const std::vector<double> *x : {&ramp, &flat}) {
            timeFigures t;
            QCOMPARE(timeFigures::compute(x->data(), x->size(), kRate, t), std::string());
            QVERIFY(std::isnan(t.frequency) && std::isnan(t.period) && std::isnan(t.dutyCycle));
            QVERIFY(std::isnan(t.positiveWidth) && std::isnan(t.negativeWidth));
        }
        timeFigures t;
        QCOMPARE(timeFigures::compute(flat.data(), flat.size(), kRate, t), std::string());
        QCOMPARE(t.mean, 0.3);
        QVERIFY(std::isnan(t.riseTime) && std::isnan(t.fallTime));
    }

    // Two channels with the same tone and a known shift, 60 dB SNR: phase, delay and gain
    // against either reference; the wrap into (-180, 180].
    void phase_data()
    {
        QTest::addColumn<double>("shift");     // degrees, channel 2 against channel 1
        QTest::addColumn<double>("ratio");     // amplitude of channel 2 / channel 1
        QTest::addColumn<double>("expected");  // wrapped
        QTest::newRow("lead 0.5") << 0.5 << 1.0 << 0.5;
        QTest::newRow("lag 30") << -30.0 << 0.5 << -30.0;
        QTest::newRow("179") << 179.0 << 2.0 << 179.0;
        QTest::newRow("190 wraps") << 190.0 << 1.0 << -170.0;
    }
    void phase()
    {
        QFETCH(double, shift);
        QFETCH(double, ratio);
        QFETCH(double, expected);
        const double hz = 1000.37, a = 2.0;
        const double noise = a / std::sqrt(2.0) * 1e-3;  // 60 dB
        std::vector<recordFigures::Input> in;
        in.push_back(input(0, tones({{a, hz, 12.0}}, noise, 21)));
        in.push_back(input(2, tones({{a * ratio, hz, 12.0 + shift}}, noise * ratio, 22)));
        for (int reference : {0, 2}) {
            recordFigures::Options o;
            o.reference = reference;
            const recordFigures r = recordFigures::run(in, o);
            QCOMPARE(r.reference, reference);
            const size_t other = reference == 0 ? 1 : 0;
            const double sign = reference == 0 ? 1.0 : -1.0;
            const channelComparison::Relation &rel = r.relations[other];
            QVERIFY(rel.valid);
            QVERIFY2(std::fabs(rel.phaseDeg - sign * expected) < 0.01, qPrintable(QString::number(rel.phaseDeg, 'g', 10)));
            QVERIFY(std::fabs(rel.delay * 360.0 * hz + rel.phaseDeg) < 1e-6 * std::fabs(rel.phaseDeg) + 1e-12);
            QVERIFY(std::fabs(rel.gainDb - sign * 20 * std::log10(ratio)) < 0.01);
            QVERIFY(r.relations[1 - other].valid);
            QCOMPARE(r.relations[1 - other].phaseDeg, 0.0);
        }
    }

    // A channel without a tone at the reference's frequency is not compared.
    void phaseOtherFrequency()
    {
        std::vector<recordFigures::Input> in;
        in.push_back(input(0, tones({{1.0, 1000.0, 0}}, 1e-5, 1)));
        in.push_back(input(1, tones({{1.0, 3000.0, 0}}, 1e-5, 2)));
        in.push_back(input(3, tones({}, 1e-5, 3)));
        const recordFigures r = recordFigures::run(in, recordFigures::Options());
        QCOMPARE(r.reference, 0);
        QVERIFY(r.relations[0].valid);
        QVERIFY(!r.relations[1].valid);
        QVERIFY(!r.relations[2].valid);
    }

    // Tones on two channels leak into each other and into a quiet third at known levels (the
    // third's leak stands 40 dB above its noise, a tone of its own at the aggressor's frequency).
    // A leak's cross term with the noise spreads its level by about 4.3 sqrt(2 Pn / P) dB (Pn
    // the noise per bin): 0.015 dB at -110 dBc with this noise.
    void crosstalk()
    {
        const double a = 5.0, b = 2.0, fa = 1000.3, fb = 3300.7, noise = 2e-6;
        const double ab = -100.0, ba = -110.0, ac = -105.0;  // dBc
        auto lin = [](double d) { return std::pow(10.0, d / 20.0); };
        std::vector<recordFigures::Input> in;
        in.push_back(input(0, tones({{a, fa, 0}, {b * lin(ba), fb, 40}}, noise, 31)));
        in.push_back(input(1, tones({{b, fb, 10}, {a * lin(ab), fa, 70}}, noise, 32)));
        in.push_back(input(2, tones({{a * lin(ac), fa, 5}}, noise, 33)));
        in.push_back(input(3, tones({}, noise, 34)));
        const recordFigures r = recordFigures::run(in, recordFigures::Options());
        const auto &m = r.crosstalk;
        QCOMPARE(m.size(), size_t(4));
        auto check = [&](size_t from, size_t to, double want) {
            const channelComparison::Leak &l = m[from][to];
            QVERIFY(l.measured && !l.upperBound);
            QVERIFY2(std::fabs(l.dbc - want) < 0.1, qPrintable(QString("%1->%2: %3").arg(from).arg(to).arg(l.dbc)));
        };
        check(0, 1, ab);
        check(1, 0, ba);
        check(0, 2, ac);
        for (size_t i = 0; i < 4; ++i)
            QVERIFY(!m[i][i].measured);
        QVERIFY(!m[2][0].measured && !m[3][1].measured);  // no tone there
        // Nothing leaks into channel 4: at most its noise, far below.
        QVERIFY(m[0][3].measured && m[0][3].upperBound);
        QVERIFY(m[0][3].dbc < -140.0);
    }

    // Two tones with products at known levels (some folded at fs/2): each product in dBc and
    // dBFS, IMD2 and IMD3 the largest of their order; tones found or given.
    void twoTone_data()
    {
        QTest::addColumn<double>("fa");
        QTest::addColumn<double>("fb");
        QTest::addColumn<bool>("given");
        QTest::newRow("low") << 10100.3 << 11300.9 << false;
        // 10 kHz is the 90th harmonic of 11 kHz folded at half the rate: no reason to refuse it.
        QTest::newRow("near a high folded harmonic") << 10000.0 << 11000.0 << false;
        QTest::newRow("folded") << 300017.1 << 330005.7 << false;
        QTest::newRow("given") << 50001.3 << 61003.2 << true;
    }
    void twoTone()
    {
        QFETCH(double, fa);
        QFETCH(double, fb);
        QFETCH(bool, given);
        const double tone = kFullScale * std::pow(10.0, -7.0 / 20.0);  // each -7 dBFS
        // fb - fa, fa + fb, 2fa - fb, 2fb - fa, 2fa + fb, 2fb + fa
        const double levels[6] = {-80.0, -86.0, -80.0, -83.0, -92.0, -89.0};
        std::vector<Tone> list{{tone, fa, 0}, {tone, fb, 33}};
        const int ma[6] = {-1, 1, 2, -1, 2, 1}, mb[6] = {1, 1, -1, 2, 1, 2};
        for (int p = 0; p < 6; ++p)
            list.push_back({tone * std::pow(10.0, levels[p] / 20.0), ma[p] * fa + mb[p] * fb, 17.0 * p});
        const std::vector<double> x = tones(list, 50e-6, 41);
        const recordAnalysis a = recordAnalysis::run(x.data(), x.size(), kRate, kFullScale, spectralWindow::defaultKind);
        const double bin = kRate / kScans;
        const twoToneFigures t = given ? twoToneFigures::compute(a.spectrum, fb + 0.4 * bin, fa - 0.3 * bin)
                                       : twoToneFigures::compute(a.spectrum);
        QVERIFY2(t.hasTones, t.error.c_str());
        QVERIFY(std::fabs(t.fa - fa) < 0.01 * bin);
        QVERIFY(std::fabs(t.fb - fb) < 0.01 * bin);
        QVERIFY(std::fabs(t.levelA + 7.0) < 0.01 && std::fabs(t.levelB + 7.0) < 0.01);
        for (int p = 0; p < 6; ++p) {
            const twoToneFigures::Product &pr = t.products[p];
            QCOMPARE(pr.ma, ma[p]);
            QCOMPARE(pr.mb, mb[p]);
            double f = std::fmod(ma[p] * fa + mb[p] * fb, kRate);
            if (f > kRate / 2)
                f = kRate - f;
            QVERIFY(std::fabs(pr.frequency - std::fabs(f)) < 0.05 * bin);
            QVERIFY2(std::fabs(pr.dbc - levels[p]) < 0.2, qPrintable(QString("%1: %2").arg(pr.name).arg(pr.dbc)));
            QVERIFY(std::fabs(pr.dbfs - (levels[p] - 7.0)) < 0.2);
        }
        QVERIFY(std::fabs(t.imd2 - (-80.0)) < 0.2);
        QVERIFY(std::fabs(t.imd3 - (-80.0)) < 0.2);
    }

    // Two tones without products: each product, and IMD2 and IMD3, only bounded by the noise.
    void twoToneProductsBelowNoise()
    {
        const std::vector<double> x = tones({{1.0, 10100.3, 0}, {1.0, 11300.9, 60}}, 20e-6, 43);
        const recordAnalysis a = recordAnalysis::run(x.data(), x.size(), kRate, kFullScale, spectralWindow::defaultKind);
        const twoToneFigures t = twoToneFigures::compute(a.spectrum);
        QVERIFY(t.hasTones);
        // The noise in a lobe of about 14 bins: 14 * sigma^2 / (N / 2) against a tone of 0.5 V^2.
        const double bound = 10 * std::log10(14 * 20e-6 * 20e-6 / (kScans / 2) / 0.5);
        for (const twoToneFigures::Product &p : t.products) {
            QVERIFY2(p.belowNoise, p.name);
            QVERIFY2(std::fabs(p.dbc - bound) < 1.5, qPrintable(QString::number(p.dbc)));
        }
        QVERIFY(t.imd2BelowNoise && t.imd3BelowNoise);
        QVERIFY(std::fabs(t.imd3 - bound) < 1.5);
    }

    // A single tone, one with a harmonic, one with a far weaker spur, or a given frequency
    // outside the spectrum: no figures, and why.
    void twoToneRefused_data()
    {
        QTest::addColumn<double>("otherHz");
        QTest::addColumn<double>("otherLevel");  // of the tone, dB
        QTest::newRow("single") << 0.0 << -300.0;
        QTest::newRow("2nd harmonic") << 2000.0 << -20.0;
        QTest::newRow("5th harmonic") << 5000.0 << -30.0;
        QTest::newRow("spur at -50 dBc") << 1770.0 << -50.0;
        QTest::newRow("square wave's odd harmonics") << -1.0 << 0.0;
    }
    void twoToneRefused()
    {
        QFETCH(double, otherHz);
        QFETCH(double, otherLevel);
        std::vector<Tone> list{{1.0, 1000.0, 0}};
        if (otherHz > 0)
            list.push_back({std::pow(10.0, otherLevel / 20.0), otherHz, 0});
        else
            for (int k = 3; k <= 41; k += 2)  // as far as the 41st, every one within 40 dB
                list.push_back({1.0 / k, 1000.0 * k, 0});
        const std::vector<double> x = tones(list, 1e-5, 7);
        const recordAnalysis a = recordAnalysis::run(x.data(), x.size(), kRate, kFullScale, spectralWindow::defaultKind);
        twoToneFigures t = twoToneFigures::compute(a.spectrum);
        QVERIFY(!t.hasTones && !t.error.empty());
        QVERIFY(std::isnan(t.imd3));
        t = twoToneFigures::compute(a.spectrum, 1000.0, 600000.0);
        QVERIFY(!t.hasTones && !t.error.empty());
    }
};

QTEST_APPLESS_MAIN(tst_measurement)
#include "tst_measurement.moc"
