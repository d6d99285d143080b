/*
 * Keeps a queue of power arrays, oldest in front, beside one copy of the settings they share.
 * Adding a spectrum with other settings empties the queue first, so arrays that are summed have
 * equal bin counts. The mean is taken on linear power, and the decibel values are worked out
 * afresh from it.
 */
#include "spectrumAverage.h"

#include <algorithm>
#include <cmath>

void spectrumAverage::setLength(int n)
{
    wanted = std::max(1, std::min(maxLength, n));
    while (static_cast<int>(powers.size()) > wanted)
        powers.pop_front();
}

void spectrumAverage::clear()
{
    powers.clear();
}

bool spectrumAverage::sameShape(const powerSpectrum &s) const
{
    return s.length == shape.length && s.sampleRate == shape.sampleRate && s.fullScale == shape.fullScale &&
           s.window == shape.window && s.power.size() == powers.front().size();
}

void spectrumAverage::add(const powerSpectrum &s)
{
    // sameShape() reads powers.front(), so the empty test has to come first.
    if (!powers.empty() && !sameShape(s))
        powers.clear();
    if (powers.empty()) {
        shape = s;
        shape.power.clear();
        shape.dbfs.clear();
    }
    powers.push_back(s.power);
    while (static_cast<int>(powers.size()) > wanted)
        powers.pop_front();
}

void spectrumAverage::replaceNewest(const powerSpectrum &s)
{
    // If the popped spectrum was the only one, add() finds the queue empty and takes the shape
    // from s.
    if (!powers.empty())
        powers.pop_back();
    add(s);
}

powerSpectrum spectrumAverage::average() const
{
    powerSpectrum out = shape;
    if (powers.empty())
        return out;
    const size_t bins = powers.front().size();
    out.power.assign(bins, 0.0);
    for (const std::vector<double> &p : powers)
        for (size_t k = 0; k < bins; ++k)
            out.power[k] += p[k];
    const double inv = 1.0 / static_cast<double>(powers.size());
    out.dbfs.resize(bins);
    const double fs2 = out.fullScale * out.fullScale;
    for (size_t k = 0; k < bins; ++k) {
        out.power[k] *= inv;
        const double c = (k == 0 || (out.length % 2 == 0 && k == out.length / 2)) ? 1.0 : 2.0;
        const double a2 = c * out.power[k] * out.noiseBandwidth / fs2;
        // Zero power has no finite logarithm, so it gets the floor directly.
        out.dbfs[k] = a2 > 0.0 ? std::max(powerSpectrum::floorDbfs, 10.0 * std::log10(a2)) : powerSpectrum::floorDbfs;
    }
    return out;
}
