// Single-sided spectrum of a record x[0 .. N-1] sampled at fs, with full scale FS (peak volts):
// the record is multiplied by a window w (see spectralWindow) and transformed by a real FFT of
// its whole length N (any N >= 2), X[k] = sum x[n] w[n] exp(-2 pi i k n / N), for the bins
// k = 0 .. N/2 (rounded down) at frequencies k * fs / N.
//
//   power[k]  = c_k * |X[k]|^2 / (N * S2),  c_k = 2 except 1 at k = 0 and at k = N/2 (N even):
//               mean-square volts per bin. A sine of peak A sums to A^2/2 over its lobe, white
//               noise of variance s^2 to s^2 over all bins (s^2 / (N/2) per bin on average).
//   amplitude[k] = c_k * |X[k]| / S1 (peak volts): corrected for the window's coherent gain,
//               so a tone's peak bin reads its amplitude, within the window's scalloping loss
//               (least with the flat-top window). amplitude^2 / 2 = power * ENBW.
//   dbfs[k]   = 20 log10(amplitude[k] / FS): 0 dBFS is a sine of peak FS; a bin without power
//               reads floorDbfs.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "spectralWindow.h"

class powerSpectrum
{
public:
    static constexpr double floorDbfs = -400.0;

    size_t length = 0;            // N
    double sampleRate = 0.0;      // fs
    double fullScale = 0.0;       // FS
    spectralWindow::Kind window = spectralWindow::defaultKind;
    int lobeHalfWidth = 1;
    double noiseBandwidth = 1.0;  // ENBW, bins
    std::vector<double> power;
    std::vector<double> dbfs;

    double binWidth() const { return length ? sampleRate / static_cast<double>(length) : 0.0; }

    // Fills out; refuses (with a message, out unchanged) fewer than 2 samples, a sample that is
    // not a finite number, or a rate or full scale that is not positive. When cancel is set
    // while it runs it returns early with a message.
    static std::string compute(const double *x, size_t n, double fs, double fullScale, spectralWindow::Kind kind,
                               powerSpectrum &out, const std::atomic<bool> *cancel = nullptr);
};
