/*
 * Measures a block in stages, each needing the one before: statistics, a check of the scan times,
 * the spectrum, then the tone. A failing stage leaves its message in error and keeps what was
 * already measured. The tone step reads the stored statistics and spectrum, and decides whether
 * the spectrum's figures stand with a phase from a sine fit, are replaced by that fit, or are
 * withdrawn. An averaged spectrum can be put in afterwards, and the tone figures are then brought
 * into line with it.
 */
#include "recordAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sampleSpacing.h"
#include "sineFit.h"

namespace {

// Seconds with an SI prefix and six digits, for messages.
std::string secondsText(double s)
{
    // The unit is chosen by magnitude, so a step backwards in time keeps its sign: -2.5e-5 reads
    // as -25 microseconds.
    const double a = std::fabs(s);
    const char *unit = "s";
    double v = s;
    if (a > 0.0 && a < 1e-6) {
        unit = "ns";
        v = s * 1e9;
    } else if (a > 0.0 && a < 1e-3) {
        unit = "\u00b5s";
        v = s * 1e6;
    } else if (a > 0.0 && a < 1.0) {
        unit = "ms";
        v = s * 1e3;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.6g %s", v, unit);
    return text;
}

std::string unevenMessage(const double *t, size_t i, double step, size_t firstScan)
{
    char text[320];
    // Scans are counted from 1 in the message: with firstScan = 1000 and i = 5 it names scan 1006
    // after scan 1005.
    std::snprintf(text, sizeof text,
                  "Scans not evenly spaced: scan %zu comes %s after scan %zu, the record's step is %s; "
                  "no spectrum or tone figures.",
                  firstScan + i + 1, secondsText(t[i] - t[i - 1]).c_str(), firstScan + i,
                  secondsText(step).c_str());
    return text;
}

const char *const kFitFigures =
    "frequency, amplitude, phase, offset, SINAD and ENOB from a sine fit over the span; SNR, THD and SFDR n/a.";

} // namespace

recordAnalysis recordAnalysis::run(const double *x, size_t n, double fs, double fullScale, spectralWindow::Kind kind,
                                   const std::atomic<bool> *cancel, const double *times, size_t firstScan)
{
    recordAnalysis r;
    r.error = blockStatistics::compute(x, n, fullScale, r.statistics);
    if (!r.error.empty() || n < 2)
        return r;
    // Without a positive rate there is no step to compare with; powerSpectrum::compute then
    // refuses the rate itself.
    if (times && fs > 0.0) {
        const size_t bad = sampleSpacing::firstUneven(times, n, 1.0 / fs);
        if (bad < n) {
            r.error = unevenMessage(times, bad, 1.0 / fs, firstScan);
            return r;
        }
    }
    r.error = powerSpectrum::compute(x, n, fs, fullScale, kind, r.spectrum, cancel);
    if (!r.error.empty())
        return r;
    r.hasSpectrum = true;
    r.measureTone(x, n);
    return r;
}

void recordAnalysis::measureTone(const double *x, size_t n)
{
    tone = toneFigures::compute(spectrum);
    const int lobe = spectrum.lobeHalfWidth;
    const double half = static_cast<double>(n) / 2.0;
    // AC power the bins above DC's lobe do not hold: a tone inside that lobe.
    double outside = 0.0;
    for (size_t k = static_cast<size_t>(lobe); k < spectrum.power.size(); ++k)
        outside += spectrum.power[k];
    // What is left of the AC power once the bins from the lobe's edge up and the noise expected in
    // the lobe's own bins are taken off. acRms excludes the mean, so a plain offset does not look
    // like a tone.
    const double low = statistics.acRms * statistics.acRms - outside - tone.noisePerBin * lobe;
    const double rounding = 1e-20 * statistics.rms * statistics.rms;
    // With a lobe half width of 4 a tone below bin 7 counts as near DC. The factor 1000 is 30 dB,
    // and rounding, 200 dB below the total power, keeps arithmetic residue from passing as a tone.
    const bool nearDc = tone.hasTone ? (tone.frequencyBin < 2.0 * lobe - 1.0 || low > tone.fundamentalPower)
                                     : low > 1000.0 * tone.noisePerBin && low > rounding;
    const bool nearNyquist = tone.hasTone && !nearDc && half - tone.frequencyBin < lobe;
    if (!nearDc && !nearNyquist) {
        if (tone.hasTone) {
            const sineFit fit = sineFit::fourParameter(x, n, tone.frequencyBin);
            // A fit that has wandered half a bin or more from the spectrum's peak describes
            // something else, so an empty fit is handed over instead.
            tone.takePhase(std::fabs(fit.cycles - tone.frequencyBin) < 0.5 ? fit : sineFit());
        }
        return;
    }

    double start = 0.0;
    if (nearDc) {
        start = sineFit::coarseSearch(x, n, 0.3, 2.0 * lobe + 1.0);
    } else {
        // Near fs/2 the tone times (-1)^i lies near DC.
        std::vector<double> flipped(x, x + n);
        for (size_t i = 1; i < n; i += 2)
            flipped[i] = -flipped[i];
        // Negating the odd samples moves a tone from f to n / 2 - f cycles: with n = 1000, 498
        // becomes 2. The search result is mirrored back because the fit below runs on the samples
        // as they came.
        start = half - sineFit::coarseSearch(flipped.data(), n, 0.3, half - tone.frequencyBin + lobe + 1.0);
    }
    // The fit accepts only steps that do not raise the residual, so it needs a start already close
    // to the tone; the coarse search provides it.
    const sineFit fit = sineFit::fourParameter(x, n, start);
    const bool resolved = fit.cycles >= 2.0 * lobe - 1.0 && half - fit.cycles >= lobe;
    if (tone.hasTone && resolved && std::fabs(fit.cycles - tone.frequencyBin) < 0.5) {
        // What lay near DC was weaker than the tone the spectrum found.
        tone.takePhase(fit);
        return;
    }
    // A tone stands 30 dB above the noise per bin the fit leaves.
    const double p1 = fit.amplitude * fit.amplitude / 2.0;
    // The residual spreads over n / 2 bins, hence 2 / n. With n = 1000 and 1e-6 V^2 left, the
    // noise per bin is 2e-9 V^2 and the tone must exceed 2e-6 V^2, an amplitude of 2 mV.
    const bool found = fit.valid && fit.cycles >= 0.5 && fit.cycles <= half - 0.5 &&
                       p1 > 1000.0 * 2.0 * fit.residualPower / static_cast<double>(n) && p1 > rounding;
    char text[400];
    if (!found) {
        // Read before clearTone, as the notice depends on whether the spectrum had shown a tone.
        const bool hadTone = tone.hasTone;
        tone.clearTone();
        if (hadTone || (low > 1000.0 * tone.noisePerBin && low > rounding)) {
            std::snprintf(text, sizeof text,
                          "no tone figures: the tone lies within the window's main lobe of %s and the sine fit "
                          "found no tone of at least half a cycle in the span.",
                          nearDc ? "DC" : "fs/2");
            notice = text;
        }
        return;
    }
    tone = toneFigures::fromSineFit(fit, spectrum);
    if (nearDc)
        std::snprintf(text, sizeof text,
                      "the tone lies within the window's main lobe of DC (cycles in the span: %.3g; "
                      "%d needed): %s",
                      fit.cycles, 2 * lobe - 1, kFitFigures);
    else
        std::snprintf(text, sizeof text,
                      "the tone lies within the window's main lobe of fs/2 (bins from fs/2: %.3g; %d needed): %s",
                      half - fit.cycles, lobe, kFitFigures);
    notice = text;
}

void recordAnalysis::useAverage(const powerSpectrum &average)
{
    spectrum = average;
    if (!tone.fromFit) {
        // The spectrum holds power without phase, so these two are carried over from the block's
        // own fit.
        const double phase = tone.phase, offset = tone.offset;
        tone = toneFigures::compute(spectrum);
        tone.phase = phase;
        tone.offset = offset;
        return;
    }
    // A fitted tone was not resolved by the window, so only the noise figures, taken around its
    // frequency, follow the average.
    const toneFigures noise = toneFigures::around(spectrum, tone.frequencyBin);
    tone.noisePerBin = noise.noisePerBin;
    tone.noisePower = noise.noisePower;
    tone.noiseFloorDbfs = noise.noiseFloorDbfs;
}
