// Single-tone figures of a spectrum (see powerSpectrum), in its bins 0 .. M = N/2 with the
// per-bin power P[k] and the window's lobe half-width K (see spectralWindow):
//
// - Lobe of a component at frequency c (in bins): the bins k with |k - c| < K, counting the
//   images at -c and N - c, so lobes near DC and fs/2 fold back. Each bin belongs to one
//   component at most, the first of: DC (c = 0: bins 0 .. K-1), the fundamental, harmonics 2..6.
// - Fundamental: the largest bin above DC's lobe; its frequency f1 is the power-weighted mean
//   bin over its lobe (refined until the lobe settles), so it lies between bin centres.
// - Harmonic h (2..6) at h*f1 folded into 0 .. fs/2.
// - Noise: the bins K .. M that belong to no component; their mean power Pn per bin stands for
//   the excluded bins too: Pnoise = Pn * (M - K + 1). The noise floor is Pn relative to a
//   full-scale sine's power FS^2/2, in dBFS per bin.
// - A component's power is its lobe's sum less Pn per bin of the lobe (a harmonic at least 0).
//   A1 = sqrt(2 * P1) is the tone's peak amplitude.
// - SNR = P1 / Pnoise, THD = sum Ph / P1 (dBc), SINAD = P1 / (Pnoise + sum Ph),
//   SFDR = P1 / (largest other component) (dBc), all in dB. The other components are the
//   harmonics and, for a spur elsewhere, the largest noise bin counted as a tone peaking there
//   (P[k] * ENBW).
//   ENOB = (SINAD - 1.76 dB + 20 log10(FS / A1)) / 6.02 bits (referred to full scale).
// - A tone is present when its largest bin stands more than 30 dB above Pn (and above the
//   rounding of the transform). Without one, hasTone is false and only the noise floor (of all
//   bins K .. M) is given; the tone figures are NaN.
// A ratio whose denominator is 0 is infinite.
#pragma once

#include "powerSpectrum.h"

class toneFigures
{
public:
    static const int maxHarmonic = 6;

    bool hasTone = false;
    double frequencyBin = 0.0;   // f1 in bins
    double frequency = 0.0;      // f1 in Hz
    double amplitude = 0.0;      // A1, peak volts
    double amplitudeDbfs = 0.0;  // 20 log10(A1 / FS)
    double snr = 0.0;            // dB
    double thd = 0.0;            // dBc
    double sinad = 0.0;          // dB
    double sfdr = 0.0;           // dBc
    double enob = 0.0;           // bits
    double noiseFloorDbfs = 0.0; // dBFS per bin
    double fundamentalPower = 0.0;    // P1, V^2
    double noisePower = 0.0;          // Pnoise, V^2
    double harmonicPower[maxHarmonic + 1] = {};  // index h = 2 .. 6, V^2

    static toneFigures compute(const powerSpectrum &spectrum);
};
