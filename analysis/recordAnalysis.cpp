#include "recordAnalysis.h"

recordAnalysis recordAnalysis::run(const double *x, size_t n, double fs, double fullScale, spectralWindow::Kind kind,
                                   const std::atomic<bool> *cancel)
{
    recordAnalysis r;
    r.error = blockStatistics::compute(x, n, fullScale, r.statistics);
    if (!r.error.empty() || n < 2)
        return r;
    r.error = powerSpectrum::compute(x, n, fs, fullScale, kind, r.spectrum, cancel);
    if (!r.error.empty())
        return r;
    r.hasSpectrum = true;
    r.tone = toneFigures::compute(r.spectrum);
    return r;
}
