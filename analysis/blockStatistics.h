// Statistics of a block of samples x[0 .. n-1] (volts), with the full scale FS (peak volts):
//   mean        = sum x / n
//   RMS         = sqrt(sum x^2 / n)
//   AC RMS      = sqrt(sum (x - mean)^2 / n)      (population standard deviation)
//   min, max, peak-to-peak = max - min
//   effective resolution  = log2(2*FS / AC RMS)        bits
//   noise-free resolution = log2(2*FS / peak-to-peak)  bits
// A resolution whose denominator is 0 (a block without noise) is NaN: not applicable.
#pragma once

#include <cstddef>
#include <string>

class blockStatistics
{
public:
    size_t count = 0;
    double mean = 0.0;
    double rms = 0.0;
    double acRms = 0.0;
    double min = 0.0;
    double max = 0.0;
    double peakToPeak = 0.0;
    double effectiveBits = 0.0;
    double noiseFreeBits = 0.0;

    // Fills out from the block; an empty block or one holding a sample that is not a finite
    // number is refused: the message says why and out is left as it was.
    static std::string compute(const double *x, size_t n, double fullScale, blockStatistics &out);

    // Index of the first sample that is not a finite number, or n when all are.
    static size_t firstNonFinite(const double *x, size_t n);
};
