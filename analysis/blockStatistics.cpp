/*
 * Computes the figures of a block in two passes: the first gives sum and extremes, the second the
 * spread about the mean. Everything is gathered in a local object, so a refusal leaves out
 * untouched.
 */
#include "blockStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

size_t blockStatistics::firstNonFinite(const double *x, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            return i;
    return n;
}

std::string blockStatistics::compute(const double *x, size_t n, double fullScale, blockStatistics &out)
{
    if (!x || n == 0)
        return "The block holds no samples.";
    const size_t bad = firstNonFinite(x, n);
    if (bad < n) {
        char text[160];
        // The message counts samples from 1, hence bad + 1.
        std::snprintf(text, sizeof text, "Sample %zu is not a finite number; the record is not analysed.", bad + 1);
        return text;
    }
    blockStatistics s;
    s.count = n;
    double sum = 0.0, lo = x[0], hi = x[0];
    for (size_t i = 0; i < n; ++i) {
        sum += x[i];
        lo = x[i] < lo ? x[i] : lo;
        hi = x[i] > hi ? x[i] : hi;
    }
    const double dn = static_cast<double>(n);
    double mean = sum / dn;
    // Second pass about the mean; the residual sum corrects the mean's rounding.
    double dev = 0.0, dev2 = 0.0, sq = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double d = x[i] - mean;
        dev += d;
        dev2 += d * d;
        sq += x[i] * x[i];
    }
    mean += dev / dn;
    // Subtracting dev * dev / dn removes the error left by the rounded mean; max keeps rounding
    // from passing a negative value to sqrt.
    const double var = std::max(0.0, (dev2 - dev * dev / dn) / dn);
    s.mean = mean;
    s.rms = std::sqrt(sq / dn);
    s.acRms = std::sqrt(var);
    s.min = lo;
    s.max = hi;
    s.peakToPeak = hi - lo;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With a full scale of 4 and an AC RMS of 0.5 this is log2(8 / 0.5) = 4 bits.
    s.effectiveBits = s.acRms > 0.0 ? std::log2(2.0 * fullScale / s.acRms) : nan;
    s.noiseFreeBits = s.peakToPeak > 0.0 ? std::log2(2.0 * fullScale / s.peakToPeak) : nan;
    out = s;
    return std::string();
}
