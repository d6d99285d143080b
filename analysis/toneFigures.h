// Single-tone figures of a spectrum (see powerSpectrum), in its bins 0 .. M = N/2 with the
// per-bin power P[k] and the window's lobe half-width K (see spectralWindow):
//
// - Lobe of a component at frequency c (in bins): the bins k with |k - c| < K, counting the
//   images at -c and N - c, so lobes near DC and fs/2 fold back. Each bin belongs to one
//   component at most, the first of: DC (c = 0: bins 0 .. K-1), the fundamental, harmonics 2..6.
// - Fundamental: the largest bin above DC's lobe; its frequency f1 is the power-weighted mean
//   bin over its lobe (refined until the lobe settles), so it lies between bin centres.
// - Harmonic h (2..6) at h*f1 folded into 0 .. fs/2.
// - Noise: the bins that belong to no component. Their mean power Pn per bin (the bins at DC and
//   at N/2 count half, as they hold half a bin's noise) stands for the bins of the components
//   too: Pnoise = Pn * N/2, the noise of the whole band. The noise floor is Pn relative to a
//   full-scale sine's power FS^2/2, in dBFS per bin; the plotted spectrum (amplitude per bin)
//   stands 10 log10(ENBW) above it.
// - A component's power is its lobe's sum less Pn per bin of the lobe (a harmonic at least 0).
//   A1 = sqrt(2 * P1) is the tone's peak amplitude.
// - Largest spur: the largest noise bin, measured as a component there (its lobe's noise bins
//   less Pn per bin); it stays in the noise.
// - SNR = P1 / Pnoise, THD = sum Ph / P1 (dBc), SINAD = P1 / (Pnoise + sum Ph),
//   SFDR = P1 / (largest of the harmonics and the spur) (dBc), all in dB.
//   ENOB = (SINAD - 1.76 dB + 20 log10(FS / A1)) / 6.02 bits (referred to full scale).
// - A tone is present when its largest bin stands more than 30 dB above Pn (and above the
//   rounding of the transform). Without one, hasTone is false and only the noise floor (of all
//   bins K .. M) is given; the tone figures are NaN.
// - From a sine fit (fromFit): frequency, amplitude, phase, offset, SINAD and ENOB are the fit's
//   (SINAD = P1 / the fit's residual power); SNR, THD, SFDR and the harmonics are NaN; the noise
//   floor is that of the spectrum with the components placed at the fit's frequency.
// A ratio whose denominator is 0 is infinite.
#pragma once

#include "powerSpectrum.h"

class sineFit;

class toneFigures
{
public:
    static const int maxHarmonic = 6;

    bool hasTone = false;
    bool fromFit = false;        // the tone's figures come from a sine fit, not the spectrum
    double frequencyBin = 0.0;   // f1 in bins
    double frequency = 0.0;      // f1 in Hz
    double amplitude = 0.0;      // A1, peak volts
    double amplitudeDbfs = 0.0;  // 20 log10(A1 / FS)
    double phase = 0.0;          // degrees in (-180, 180] of A1 cos(2 pi f1 t + phase), t from the first scan
    double offset = 0.0;         // volts: the fit's constant
    double snr = 0.0;            // dB
    double thd = 0.0;            // dBc
    double sinad = 0.0;          // dB
    double sfdr = 0.0;           // dBc
    double enob = 0.0;           // bits
    double noiseFloorDbfs = 0.0; // dBFS per bin
    double noisePerBin = 0.0;         // Pn, V^2
    double fundamentalPower = 0.0;    // P1, V^2
    double noisePower = 0.0;          // Pnoise, V^2
    double spurFrequencyBin = 0.0;    // the largest spur, bins
    double spurPower = 0.0;           // V^2
    double harmonicPower[maxHarmonic + 1] = {};  // index h = 2 .. 6, V^2

    static toneFigures compute(const powerSpectrum &spectrum);
    // The figures of a fit over the record whose spectrum this is.
    static toneFigures fromSineFit(const sineFit &fit, const powerSpectrum &spectrum);
    // Only the noise of the spectrum, with the components placed at a fundamental already known.
    static toneFigures around(const powerSpectrum &spectrum, double fundamentalBin);
    // Takes phase and offset from a fit at the tone's frequency (NaN from a fit not valid).
    void takePhase(const sineFit &fit);
    // No tone: its figures NaN, the noise floor kept.
    void clearTone();

private:
    static toneFigures measure(const powerSpectrum &spectrum, double knownFundamentalBin);
};
