/*
 * Finds the first scan whose step breaks the record's spacing.
 */
#include "sampleSpacing.h"

#include <algorithm>
#include <cmath>

bool sampleSpacing::keeps(double a, double b, double step)
{
    // For a step of 1 ms near 10 s, both parts are 10 microseconds, allowing 20.
    const double tolerance = 0.01 * std::fabs(step) + 1e-6 * std::max(std::fabs(a), std::fabs(b));
    return std::fabs((b - a) - step) <= tolerance;
}

size_t sampleSpacing::firstUneven(const double *t, size_t n, double step)
{
    if (!t || n < 2)
        return n;
    for (size_t i = 1; i < n; ++i)
        if (!keeps(t[i - 1], t[i], step))
            return i;
    return n;
}
