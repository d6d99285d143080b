/*
 * Measures a component by summing the bins of its lobe and subtracting the noise expected in them.
 * The noise estimate comes from the bins left over once DC's lobe and the listed components' lobes
 * are marked, as a mean or through the median. A caller can find a tone's fractional bin with the
 * centroid, estimate the noise around it and hand both to the power function.
 */
#include "spectrumLobe.h"

#include <algorithm>
#include <cmath>

double spectrumLobe::fold(double c, double n)
{
    // fmod keeps the sign of c, hence the added n: with n = 1024, c = -100 becomes 924 and then
    // folds to 100.
    c = std::fmod(c, n);
    if (c < 0.0)
        c += n;
    return c > n / 2.0 ? n - c : c;
}

double spectrumLobe::distance(double k, double c, double n)
{
    return std::min({std::fabs(k - c), std::fabs(k + c), std::fabs(n - k - c)});
}

// Does not fold c, unlike lobeSum(), so c should already lie within the spectrum's bins.
double spectrumLobe::centroid(const powerSpectrum &s, double c)
{
    const int m = static_cast<int>(s.power.size()) - 1;
    const int lobe = s.lobeHalfWidth;
    for (int pass = 0; pass < 4; ++pass) {
        double sum = 0.0, moment = 0.0;
        const int lo = std::max(0, static_cast<int>(std::floor(c)) - lobe);
        const int hi = std::min(m, static_cast<int>(std::ceil(c)) + lobe);
        for (int k = lo; k <= hi; ++k) {
            // lo and hi are rounded outwards and this strict test trims them: with lobe 2 and c =
            // 10.3 the range 8 .. 13 leaves bins 9 .. 12.
            if (std::fabs(k - c) < lobe) {
                sum += s.power[static_cast<size_t>(k)];
                moment += k * s.power[static_cast<size_t>(k)];
            }
        }
        // A lobe without power has no mean bin; c stays as it was and the division by zero is
        // avoided.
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

namespace {

// The bins K .. N/2 outside DC's lobe and the lobes of components.
std::vector<double> noiseBins(const powerSpectrum &s, const std::vector<double> &components)
{
    const int m = static_cast<int>(s.power.size()) - 1;
    const int lobe = s.lobeHalfWidth;
    const double n = static_cast<double>(s.length);
    std::vector<double> out;
    if (m < lobe)
        return out;
    // Marking bins instead of subtracting lobes lets components overlap or repeat without a bin
    // being removed twice.
    std::vector<char> taken(s.power.size(), 0);
    for (double c0 : components) {
        const double c = spectrumLobe::fold(c0, n);
        const int lo = std::max(0, static_cast<int>(std::floor(c)) - lobe);
        const int hi = std::min(m, static_cast<int>(std::ceil(c)) + lobe);
        for (int k = lo; k <= hi; ++k)
            if (spectrumLobe::distance(k, c, n) < lobe)
                taken[static_cast<size_t>(k)] = 1;
    }
    out.reserve(s.power.size());
    for (int k = lobe; k <= m; ++k)
        if (!taken[static_cast<size_t>(k)])
            out.push_back(s.power[static_cast<size_t>(k)]);
    return out;
}

} // namespace

double spectrumLobe::noisePerBin(const powerSpectrum &s, const std::vector<double> &components)
{
    const std::vector<double> bins = noiseBins(s, components);
    double sum = 0.0;
    for (double p : bins)
        sum += p;
    return bins.empty() ? 0.0 : sum / static_cast<double>(bins.size());
}

double spectrumLobe::medianNoisePerBin(const powerSpectrum &s, const std::vector<double> &components)
{
    std::vector<double> bins = noiseBins(s, components);
    if (bins.empty())
        return 0.0;
    auto mid = bins.begin() + static_cast<std::ptrdiff_t>(bins.size() / 2);
    // Partial ordering is enough to place the middle value; with an even count it is the upper of
    // the two, index 2 of 4.
    std::nth_element(bins.begin(), mid, bins.end());
    return *mid / std::log(2.0);
}

double spectrumLobe::power(const powerSpectrum &s, double c, double noise)
{
    int bins = 0;
    const double sum = lobeSum(s, c, bins);
    // The estimate can exceed what a weak lobe holds, hence the clamp: a sum of 10 over 3 bins at
    // noise 0.5 gives 8.5, at noise 4 it gives 0.
    return std::max(0.0, sum - noise * bins);
}
