#include "toneFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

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
double centroid(const std::vector<double> &p, double c, int lobe, double n)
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
    (void)n;
    return c;
}

} // namespace

toneFigures toneFigures::compute(const powerSpectrum &spectrum)
{
    toneFigures t;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    t.frequencyBin = t.frequency = t.amplitude = t.amplitudeDbfs = nan;
    t.snr = t.thd = t.sinad = t.sfdr = t.enob = t.noiseFloorDbfs = nan;
    const std::vector<double> &p = spectrum.power;
    const int m = static_cast<int>(p.size()) - 1;
    const int lobe = spectrum.lobeHalfWidth;
    const double n = static_cast<double>(spectrum.length);
    const double fsPower = spectrum.fullScale * spectrum.fullScale / 2.0;
    if (m < lobe)
        return t;

    // Owner of each bin: -1 noise, 0 DC, 1 fundamental, h harmonic h.
    std::vector<int> owner(p.size(), -1);
    for (int k = 0; k < lobe && k <= m; ++k)
        owner[k] = 0;
    int peak = lobe;
    double total = 0.0;
    for (int k = 0; k <= m; ++k) {
        total += p[k];
        if (k >= lobe && p[k] > p[peak])
            peak = k;
    }
    auto claim = [&](double c, int id) {
        const int lo = std::max(0, static_cast<int>(std::floor(c)) - lobe);
        const int hi = std::min(m, static_cast<int>(std::ceil(c)) + lobe);
        for (int k = lo; k <= hi; ++k)
            if (owner[k] == -1 && distance(k, c, n) < lobe)
                owner[k] = id;
        // Images of a lobe that folds at fs/2 or at DC.
        for (int k = std::max(0, m - 2 * lobe); k <= m; ++k)
            if (owner[k] == -1 && distance(k, c, n) < lobe)
                owner[k] = id;
        for (int k = 0; k <= std::min(m, 2 * lobe); ++k)
            if (owner[k] == -1 && distance(k, c, n) < lobe)
                owner[k] = id;
    };
    const double f1 = centroid(p, peak, lobe, n);
    claim(f1, 1);
    double harmonicAt[maxHarmonic + 1] = {};
    for (int h = 2; h <= maxHarmonic; ++h) {
        harmonicAt[h] = fold(h * f1, n);
        claim(harmonicAt[h], h);
    }

    double noiseSum = 0.0;
    int noiseBins = 0;
    double largestNoiseBin = 0.0;
    double lobeSum[maxHarmonic + 1] = {};
    int lobeBins[maxHarmonic + 1] = {};
    for (int k = lobe; k <= m; ++k) {
        const int o = owner[k];
        if (o == -1) {
            noiseSum += p[k];
            ++noiseBins;
            largestNoiseBin = std::max(largestNoiseBin, p[k]);
        } else if (o >= 1) {
            lobeSum[o] += p[k];
            ++lobeBins[o];
        }
    }
    const double meanNoise = noiseBins > 0 ? noiseSum / noiseBins : 0.0;
    const int band = m - lobe + 1;
    t.noisePower = meanNoise * band;
    if (meanNoise > 0.0)
        t.noiseFloorDbfs = dB(meanNoise / fsPower);

    // The tone must stand clear of the noise and of the transform's rounding.
    const bool tone = p[peak] > 1000.0 * meanNoise && p[peak] > 1e-24 * total;
    if (!tone) {
        if (noiseBins == 0)
            return t;
        // Without a tone its lobe is noise as well.
        double all = 0.0;
        for (int k = lobe; k <= m; ++k)
            all += p[k];
        t.noisePower = all;
        t.noiseFloorDbfs = all > 0.0 ? dB(all / band / fsPower) : nan;
        return t;
    }

    t.hasTone = true;
    t.frequencyBin = f1;
    t.frequency = f1 * spectrum.binWidth();
    const double p1 = std::max(0.0, lobeSum[1] - meanNoise * lobeBins[1]);
    t.fundamentalPower = p1;
    double harmonics = 0.0, largestOther = largestNoiseBin * spectrum.noiseBandwidth;
    for (int h = 2; h <= maxHarmonic; ++h) {
        const double ph = std::max(0.0, lobeSum[h] - meanNoise * lobeBins[h]);
        t.harmonicPower[h] = ph;
        harmonics += ph;
        largestOther = std::max(largestOther, ph);
    }
    const double inf = std::numeric_limits<double>::infinity();
    auto ratio = [inf](double num, double den) { return den > 0.0 ? dB(num / den) : inf; };
    t.amplitude = std::sqrt(2.0 * p1);
    t.amplitudeDbfs = dB(p1 / fsPower);
    t.snr = ratio(p1, t.noisePower);
    t.thd = harmonics > 0.0 ? dB(harmonics / p1) : -inf;
    t.sinad = ratio(p1, t.noisePower + harmonics);
    t.sfdr = ratio(p1, largestOther);
    t.enob = (t.sinad - 1.76 + 20.0 * std::log10(spectrum.fullScale / t.amplitude)) / 6.02;
    return t;
}
