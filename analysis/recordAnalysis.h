// Everything measured on one channel's block of samples: its statistics, its spectrum and the
// single-tone figures of that spectrum (see blockStatistics, powerSpectrum, toneFigures).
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
    // too few samples, cancelled). The statistics alone are valid when hasSpectrum is false
    // and error is empty (a block of one sample).
    std::string error;
    blockStatistics statistics;
    bool hasSpectrum = false;
    powerSpectrum spectrum;
    toneFigures tone;

    static recordAnalysis run(const double *x, size_t n, double fs, double fullScale, spectralWindow::Kind kind,
                              const std::atomic<bool> *cancel = nullptr);
};
