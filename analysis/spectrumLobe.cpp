#include "spectrumLobe.h"

#include <algorithm>
#include <cmath>

double spectrumLobe::fold(double c, double n)
{
    c = std::fmod(c, n);
    if (c < 0.0)
        c += n;
    return c > n / 2.0 ? n - c : c;
}

double spectrumLobe::distance(double k, double c, double n)
{
    return std::min({std::fabs(k - c), std::fabs(k + c), std::fabs(n - k - c)});
}

double spectrumLobe::centroid(const powerSpectrum &s, double c)
{
    const int m = static_cast<int>(s.power.size()) - 1;
    const int lobe = s.lobeHalfWidth;
    for (int pass = 0; pass < 4; ++pass) {
        double sum = 0.0, moment = 0.0;
        const int lo = std::max(0, static_cast<int>(std::floor(c)) - lobe);
        const int hi = std::min(m, static_cast<int>(std::ceil(c)) + lobe);
        for (int k = lo; k <= hi; ++k) {
            if (std::fabs(k - c) < lobe) {
                sum += s.power[static_cast<size_t>(k)];
                moment += k * s.power[static_cast<size_t>(k)];
            }
        }
        if (!(sum > 0.0))
            break;
        const double next = moment / sum;
        const bool settled = std::fabs(next - c) < 1e-9;
        c = next;
        if (settled)
            break;
    }
    return c;
}

double spectrumLobe::lobeSum(const powerSpectrum &s, double c, int &bins)
{
    const int m = static_cast<int>(s.power.size()) - 1;
    const int lobe = s.lobeHalfWidth;
    const double n = static_cast<double>(s.length);
    c = fold(c, n);
    double sum = 0.0;
    bins = 0;
    const int lo = std::max(0, static_cast<int>(std::floor(c)) - lobe);
    const int hi = std::min(m, static_cast<int>(std::ceil(c)) + lobe);
    for (int k = lo; k <= hi; ++k) {
        if (distance(k, c, n) < lobe) {
            sum += s.power[static_cast<size_t>(k)];
            ++bins;
        }
    }
    return sum;
}

double spectrumLobe::noisePerBin(const powerSpectrum &s, const std::vector<double> &components)
{
    const int m = static_cast<int>(s.power.size()) - 1;
    const int lobe = s.lobeHalfWidth;
    const double n = static_cast<double>(s.length);
    if (m < lobe)
        return 0.0;
    std::vector<char> taken(s.power.size(), 0);
    for (double c0 : components) {
        const double c = fold(c0, n);
        const int lo = std::max(0, static_cast<int>(std::floor(c)) - lobe);
        const int hi = std::min(m, static_cast<int>(std::ceil(c)) + lobe);
        for (int k = lo; k <= hi; ++k)
            if (distance(k, c, n) < lobe)
                taken[static_cast<size_t>(k)] = 1;
    }
    double sum = 0.0;
    int count = 0;
    for (int k = lobe; k <= m; ++k) {
        if (!taken[static_cast<size_t>(k)]) {
            sum += s.power[static_cast<size_t>(k)];
            ++count;
        }
    }
    return count ? sum / count : 0.0;
}

double spectrumLobe::power(const powerSpectrum &s, double c, double noise)
{
    int bins = 0;
    const double sum = lobeSum(s, c, bins);
    return std::max(0.0, sum - noise * bins);
}
