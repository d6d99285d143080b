#include "timeFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "blockStatistics.h"

namespace {

const int kLevelBins = 256;

// Time at which the line through samples i and i+1 passes v.
double passage(const double *x, size_t i, double v, double fs)
{
    const double d = x[i + 1] - x[i];
    const double frac = d != 0.0 ? (v - x[i]) / d : 0.0;
    return (static_cast<double>(i) + std::max(0.0, std::min(1.0, frac))) / fs;
}

// The mode of the histogram within bins [from, to), refined to the mean of the samples within
// two and a half bins of it, moved there and refined again until it settles.
double level(const double *x, size_t n, const std::vector<size_t> &counts, double lo, double w, int from, int to)
{
    int mode = from;
    for (int b = from; b < to; ++b)
        if (counts[static_cast<size_t>(b)] > counts[static_cast<size_t>(mode)])
            mode = b;
    double centre = lo + (mode + 0.5) * w;
    for (int pass = 0; pass < 4; ++pass) {
        const double a = centre - 2.5 * w, z = centre + 2.5 * w;
        double sum = 0.0;
        size_t k = 0;
        for (size_t i = 0; i < n; ++i) {
            if (x[i] >= a && x[i] <= z) {
                sum += x[i];
                ++k;
            }
        }
        if (!k)
            break;
        const double next = sum / static_cast<double>(k);
        const bool settled = std::fabs(next - centre) < 1e-3 * w;
        centre = next;
        if (settled)
            break;
    }
    return centre;
}

// Mean of the edge durations between the lo and hi levels, each edge found around a crossing
// of the 50 % level and bounded by the crossings next to it.
double edgeTime(const double *x, size_t n, double fs, const std::vector<timeFigures::Crossing> &mid, bool rising,
                double lo, double hi)
{
    double sum = 0.0;
    int edges = 0;
    for (size_t c = 0; c < mid.size(); ++c) {
        if (mid[c].rising != rising)
            continue;
        const size_t at = std::min(n - 2, static_cast<size_t>(mid[c].time * fs));
        const size_t before = c > 0 ? static_cast<size_t>(mid[c - 1].time * fs) : 0;
        const size_t after = c + 1 < mid.size() ? std::min(n - 1, static_cast<size_t>(mid[c + 1].time * fs) + 1) : n - 1;
        // Rising: back to the last sample at or below lo, on to the first at or above hi.
        auto below = [&](size_t i) { return rising ? x[i] <= lo : x[i] >= hi; };
        auto beyond = [&](size_t i) { return rising ? x[i] >= hi : x[i] <= lo; };
        size_t i = at;
        while (i > before && !below(i))
            --i;
        size_t j = at + 1;
        while (j < after && !beyond(j))
            ++j;
        if (!below(i) || !beyond(j))
            continue;  // the edge runs out of the block
        const double tStart = passage(x, i, rising ? lo : hi, fs);
        const double tEnd = passage(x, j - 1, rising ? hi : lo, fs);
        sum += tEnd - tStart;
        ++edges;
    }
    return edges ? sum / edges : std::numeric_limits<double>::quiet_NaN();
}

// Top and base from the histogram's two modes; amplitude and overshoot of a pulse-like block.
void pulseLevels(const double *x, size_t n, timeFigures &t)
{
    const double w = t.peakToPeak / kLevelBins;
    std::vector<size_t> counts(kLevelBins, 0);
    for (size_t i = 0; i < n; ++i)
        ++counts[std::min<size_t>(kLevelBins - 1, static_cast<size_t>((x[i] - t.min) / w))];
    const double top = level(x, n, counts, t.min, w, kLevelBins / 2, kLevelBins);
    const double base = level(x, n, counts, t.min, w, 0, kLevelBins / 2);
    size_t between = 0;
    const double l10 = base + 0.1 * (top - base), l90 = base + 0.9 * (top - base);
    for (size_t i = 0; i < n; ++i)
        between += x[i] > l10 && x[i] < l90;
    t.pulseLike = top - base >= 0.5 * t.peakToPeak && between * 4 < n;
    if (t.pulseLike) {
        t.top = top;
        t.base = base;
        t.amplitude = top - base;
        t.overshoot = (t.max - top) / t.amplitude;
    }
}

// (last - first) / (count - 1) over the rising and the falling crossings together; NaN without
// a full period.
double meanPeriod(const std::vector<timeFigures::Crossing> &atMean)
{
    double spans = 0.0;
    int periods = 0;
    for (bool rising : {true, false}) {
        double first = 0.0, last = 0.0;
        int k = 0;
        for (const timeFigures::Crossing &c : atMean) {
            if (c.rising != rising)
                continue;
            if (k++ == 0)
                first = c.time;
            last = c.time;
        }
        if (k >= 2) {
            spans += last - first;
            periods += k - 1;
        }
    }
    return periods > 0 && spans > 0.0 ? spans / periods : std::numeric_limits<double>::quiet_NaN();
}

// Positive and negative widths and the duty cycle from the 50 % crossings.
void widths(const std::vector<timeFigures::Crossing> &mid, timeFigures &t)
{
    double pos = 0.0, neg = 0.0;
    int np = 0, nn = 0;
    for (size_t c = 1; c < mid.size(); ++c) {
        const double d = mid[c].time - mid[c - 1].time;
        if (mid[c - 1].rising) {
            pos += d;
            ++np;
        } else {
            neg += d;
            ++nn;
        }
    }
    if (np)
        t.positiveWidth = pos / np;
    if (nn)
        t.negativeWidth = neg / nn;
    if (np && std::isfinite(t.period))
        t.dutyCycle = t.positiveWidth / t.period;
}

} // namespace

std::vector<timeFigures::Crossing> timeFigures::crossings(const double *x, size_t n, double fs, double level,
                                                          double hysteresis)
{
    std::vector<Crossing> out;
    int armed = 0;          // -1 was below level - H, +1 was above level + H
    size_t lastPass = 0;    // last i with x[i] and x[i+1] on either side of the level
    bool passed = false;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (x[i] < level - hysteresis)
            armed = armed == 1 ? 1 : -1;
        if (x[i] > level + hysteresis)
            armed = armed == -1 ? -1 : 1;
        if ((x[i] - level) * (x[i + 1] - level) <= 0.0 && x[i] != x[i + 1]) {
            lastPass = i;
            passed = true;
        }
        const double next = x[i + 1];
        if (armed == -1 && next > level + hysteresis && passed) {
            out.push_back({passage(x, lastPass, level, fs), true});
            armed = 1;
        } else if (armed == 1 && next < level - hysteresis && passed) {
            out.push_back({passage(x, lastPass, level, fs), false});
            armed = -1;
        }
        if (armed == 0) {
            if (next < level - hysteresis)
                armed = -1;
            else if (next > level + hysteresis)
                armed = 1;
        }
    }
    return out;
}

std::string timeFigures::compute(const double *x, size_t n, double fs, timeFigures &out)
{
    if (!(fs > 0.0) || !std::isfinite(fs))
        return "The sampling rate is not a positive number.";
    blockStatistics s;
    const std::string error = blockStatistics::compute(x, n, 1.0, s);
    if (!error.empty())
        return error;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    timeFigures t;
    t.mean = s.mean;
    t.rms = s.rms;
    t.acRms = s.acRms;
    t.min = s.min;
    t.max = s.max;
    t.peakToPeak = s.peakToPeak;
    t.amplitude = t.overshoot = t.frequency = t.period = nan;
    t.riseTime = t.fallTime = t.positiveWidth = t.negativeWidth = t.dutyCycle = nan;
    t.top = s.max;
    t.base = s.min;
    if (!(s.peakToPeak > 0.0) || !std::isfinite(s.peakToPeak) || !std::isfinite(s.acRms) || n < 3) {
        out = t;
        return std::string();
    }

    pulseLevels(x, n, t);
    const double span = t.top - t.base;
    const double hysteresis = 0.05 * span;
    t.period = meanPeriod(crossings(x, n, fs, s.mean, hysteresis));
    t.frequency = 1.0 / t.period;
    // Edges and widths around the 50 % level.
    const std::vector<Crossing> mid = crossings(x, n, fs, t.base + 0.5 * span, hysteresis);
    t.riseTime = edgeTime(x, n, fs, mid, true, t.base + 0.1 * span, t.base + 0.9 * span);
    t.fallTime = edgeTime(x, n, fs, mid, false, t.base + 0.1 * span, t.base + 0.9 * span);
    widths(mid, t);
    out = t;
    return std::string();
}
