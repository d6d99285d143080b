/*
 * Builds a cosine-sum window from a short coefficient table, summing the samples and their squares
 * in the same pass. The gain and bandwidth figures are quotients of those two stored sums, so
 * reading them costs no second loop. The table's length also sets the main lobe's half-width,
 * which ties the lobe to the coefficients used.
 */
#include "spectralWindow.h"

#include <cmath>

std::vector<double> spectralWindow::coefficients(Kind kind)
{
    switch (kind) {
    case Rectangular:
        return {1.0};
    case Hann:
        return {0.5, 0.5};
    case BlackmanHarris4:
        return {0.35875, 0.48829, 0.14128, 0.01168};
    case BlackmanHarris7:
        return {0.271051400693424, 0.433297939234486, 0.218122999543110, 0.065925446388031,
                0.010811742098371, 0.000776584825226, 0.000013887217352};
    case FlatTop:
        return {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
    }
    return {1.0};
}

const char *spectralWindow::name(Kind kind)
{
    switch (kind) {
    case Rectangular:
        return "Rectangular";
    case Hann:
        return "Hann";
    case BlackmanHarris4:
        return "Blackman-Harris 4-Term";
    case BlackmanHarris7:
        return "Blackman-Harris 7-Term";
    case FlatTop:
        return "Flat-Top";
    }
    return "";
}

int spectralWindow::lobeHalfWidth(Kind kind)
{
    return static_cast<int>(coefficients(kind).size());
}

spectralWindow::spectralWindow(Kind kind, size_t n) : k(kind), w(n)
{
    const std::vector<double> a = coefficients(kind);
    // Dividing by n, not n - 1, makes the window periodic; the 1 merely keeps the division defined
    // when n is 0.
    const double step = 2.0 * 3.14159265358979323846 / static_cast<double>(n ? n : 1);
    for (size_t i = 0; i < n; ++i) {
        // cos(j*x) by the Chebyshev recurrence from one cosine per sample.
        const double c1 = std::cos(step * static_cast<double>(i));
        double prev = 1.0, cur = c1, v = a[0];
        double sign = -1.0;
        for (size_t j = 1; j < a.size(); ++j) {
            v += sign * a[j] * cur;
            const double next = 2.0 * c1 * cur - prev;
            prev = cur;
            cur = next;
            sign = -sign;
        }
        w[i] = v;
        s1 += v;
        s2 += v * v;
    }
}

double spectralWindow::coherentGain() const
{
    return w.empty() ? 0.0 : s1 / static_cast<double>(w.size());
}

double spectralWindow::noiseBandwidth() const
{
    // Hann with n = 4 has samples 0, 0.5, 1, 0.5, so s1 = 2, s2 = 1.5 and the result is 4 * 1.5 /
    // 4 = 1.5 bins.
    return s1 != 0.0 ? static_cast<double>(w.size()) * s2 / (s1 * s1) : 0.0;
}
