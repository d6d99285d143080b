#include "twoToneFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "spectrumLobe.h"

namespace {

struct Spec {
    const char *name;
    int order, ma, mb;
};
const Spec kProducts[twoToneFigures::productCount] = {
    {"fb - fa", 2, -1, 1}, {"fa + fb", 2, 1, 1},  {"2fa - fb", 3, 2, -1},
    {"2fb - fa", 3, -1, 2}, {"2fa + fb", 3, 2, 1}, {"2fb + fa", 3, 1, 2},
};

double dB(double r)
{
    return 10.0 * std::log10(r);
}

// The largest bin from lobe on that is at least `apart` bins from every bin in avoid.
int largestBin(const powerSpectrum &s, const std::vector<double> &avoid, double apart)
{
    const double n = static_cast<double>(s.length);
    int best = -1;
    for (size_t k = static_cast<size_t>(s.lobeHalfWidth); k < s.power.size(); ++k) {
        bool clear = true;
        for (double a : avoid)
            clear = clear && spectrumLobe::distance(static_cast<double>(k), a, n) >= apart;
        if (clear && (best < 0 || s.power[k] > s.power[static_cast<size_t>(best)]))
            best = static_cast<int>(k);
    }
    return best;
}

// The order k >= 2 of the harmonic of f1 within tolerance of bin b, or 0: any harmonic below half
// the rate, of the folded ones only the low orders (a high folded order lands near any bin).
int harmonicOrder(double b, double f1, double n, double tolerance)
{
    const int foldedOrders = 10;
    const int highest = static_cast<int>(std::min(100000.0, n / std::max(f1, 1.0) * 2.0));
    for (int k = 2; k <= highest; ++k) {
        if (k > foldedOrders && k * f1 > n / 2.0)
            break;
        if (spectrumLobe::distance(b, spectrumLobe::fold(k * f1, n), n) < tolerance)
            return k;
    }
    return 0;
}

// Bins of the two tones, found or near the frequencies given; why not, when not.
std::string findTones(const powerSpectrum &s, double givenA, double givenB, double &a, double &b)
{
    const int lobe = s.lobeHalfWidth;
    const double n = static_cast<double>(s.length), bw = s.binWidth(), m = static_cast<double>(s.power.size()) - 1;
    if (givenA > 0.0 || givenB > 0.0) {
        a = givenA / bw;
        b = givenB / bw;
        if (!(a >= lobe && a <= m && b >= lobe && b <= m))
            return "A tone frequency given lies outside the spectrum (above DC's lobe, up to half the rate).";
        if (std::fabs(a - b) < 2.0 * lobe)
            return "The tone frequencies given are closer than two lobes.";
        return std::string();
    }
    a = largestBin(s, {0.0}, lobe);
    // The second tone is no harmonic of the first (folded) and stands within 40 dB of it.
    const double f1 = spectrumLobe::centroid(s, a);
    std::vector<double> avoid{0.0, f1};
    for (int tries = 0; tries < 64; ++tries) {
        b = largestBin(s, avoid, 2.0 * lobe);
        if (b < 0 || !(s.power[static_cast<size_t>(b)] * 1e4 > s.power[static_cast<size_t>(a)]))
            break;
        const int k = harmonicOrder(b, f1, n, 2.0 * lobe);
        if (k == 0)
            return std::string();
        avoid.push_back(b);
    }
    return "The spectrum holds no second tone within 40 dB of the first (its harmonics aside).";
}

// Each product's power and levels, and the largest of each order.
void measureProducts(const powerSpectrum &s, double a, double b, double noise, twoToneFigures &t)
{
    const int lobe = s.lobeHalfWidth;
    const double n = static_cast<double>(s.length);
    const double fsPower = s.fullScale * s.fullScale / 2.0;
    const double carrier = std::max(t.powerA, t.powerB);
    const double none = -std::numeric_limits<double>::infinity();
    double worst[4] = {none, none, none, none};
    for (twoToneFigures::Product &p : t.products) {
        const double c = spectrumLobe::fold(p.ma * a + p.mb * b, n);
        p.frequency = c * s.binWidth();
        const bool meets = c < 2.0 * lobe || spectrumLobe::distance(c, a, n) < 2.0 * lobe ||
                           spectrumLobe::distance(c, b, n) < 2.0 * lobe;
        if (meets)
            continue;
        int bins = 0;
        const double sum = spectrumLobe::lobeSum(s, c, bins);
        p.power = std::max(0.0, sum - noise * bins);
        // Not clear of the noise the lobe holds (twice it, so that the noise alone seldom passes):
        // that noise is all that can be said.
        p.belowNoise = !(p.power > 2.0 * noise * bins);
        const double level = p.belowNoise ? noise * bins : p.power;
        p.dbc = dB(level / carrier);
        p.dbfs = dB(level / fsPower);
        if (p.dbc > worst[p.order] || (p.dbc == worst[p.order] && !p.belowNoise)) {
            worst[p.order] = p.dbc;
            (p.order == 2 ? t.imd2BelowNoise : t.imd3BelowNoise) = p.belowNoise;
        }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    t.imd2 = worst[2] == none ? nan : worst[2];
    t.imd3 = worst[3] == none ? nan : worst[3];
}

} // namespace

const char *twoToneFigures::productName(int i)
{
    return i >= 0 && i < productCount ? kProducts[i].name : "";
}

twoToneFigures twoToneFigures::compute(const powerSpectrum &s, double givenA, double givenB)
{
    twoToneFigures t;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    t.fa = t.fb = t.levelA = t.levelB = t.imd2 = t.imd3 = nan;
    for (int i = 0; i < productCount; ++i)
        t.products[i] = {kProducts[i].name, kProducts[i].order, kProducts[i].ma, kProducts[i].mb, nan, nan, nan, nan, false};
    const int lobe = s.lobeHalfWidth;
    const double bw = s.binWidth();
    if (s.power.size() < static_cast<size_t>(4 * lobe + 2) || !(bw > 0.0)) {
        t.error = "The spectrum is too short for two tones.";
        return t;
    }
    double a = 0.0, b = 0.0;
    t.error = findTones(s, givenA, givenB, a, b);
    if (!t.error.empty())
        return t;
    a = spectrumLobe::centroid(s, a);
    b = spectrumLobe::centroid(s, b);
    if (a > b)
        std::swap(a, b);

    std::vector<double> components{0.0, a, b, 2 * a, 2 * b, 3 * a, 3 * b};
    for (const Spec &p : kProducts)
        components.push_back(p.ma * a + p.mb * b);
    const double noise = spectrumLobe::noisePerBin(s, components);
    t.noisePerBin = noise;
    auto peakBin = [&s](double c) { return s.power[std::min(s.power.size() - 1, static_cast<size_t>(std::lround(c)))]; };
    if (!(peakBin(a) > 1000.0 * noise && peakBin(b) > 1000.0 * noise)) {
        t.error = "The spectrum holds no two tones standing 30 dB above the noise.";
        return t;
    }
    t.hasTones = true;
    t.fa = a * bw;
    t.fb = b * bw;
    t.powerA = spectrumLobe::power(s, a, noise);
    t.powerB = spectrumLobe::power(s, b, noise);
    const double fsPower = s.fullScale * s.fullScale / 2.0;
    t.levelA = dB(t.powerA / fsPower);
    t.levelB = dB(t.powerB / fsPower);
    measureProducts(s, a, b, noise, t);
    return t;
}
