/*
 * Compares channels recorded together, starting from the tone found in each. relations evaluates
 * every channel at the reference's tone frequency and turns the ratio of the two phasors into
 * phase, delay and gain. crosstalk works on the power spectra instead: it picks the strongest
 * tones as aggressors and looks for their power in the other channels. Entries that cannot be
 * worked out keep their default values.
 */
#include "channelComparison.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "spectrumLobe.h"

namespace {

const double kPi = 3.14159265358979323846;

// Brings an angle into (-180, 180]: 270 becomes -90, and -180 becomes 180.
double wrapDegrees(double d)
{
    d = std::fmod(d, 360.0);
    if (d > 180.0)
        d -= 360.0;
    else if (d <= -180.0)
        d += 360.0;
    return d;
}

} // namespace

// Windowed Fourier sum at the single bin c, which may be fractional. The window's size sets the
// length, so x must hold at least that many samples. The sum is not scaled; relations uses only
// ratios and phase differences, where a common factor cancels.
std::complex<double> channelComparison::phasor(const double *x, const std::vector<double> &w, double c)
{
    const size_t n = w.size();
    const double step = -2.0 * kPi * c / static_cast<double>(n);
    const std::complex<double> turn = std::polar(1.0, step);
    // rot gets its first value inside the loop, as i = 0 also meets the modulo test.
    std::complex<double> z, rot;
    for (size_t i = 0; i < n; ++i) {
        // The rotation is set anew every 1024 samples so its rounding does not build up.
        if (i % 1024 == 0)
            rot = std::polar(1.0, -2.0 * kPi * std::fmod(c * static_cast<double>(i), static_cast<double>(n)) /
                                      static_cast<double>(n));
        z += (x[i] * w[i]) * rot;
        rot *= turn;
    }
    return z;
}

std::vector<channelComparison::Relation> channelComparison::relations(const std::vector<Channel> &channels,
                                                                      size_t reference)
{
    std::vector<Relation> out(channels.size());
    if (reference >= channels.size())
        return out;
    const Channel &ref = channels[reference];
    if (!ref.tone || !ref.tone->hasTone || !ref.spectrum || ref.n != ref.spectrum->length)
        return out;
    const double c = ref.tone->frequencyBin;
    const double f = ref.tone->frequency;
    // One window serves all channels, so its effect on amplitude and phase is the same in each and
    // drops out of the comparison.
    const spectralWindow win(ref.spectrum->window, ref.n);
    const std::complex<double> zr = phasor(ref.x, win.values(), c);
    const int lobe = ref.spectrum->lobeHalfWidth;
    for (size_t i = 0; i < channels.size(); ++i) {
        const Channel &ch = channels[i];
        // A tone further than the lobe's half width from the reference's is a different tone, and
        // its phase against the reference would mean nothing.
        if (!ch.tone || !ch.tone->hasTone || ch.n != ref.n || std::fabs(ch.tone->frequencyBin - c) >= lobe)
            continue;
        const std::complex<double> z = i == reference ? zr : phasor(ch.x, win.values(), c);
        // A zero or NaN magnitude has no usable phase or logarithm; the negated test catches both.
        if (!(std::abs(z) > 0.0) || !(std::abs(zr) > 0.0))
            continue;
        Relation &r = out[i];
        r.valid = true;
        r.phaseDeg = i == reference ? 0.0 : wrapDegrees((std::arg(z) - std::arg(zr)) * 180.0 / kPi);
        // A lagging channel gets a positive delay: -90 degrees at f = 1000 gives 0.00025. As the
        // phase is wrapped, delays beyond half a period cannot be told apart from shorter ones.
        r.delay = -r.phaseDeg / (360.0 * f);
        r.gainDb = 20.0 * std::log10(std::abs(z) / std::abs(zr));
    }
    return out;
}

std::vector<std::vector<channelComparison::Leak>> channelComparison::crosstalk(const std::vector<Channel> &channels)
{
    const size_t count = channels.size();
    // Indexed as out[aggressor][victim].
    std::vector<std::vector<Leak>> out(count, std::vector<Leak>(count));
    auto hasTone = [](const Channel &c) { return c.tone && c.tone->hasTone && c.spectrum && c.tone->fundamentalPower > 0.0; };
    // An aggressor is the strongest tone at its frequency: weaker ones there are its victims.
    std::vector<size_t> aggressors;
    for (size_t a = 0; a < count; ++a) {
        if (!hasTone(channels[a]))
            continue;
        const double n = static_cast<double>(channels[a].spectrum->length);
        const int lobe = channels[a].spectrum->lobeHalfWidth;
        bool strongest = true;
        for (size_t b = 0; b < count; ++b) {
            if (b == a || !hasTone(channels[b]) ||
                spectrumLobe::distance(channels[b].tone->frequencyBin, channels[a].tone->frequencyBin, n) >= 2.0 * lobe)
                continue;
            const double pa = channels[a].tone->fundamentalPower, pb = channels[b].tone->fundamentalPower;
            // Equal powers are settled by the lower index, so two equal tones do not rule each
            // other out.
            strongest = strongest && (pa > pb || (pa == pb && a < b));
        }
        if (strongest)
            aggressors.push_back(a);
    }
    for (size_t v = 0; v < count; ++v) {
        const Channel &victim = channels[v];
        if (!victim.spectrum || victim.spectrum->power.empty())
            continue;
        const powerSpectrum &s = *victim.spectrum;
        // Lists the bins where signal is expected, for the noise estimate: DC, every aggressor's
        // tone, and the victim's own tone with its harmonics.
        std::vector<double> components{0.0};
        for (size_t a : aggressors)
            components.push_back(channels[a].tone->frequencyBin);
        if (hasTone(victim))
            for (int h = 1; h <= toneFigures::maxHarmonic; ++h)
                components.push_back(h * victim.tone->frequencyBin);
        const double noise = spectrumLobe::medianNoisePerBin(s, components);
        for (size_t a : aggressors) {
            const Channel &agg = channels[a];
            // A bin number stands for the same fraction of the sampling rate only in spectra of
            // equal length.
            if (a == v || agg.spectrum->length != s.length)
                continue;
            int bins = 0;
            const double sum = spectrumLobe::lobeSum(s, agg.tone->frequencyBin, bins);
            // With noise 1 per bin over 7 bins, a lobe sum of 30 leaves 23, above 14, and counts
            // as a leak. A sum of 18 leaves 11, so only the noise of 7 is reported, as an upper
            // bound.
            const double p = sum - noise * bins;
            Leak &l = out[a][v];
            l.measured = true;
            // Not clear of the noise the lobe holds (twice it, so that the noise alone seldom
            // passes): that noise is all that can be said.
            l.upperBound = !(p > 2.0 * noise * bins);
            const double level = l.upperBound ? noise * bins : p;
            // The factor is 10 because these are powers. A level of 0 has no logarithm and is
            // given as minus infinity.
            l.dbc = level > 0.0 ? 10.0 * std::log10(level / agg.tone->fundamentalPower)
                                : -std::numeric_limits<double>::infinity();
        }
    }
    return out;
}
