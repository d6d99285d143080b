// Everything measured on one channel's block of samples: its statistics, its spectrum and the
// single-tone figures of that spectrum (see blockStatistics, powerSpectrum, toneFigures).
//
// A tone the window cannot resolve - its main lobe reaching DC's (f1 < 2K - 1 bins, or more AC
// power inside DC's lobe than in the tone the spectrum found, or, without one, a component there
// 30 dB above the noise per bin) or its own image at fs/2 (fs/2 - f1 < K bins) - is measured by
// the four-parameter sine fit over the block instead (see sineFit): tone.fromFit is set, SNR,
// THD and SFDR are NaN, and notice says why. A fit finding less than half a cycle, or nothing
// 30 dB above the noise it leaves, gives no tone. With a tone the spectrum resolves, phase and
// offset still come from a fit started at the spectrum's frequency.
#pragma once

#include <atomic>
#include <string>

#include "blockStatistics.h"
#include "powerSpectrum.h"
#include "toneFigures.h"

class recordAnalysis
{
public:
    // Empty when the block was measured; else why not (a sample that is not a finite number,
    // too few samples, scans not evenly spaced, cancelled). The statistics are valid when
    // statistics.count > 0, also without a spectrum.
    std::string error;
    // Why figures come from the sine fit or are missing although the block was measured.
    std::string notice;
    blockStatistics statistics;
    bool hasSpectrum = false;
    powerSpectrum spectrum;
    toneFigures tone;

    // times: the n scans' times in seconds, or null for scans known to lie 1 / fs apart; scans
    // not evenly spaced get statistics only. firstScan: the index in the record of x[0], for
    // messages.
    static recordAnalysis run(const double *x, size_t n, double fs, double fullScale, spectralWindow::Kind kind,
                              const std::atomic<bool> *cancel = nullptr, const double *times = nullptr,
                              size_t firstScan = 0);

    // Shows an average of spectra of this shape in place of the block's own: the tone figures
    // are those of the average, unless they came from the fit, which keeps them.
    void useAverage(const powerSpectrum &average);

private:
    void measureTone(const double *x, size_t n);
};
