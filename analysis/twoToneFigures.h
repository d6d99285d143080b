// Two-tone intermodulation of a spectrum (see powerSpectrum, spectrumLobe): tones at fa < fb,
// found as the largest peak above DC's lobe and the largest at least 2K bins from it and from
// every harmonic of it (folded), which must stand within 40 dB of the first (so a sine with harmonics or a spur
// is no two-tone signal); or near given frequencies. Each is refined to its lobe's
// power-weighted mean bin. Products, folded into
// 0 .. fs/2:
//   second order  fb - fa, fa + fb
//   third order   2fa - fb, 2fb - fa, 2fa + fb, 2fb + fa
// Every component (tones, products, harmonics 2fa, 2fb, 3fa, 3fb) is its lobe's power less the
// noise per bin of the bins outside all of them. Levels are in dBc of the stronger tone and in
// dBFS (0 dBFS: a sine of peak FS); a product whose lobe power less noise does not exceed twice
// the noise the lobe holds is given as that noise, an upper bound. IMD2 and IMD3 are the largest
// product of their order (dBc).
// A product whose lobe meets DC's or a tone's is not measured (NaN). Tones are present when both
// peaks stand more than 30 dB above the noise per bin.
#pragma once

#include <string>
#include <vector>

#include "powerSpectrum.h"

class twoToneFigures
{
public:
    struct Product {
        const char *name;   // "2fa - fb"
        int order;          // 2 or 3
        int ma, mb;         // frequency ma * fa + mb * fb (before folding)
        double frequency;   // Hz, folded
        double power;       // V^2
        double dbc;
        double dbfs;
        bool belowNoise;    // no stronger than the noise its lobe holds: dbc, dbfs give that noise
    };
    static const int productCount = 6;

    std::string error;      // why no figures (tones not found, frequency outside the spectrum)
    bool hasTones = false;
    double fa = 0.0, fb = 0.0;         // Hz
    double powerA = 0.0, powerB = 0.0; // V^2
    double levelA = 0.0, levelB = 0.0; // dBFS
    double noisePerBin = 0.0;          // V^2
    Product products[productCount] = {};
    double imd2 = 0.0, imd3 = 0.0;     // dBc
    bool imd2BelowNoise = false, imd3BelowNoise = false;

    // Name of product i (0 .. productCount - 1) in the order of products[].
    static const char *productName(int i);

    // givenA, givenB: the tones' frequencies in Hz, or 0 to find them.
    static twoToneFigures compute(const powerSpectrum &s, double givenA = 0.0, double givenB = 0.0);
};
