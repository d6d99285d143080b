// Power of components of a spectrum (see powerSpectrum) at given, not necessarily whole, bins,
// measured as the harmonics are: the sum over the component's lobe (the bins less than K bins
// away, K the window's lobe half-width, images at -c and N - c counted) less the noise the lobe
// holds, at the mean noise per bin of the bins that belong to no component and lie above DC's
// lobe (bins K .. N/2).
#pragma once

#include <vector>

#include "powerSpectrum.h"

class spectrumLobe
{
public:
    // c (in bins) folded into 0 .. N/2.
    static double fold(double c, double n);
    // Distance of bin k to a component at c, counting its images.
    static double distance(double k, double c, double n);
    // Power-weighted mean bin of the lobe around c, re-centred until it settles.
    static double centroid(const powerSpectrum &s, double c);
    // Sum of the power over the lobe of a component at c (folded), and the number of its bins.
    static double lobeSum(const powerSpectrum &s, double c, int &bins);
    // Mean power per bin of the bins K .. N/2 outside DC's lobe and the lobes of components
    // (bins); 0 when no bin is left.
    static double noisePerBin(const powerSpectrum &s, const std::vector<double> &components);
    // The same from the median of those bins, median / ln 2 (the power of a bin of Gaussian noise
    // is exponentially distributed): unmoved by strong components not listed.
    static double medianNoisePerBin(const powerSpectrum &s, const std::vector<double> &components);
    // The lobe's power at c less noise per bin over its bins, at least 0.
    static double power(const powerSpectrum &s, double c, double noise);
};
