/*
 * Checks a block, windows it, transforms it and scales the half spectrum two ways, to mean-square
 * volts per bin and to decibels of full scale. The transform differs between even and odd lengths,
 * but both paths end with bins 0 to n / 2 in the same layout. Cancellation is looked at between
 * the stages, so a transform already running finishes first. The result is moved out only at the
 * end.
 */
#include "powerSpectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include <kissfft/kissfft.hh>

#include "blockStatistics.h"

std::string powerSpectrum::compute(const double *x, size_t n, double fs, double fullScale,
                                   spectralWindow::Kind kind, powerSpectrum &out, const std::atomic<bool> *cancel)
{
    if (!x || n < 2)
        return "A spectrum needs at least two samples.";
    if (!(fs > 0.0) || !std::isfinite(fs))
        return "The sampling rate is not a positive number.";
    if (!(fullScale > 0.0) || !std::isfinite(fullScale))
        return "The full scale is not a positive number.";
    const size_t bad = blockStatistics::firstNonFinite(x, n);
    if (bad < n) {
        char text[160];
        std::snprintf(text, sizeof text, "Sample %zu is not a finite number; the record is not analysed.", bad + 1);
        return text;
    }
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    const std::string stopped = "Cancelled.";

    const spectralWindow win(kind, n);
    const std::vector<double> &w = win.values();
    const size_t half = n / 2;
    std::vector<std::complex<double>> spec;
    if (n % 2 == 0) {
        // Real transform of even length through a complex one of half the length.
        std::vector<double> in(n);
        for (size_t i = 0; i < n; ++i)
            in[i] = x[i] * w[i];
        if (cancelled())
            return stopped;
        kissfft<double> fft(half, false);
        spec.resize(half + 1);
        fft.transform_real(in.data(), spec.data());
        // Bin N/2 comes packed into the imaginary part of bin 0.
        spec[half] = std::complex<double>(spec[0].imag(), 0.0);
        // This must follow the copy above: the imaginary part is the value of bin N/2, and left
        // here std::norm would count it as DC power.
        spec[0] = std::complex<double>(spec[0].real(), 0.0);
    } else {
        std::vector<std::complex<double>> in(n);
        for (size_t i = 0; i < n; ++i)
            in[i] = x[i] * w[i];
        if (cancelled())
            return stopped;
        kissfft<double> fft(n, false);
        spec.resize(n);
        fft.transform(in.data(), spec.data());
        // For real input the upper bins are conjugates of the lower ones; they are dropped here
        // and made up for by the factor 2 below.
        spec.resize(half + 1);
    }
    if (cancelled())
        return stopped;

    powerSpectrum s;
    s.length = n;
    s.sampleRate = fs;
    s.fullScale = fullScale;
    s.window = kind;
    s.lobeHalfWidth = spectralWindow::lobeHalfWidth(kind);
    s.noiseBandwidth = win.noiseBandwidth();
    s.power.resize(half + 1);
    s.dbfs.resize(half + 1);
    const double powerScale = 1.0 / (static_cast<double>(n) * win.sumOfSquares());
    const double ampScale = 1.0 / (win.sum() * fullScale);
    for (size_t k = 0; k <= half; ++k) {
        // DC and, for even n, bin n/2 have no mirror image. With n = 8, bins 0 and 4 count once;
        // with n = 7, bin 3 mirrors bin 4 and is doubled.
        const double c = (k == 0 || (n % 2 == 0 && k == half)) ? 1.0 : 2.0;
        const double m2 = std::norm(spec[k]);
        s.power[k] = c * m2 * powerScale;
        const double a = c * std::sqrt(m2) * ampScale;
        s.dbfs[k] = a > 0.0 ? std::max(floorDbfs, 20.0 * std::log10(a)) : floorDbfs;
    }
    out = std::move(s);
    return std::string();
}
