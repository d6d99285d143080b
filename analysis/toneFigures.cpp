#include "toneFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "sineFit.h"

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

double dB(double ratio)
{
    return 10.0 * std::log10(ratio);
}

// Distance of bin k to a component at c, counting its images at -c and n - c.
double distance(double k, double c, double n)
{
    return std::min({std::fabs(k - c), std::fabs(k + c), std::fabs(n - k - c)});
}

// c folded into 0 .. n/2.
double fold(double c, double n)
{
    c = std::fmod(c, n);
    if (c < 0.0)
        c += n;
    return c > n / 2.0 ? n - c : c;
}

// Power-weighted mean bin of the lobe around c, the lobe re-centred until it settles.
double centroid(const std::vector<double> &p, double c, int lobe)
{
    const int m = static_cast<int>(p.size()) - 1;
    for (int pass = 0; pass < 4; ++pass) {
        double sum = 0.0, moment = 0.0;
        const int lo = std::max(0, static_cast<int>(std::floor(c)) - lobe);
        const int hi = std::min(m, static_cast<int>(std::ceil(c)) + lobe);
        for (int k = lo; k <= hi; ++k) {
            if (std::fabs(k - c) < lobe) {
                sum += p[k];
                moment += k * p[k];
            }
        }
        if (!(sum > 0.0))
            break;
        const double next = moment / sum;
        const bool settled = std::fabs(next - c) < 1e-9;
        c = next;
        if (settled)
            break;
    }
    return c;
}

// Which component each bin belongs to: -1 noise, 0 DC, 1 fundamental, h harmonic h, 7 spur.
struct Owners {
    std::vector<int> of;
    int lobe;
    int m;
    double n;

    Owners(size_t bins, int lobe, double n) : of(bins, -1), lobe(lobe), m(static_cast<int>(bins) - 1), n(n) {}

    void claim(double c, int id)
    {
        auto take = [&](int lo, int hi) {
            for (int k = std::max(0, lo); k <= std::min(m, hi); ++k)
                if (of[k] == -1 && distance(k, c, n) < lobe)
                    of[k] = id;
        };
        take(static_cast<int>(std::floor(c)) - lobe, static_cast<int>(std::ceil(c)) + lobe);
        // Images of a lobe that folds at fs/2 or at DC.
        take(m - 2 * lobe, m);
        take(0, 2 * lobe);
    }
};

// The spectrum's bins with the noise each holds, in bins: half at DC and at N/2.
struct Bins {
    const std::vector<double> &p;
    int m;
    int length;

    explicit Bins(const powerSpectrum &s) : p(s.power), m(static_cast<int>(s.power.size()) - 1), length(s.length) {}
    double width(int k) const { return (k == 0 || (length % 2 == 0 && k == m)) ? 0.5 : 1.0; }
    // A component's lobe: its power less the noise its bins hold.
    double lobePower(const Owners &owner, int id, double meanNoise) const
    {
        double sum = 0.0;
        for (int k = 0; k <= m; ++k)
            if (owner.of[k] == id)
                sum += p[k] - meanNoise * width(k);
        return std::max(0.0, sum);
    }
};

// The highest bin above DC's lobe, and the power of every bin.
int peakBin(const Bins &b, int lobe, double &total)
{
    int peak = lobe;
    total = 0.0;
    for (int k = 0; k <= b.m; ++k) {
        total += b.p[k];
        if (k >= lobe && b.p[k] > b.p[peak])
            peak = k;
    }
    return peak;
}

// Mean noise per bin over the bins no component owns; spur: the highest of them (-1: none).
double meanNoise(const Bins &b, const Owners &owner, int lobe, int &spur)
{
    double sum = 0.0, width = 0.0;
    spur = -1;
    for (int k = lobe; k <= b.m; ++k) {
        if (owner.of[k] != -1)
            continue;
        sum += b.p[k];
        width += b.width(k);
        if (spur < 0 || b.p[k] > b.p[spur])
            spur = k;
    }
    return width > 0.0 ? sum / width : 0.0;
}

void setNoise(toneFigures &t, double perBin, double n, double fsPower)
{
    t.noisePerBin = perBin;
    t.noisePower = perBin * n / 2.0;
    t.noiseFloorDbfs = perBin > 0.0 ? dB(perBin / fsPower) : kNan;
}

// Without a tone its lobe is noise as well: every bin above DC's lobe.
void noiseWithoutTone(toneFigures &t, const Bins &b, int lobe, double n, double fsPower)
{
    double all = 0.0, width = 0.0;
    for (int k = lobe; k <= b.m; ++k) {
        all += b.p[k];
        width += b.width(k);
    }
    setNoise(t, all / width, n, fsPower);
}

// The largest spur, measured like a harmonic though it stays in the noise.
void measureSpur(toneFigures &t, const Bins &b, const Owners &owner, int spur, int lobe, double noise)
{
    const double at = centroid(b.p, spur, lobe);
    Owners spurLobe = owner;
    spurLobe.claim(at, toneFigures::maxHarmonic + 1);
    t.spurFrequencyBin = at;
    t.spurPower = b.lobePower(spurLobe, toneFigures::maxHarmonic + 1, noise);
}

// Levels and ratios from the component powers found.
void setRatios(toneFigures &t, const powerSpectrum &spectrum, double harmonics, double largestOther,
               double fsPower)
{
    auto ratio = [](double num, double den) { return den > 0.0 ? dB(num / den) : kInf; };
    const double p1 = t.fundamentalPower;
    t.amplitude = std::sqrt(2.0 * p1);
    t.amplitudeDbfs = dB(p1 / fsPower);
    t.snr = ratio(p1, t.noisePower);
    t.thd = harmonics > 0.0 ? dB(harmonics / p1) : -kInf;
    t.sinad = ratio(p1, t.noisePower + harmonics);
    t.sfdr = ratio(p1, largestOther);
    t.enob = (t.sinad - 1.76 + 20.0 * std::log10(spectrum.fullScale / t.amplitude)) / 6.02;
}

} // namespace


toneFigures toneFigures::compute(const powerSpectrum &spectrum)
{
    return measure(spectrum, kNan);
}

toneFigures toneFigures::measure(const powerSpectrum &spectrum, double known)
{
    toneFigures t;
    t.frequencyBin = t.frequency = t.amplitude = t.amplitudeDbfs = t.phase = t.offset = kNan;
    t.snr = t.thd = t.sinad = t.sfdr = t.enob = t.noiseFloorDbfs = kNan;
    t.spurFrequencyBin = t.spurPower = kNan;
    const Bins b(spectrum);
    const int lobe = spectrum.lobeHalfWidth;
    const double n = static_cast<double>(spectrum.length);
    const double fsPower = spectrum.fullScale * spectrum.fullScale / 2.0;
    if (b.m < lobe)
        return t;

    Owners owner(b.p.size(), lobe, n);
    for (int k = 0; k < lobe; ++k)
        owner.of[k] = 0;
    double total = 0.0;
    const int peak = peakBin(b, lobe, total);
    const double f1 = std::isnan(known) ? centroid(b.p, peak, lobe) : known;
    owner.claim(f1, 1);
    for (int h = 2; h <= maxHarmonic; ++h)
        owner.claim(fold(h * f1, n), h);
    int spur = -1;
    const double noise = meanNoise(b, owner, lobe, spur);
    setNoise(t, noise, n, fsPower);
    if (!std::isnan(known))
        return t;

    // The tone must stand clear of the noise and of the transform's rounding.
    if (!(b.p[peak] > 1000.0 * noise && b.p[peak] > 1e-24 * total)) {
        noiseWithoutTone(t, b, lobe, n, fsPower);
        return t;
    }
    t.hasTone = true;
    t.frequencyBin = f1;
    t.frequency = f1 * spectrum.binWidth();
    t.fundamentalPower = b.lobePower(owner, 1, noise);
    double harmonics = 0.0, largestOther = 0.0;
    for (int h = 2; h <= maxHarmonic; ++h) {
        t.harmonicPower[h] = b.lobePower(owner, h, noise);
        harmonics += t.harmonicPower[h];
        largestOther = std::max(largestOther, t.harmonicPower[h]);
    }
    if (spur >= 0) {
        measureSpur(t, b, owner, spur, lobe, noise);
        largestOther = std::max(largestOther, t.spurPower);
    }
    setRatios(t, spectrum, harmonics, largestOther, fsPower);
    return t;
}

toneFigures toneFigures::fromSineFit(const sineFit &fit, const powerSpectrum &spectrum)
{
    toneFigures t = measure(spectrum, fit.cycles);
    t.hasTone = true;
    t.fromFit = true;
    t.frequencyBin = fit.cycles;
    t.frequency = fit.cycles * spectrum.binWidth();
    t.amplitude = fit.amplitude;
    t.fundamentalPower = fit.amplitude * fit.amplitude / 2.0;
    t.amplitudeDbfs = dB(t.fundamentalPower / (spectrum.fullScale * spectrum.fullScale / 2.0));
    t.takePhase(fit);
    t.sinad = fit.residualPower > 0.0 ? dB(t.fundamentalPower / fit.residualPower) : kInf;
    t.enob = (t.sinad - 1.76 + 20.0 * std::log10(spectrum.fullScale / t.amplitude)) / 6.02;
    for (double &h : t.harmonicPower)
        h = kNan;
    return t;
}

toneFigures toneFigures::around(const powerSpectrum &spectrum, double fundamentalBin)
{
    return measure(spectrum, fundamentalBin);
}

void toneFigures::clearTone()
{
    hasTone = fromFit = false;
    frequencyBin = frequency = amplitude = amplitudeDbfs = phase = offset = kNan;
    snr = thd = sinad = sfdr = enob = kNan;
    fundamentalPower = 0.0;
    for (double &h : harmonicPower)
        h = 0.0;
}

void toneFigures::takePhase(const sineFit &fit)
{
    phase = fit.valid ? fit.phase * 180.0 / 3.14159265358979323846 : kNan;
    offset = fit.valid ? fit.offset : kNan;
}
