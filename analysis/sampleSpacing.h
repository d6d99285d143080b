// Whether a record's scans are evenly spaced, as a spectrum needs them: each step between the
// times of two scans may depart from the record's step T by 1 % of T, and by the rounding of
// times printed to seven significant digits (1e-6 of the larger time).
#pragma once

#include <cstddef>

class sampleSpacing
{
public:
    // Index of the first scan (1 .. n-1) whose step from the scan before departs from step, or
    // n when every step keeps to it (and for fewer than two scans).
    static size_t firstUneven(const double *t, size_t n, double step);
    // Whether the step from a to b keeps to step.
    static bool keeps(double a, double b, double step);
};
