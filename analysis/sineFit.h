// Least-squares fit of a sine with offset to evenly spaced samples x[0 .. n-1]:
//     x[i] ~ C + A cos(2 pi f i / n + phi),   f in cycles per record.
// The three-parameter fit solves for A, phi and C at a given f; the four-parameter fit (IEEE 1241)
// also refines f, by Gauss-Newton steps from a start close enough to the least residual (within
// about a quarter of a cycle per record; coarseSearch() finds one). Both hold from about one cycle
// in the record up to fs/2.
#pragma once

#include <cstddef>

class sineFit
{
public:
    bool valid = false;         // the equations could be solved (and, four-parameter, it converged)
    double cycles = 0.0;        // f, cycles per record of n samples
    double amplitude = 0.0;     // A, peak
    double phase = 0.0;         // phi, radians in (-pi, pi], at sample 0
    double offset = 0.0;        // C
    double residualPower = 0.0; // mean square of x less the fitted sine
    int iterations = 0;

    static sineFit threeParameter(const double *x, size_t n, double cycles);
    static sineFit fourParameter(const double *x, size_t n, double startCycles);
    // The frequency in lo .. hi cycles per record (0 < lo < hi) whose three-parameter fit leaves
    // the least residual, on a grid of a twentieth of a cycle; long records are first reduced to
    // block means, which keep tones of a few cycles.
    static double coarseSearch(const double *x, size_t n, double lo, double hi);
};
