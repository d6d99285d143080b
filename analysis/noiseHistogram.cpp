/*
 * Turns a block into bin counts and the moments of its distribution, and predicts what a Gaussian
 * would put into a bin. The mean, extremes and rms come from blockStatistics first; then the bin
 * width is settled and the samples are counted. The result is built in a local object and moved
 * out at the end, so a refusal leaves the caller's object as it was. The Gaussian prediction reads
 * those stored figures, so it needs a successful compute before it.
 */
#include "noiseHistogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "blockStatistics.h"

double noiseHistogram::freedmanDiaconisWidth(const double *x, size_t n)
{
    if (!x || n < 4)
        return 0.0;
    std::vector<double> v(x, x + n);
    // Quartiles by linear interpolation between order statistics.
    auto quantile = [&v, n](double q, size_t from) {
        const double pos = q * static_cast<double>(n - 1);
        const size_t i = static_cast<size_t>(pos);
        // After this v[i] is the i-th smallest and nothing behind it is smaller, so the minimum of
        // that tail is the next order statistic and no full sort is needed.
        std::nth_element(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(i),
                         v.end());
        const double lo = v[i];
        const double frac = pos - static_cast<double>(i);
        if (frac == 0.0 || i + 1 >= n)
            return lo;
        const double hi = *std::min_element(v.begin() + static_cast<std::ptrdiff_t>(i + 1), v.end());
        return lo + frac * (hi - lo);
    };
    const double q1 = quantile(0.25, 0);
    const size_t i1 = static_cast<size_t>(0.25 * static_cast<double>(n - 1));
    // The first call left the values up to i1 in front, so this search starts behind them. For 1,
    // 2, 3, 4 the quartiles are 1.75 and 3.25, and the width is 3 / 4^(1/3), about 1.89.
    const double q3 = quantile(0.75, i1 + 1);
    return 2.0 * (q3 - q1) / std::cbrt(static_cast<double>(n));
}

double noiseHistogram::gaussianCount(size_t i) const
{
    if (!(rmsNoise > 0.0))
        return 0.0;
    const double a = lower + static_cast<double>(i) * binWidth, b = a + binWidth;
    const double r = 1.0 / (rmsNoise * std::sqrt(2.0));
    // A bin from the mean to one rms above it gets 0.5 * erf(1 / sqrt 2) = 0.341 of the count, 341
    // of 1000 samples.
    return static_cast<double>(count) * 0.5 * (std::erf((b - mean) * r) - std::erf((a - mean) * r));
}

std::string noiseHistogram::compute(const double *x, size_t n, double fullScale, double width, noiseHistogram &out)
{
    if (!(fullScale > 0.0) || !std::isfinite(fullScale))
        return "The full scale is not a positive number.";
    blockStatistics s;
    const std::string error = blockStatistics::compute(x, n, fullScale, s);
    if (!error.empty())
        return error;
    if (!std::isfinite(s.peakToPeak) || !std::isfinite(s.acRms))
        return "The samples span more than can be binned.";
    noiseHistogram h;
    h.count = n;
    h.mean = s.mean;
    h.rmsNoise = s.acRms;
    h.peakToPeak = s.peakToPeak;
    h.effectiveBits = s.effectiveBits;
    h.noiseFreeBits = s.noiseFreeBits;
    double m3 = 0.0, m4 = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double d = x[i] - s.mean, d2 = d * d;
        m3 += d2 * d;
        m4 += d2 * d2;
    }
    const double dn = static_cast<double>(n), var = s.acRms * s.acRms;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    h.skewness = var > 0.0 ? m3 / dn / (var * s.acRms) : nan;
    h.excessKurtosis = var > 0.0 ? m4 / dn / (var * var) - 3.0 : nan;

    const double range = s.peakToPeak;
    double w = width > 0.0 && std::isfinite(width) ? width : freedmanDiaconisWidth(x, n);
    // Blocks of fewer than four samples also come here. 100 samples with some spread give
    // ceil(6.64 + 1) = 8 bins.
    if (!(w > 0.0))  // no spread between the quartiles: Sturges' count over the range
        w = range > 0.0 ? range / std::ceil(std::log2(dn) + 1.0) : 0.0;
    if (range > 0.0 && range / w > maxBins) {
        h.widened = width > 0.0;
        w = range / maxBins;
    }
    h.lower = s.min;
    if (!(range > 0.0)) {
        // One value: one bin around it.
        h.binWidth = w > 0.0 ? w : std::max(std::fabs(s.min) * 1e-9, 1e-12);
        h.lower = s.min - h.binWidth / 2.0;
        h.counts.assign(1, dn);
        out = std::move(h);
        return std::string();
    }
    h.binWidth = w;
    // The 1e-9 keeps a quotient rounded to just above a whole number from adding a bin.
    const size_t bins = std::max<size_t>(1, static_cast<size_t>(std::ceil(range / w - 1e-9)));
    h.counts.assign(bins, 0.0);
    const double inv = 1.0 / w;
    for (size_t i = 0; i < n; ++i) {
        const double pos = (x[i] - s.min) * inv;
        // With a range of 1 and w = 0.1 the largest sample lands at position 10; the clamp puts it
        // into bin 9, the last.
        const size_t b = std::min(bins - 1, static_cast<size_t>(pos));
        h.counts[b] += 1.0;
    }
    out = std::move(h);
    return std::string();
}
