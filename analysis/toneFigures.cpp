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
    const std::vector<double> &p = spectrum.power;
    const int m = static_cast<int>(p.size()) - 1;
    const int lobe = spectrum.lobeHalfWidth;
    const double n = static_cast<double>(spectrum.length);
    const double fsPower = spectrum.fullScale * spectrum.fullScale / 2.0;
    if (m < lobe)
        return t;
    // Noise a bin holds, in bins: half at DC and at N/2.
    auto width = [&](int k) { return (k == 0 || (spectrum.length % 2 == 0 && k == m)) ? 0.5 : 1.0; };

    Owners owner(p.size(), lobe, n);
    for (int k = 0; k < lobe; ++k)
        owner.of[k] = 0;
    int peak = lobe;
    double total = 0.0;
    for (int k = 0; k <= m; ++k) {
        total += p[k];
        if (k >= lobe && p[k] > p[peak])
            peak = k;
    }
    const double f1 = std::isnan(known) ? centroid(p, peak, lobe) : known;
    owner.claim(f1, 1);
    for (int h = 2; h <= maxHarmonic; ++h)
        owner.claim(fold(h * f1, n), h);

    double noiseSum = 0.0, noiseWidth = 0.0;
    int spur = -1;
    for (int k = lobe; k <= m; ++k) {
        if (owner.of[k] != -1)
            continue;
        noiseSum += p[k];
        noiseWidth += width(k);
        if (spur < 0 || p[k] > p[spur])
            spur = k;
    }
    const double meanNoise = noiseWidth > 0.0 ? noiseSum / noiseWidth : 0.0;
    // A component's lobe: its power less the noise its bins hold.
    auto componentPower = [&](int id) {
        double sum = 0.0;
        for (int k = 0; k <= m; ++k)
            if (owner.of[k] == id)
                sum += p[k] - meanNoise * width(k);
        return std::max(0.0, sum);
    };
    t.noisePerBin = meanNoise;
    t.noisePower = meanNoise * n / 2.0;
    if (meanNoise > 0.0)
        t.noiseFloorDbfs = dB(meanNoise / fsPower);
    if (!std::isnan(known))
        return t;

    // The tone must stand clear of the noise and of the transform's rounding.
    const bool tone = p[peak] > 1000.0 * meanNoise && p[peak] > 1e-24 * total;
    if (!tone) {
        // Without a tone its lobe is noise as well.
        double all = 0.0, allWidth = 0.0;
        for (int k = lobe; k <= m; ++k) {
            all += p[k];
            allWidth += width(k);
        }
        t.noisePerBin = all / allWidth;
        t.noisePower = t.noisePerBin * n / 2.0;
        t.noiseFloorDbfs = all > 0.0 ? dB(t.noisePerBin / fsPower) : kNan;
        return t;
    }

    t.hasTone = true;
    t.frequencyBin = f1;
    t.frequency = f1 * spectrum.binWidth();
    const double p1 = componentPower(1);
    t.fundamentalPower = p1;
    double harmonics = 0.0, largestOther = 0.0;
    for (int h = 2; h <= maxHarmonic; ++h) {
        const double ph = componentPower(h);
        t.harmonicPower[h] = ph;
        harmonics += ph;
        largestOther = std::max(largestOther, ph);
    }
    if (spur >= 0) {
        // The spur is measured like a harmonic but stays in the noise.
        const double at = centroid(p, spur, lobe);
        Owners spurLobe = owner;
        spurLobe.claim(at, maxHarmonic + 1);
        t.spurFrequencyBin = at;
        double sum = 0.0;
        for (int k = 0; k <= m; ++k)
            if (spurLobe.of[k] == maxHarmonic + 1)
                sum += p[k] - meanNoise * width(k);
        t.spurPower = std::max(0.0, sum);
        largestOther = std::max(largestOther, t.spurPower);
    }
    auto ratio = [](double num, double den) { return den > 0.0 ? dB(num / den) : kInf; };
    t.amplitude = std::sqrt(2.0 * p1);
    t.amplitudeDbfs = dB(p1 / fsPower);
    t.snr = ratio(p1, t.noisePower);
    t.thd = harmonics > 0.0 ? dB(harmonics / p1) : -kInf;
    t.sinad = ratio(p1, t.noisePower + harmonics);
    t.sfdr = ratio(p1, largestOther);
    t.enob = (t.sinad - 1.76 + 20.0 * std::log10(spectrum.fullScale / t.amplitude)) / 6.02;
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
