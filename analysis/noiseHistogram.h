// Histogram of a block of samples x[0 .. n-1] (volts) with the full scale FS (peak volts), and
// the noise figures of its distribution:
//   bins of equal width h from the smallest sample up, the last one closed (it holds the largest);
//   h given, or by the Freedman-Diaconis rule h = 2 IQR / n^(1/3) (IQR between the quartiles);
//   at most maxBins bins: a narrower h is widened to (max - min) / maxBins.
//   rms noise   = sqrt(sum (x - mean)^2 / n)         (the standard deviation s)
//   p-p noise   = max - min
//   effective resolution  = log2(2 FS / rms)          bits
//   noise-free resolution = log2(2 FS / p-p)          bits
//   skewness    = m3 / s^3,  excess kurtosis = m4 / s^4 - 3   (central moments m_k over n)
// Figures without meaning (a block without spread) are NaN.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class noiseHistogram
{
public:
    static const int maxBins = 4096;

    size_t count = 0;
    double lower = 0.0;        // left edge of bin 0, V
    double binWidth = 0.0;     // h, V
    bool widened = false;      // the width asked for gave more than maxBins bins
    std::vector<double> counts;
    double mean = 0.0;
    double rmsNoise = 0.0;
    double peakToPeak = 0.0;
    double effectiveBits = 0.0;
    double noiseFreeBits = 0.0;
    double skewness = 0.0;
    double excessKurtosis = 0.0;

    // Centre of bin i, V.
    double centre(size_t i) const { return lower + (static_cast<double>(i) + 0.5) * binWidth; }
    // Samples a Gaussian of the block's mean and rms noise puts into bin i.
    double gaussianCount(size_t i) const;

    // The Freedman-Diaconis width of the block (0 when its quartiles coincide).
    static double freedmanDiaconisWidth(const double *x, size_t n);

    // Fills out; width <= 0 asks for the automatic one. Refuses (with a message, out unchanged)
    // an empty block, a sample that is not a finite number, samples whose spread overflows, or
    // a full scale that is not positive.
    static std::string compute(const double *x, size_t n, double fullScale, double width, noiseHistogram &out);
};
