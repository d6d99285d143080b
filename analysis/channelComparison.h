// Channels of one record compared: phase, delay and gain against a reference channel, and the
// crosstalk from each channel carrying a tone into the others.
//
// - Phasor of a block at bin c (fractional): Z = sum x[i] w[i] exp(-2 pi i c i / N) with the
//   spectrum's window w; a sine A sin(2 pi f t + phi) at f = c fs / N gives |Z| = A S1 / 2 and
//   arg Z = phi - 90 deg. Each channel is taken at the reference's fundamental f, so the window's
//   own phase cancels.
// - Phase difference = phi(channel) - phi(reference), wrapped into (-180, 180] degrees: positive
//   when the channel leads. Delay = -phase / (360 f): positive when the channel lags, the
//   channel reading about gain * reference(t - delay); with the wrap it lies in (-T/2, T/2].
//   Gain ratio = 20 log10(A(channel) / A(reference)) dB.
//   A channel is compared when its own fundamental lies within K bins of f.
// - Crosstalk: each channel whose tone is the strongest at its frequency fa (within 2K bins) is
//   an aggressor of power Pa; in each other channel (a victim) the power at fa is measured as the
//   harmonics are (see spectrumLobe), with the noise per bin from the median of the bins outside
//   DC, the victim's fundamental and harmonics and every aggressor frequency (a victim carrying a
//   signal rich in components, a pulse train, does not raise it), in dBc of Pa. A victim's weaker tone at fa counts
//   as the leak (two channels driven at one frequency read as each other's crosstalk). A lobe
//   whose power less noise does not exceed twice the noise it holds gives that noise as an upper
//   bound.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "powerSpectrum.h"
#include "spectralWindow.h"
#include "toneFigures.h"

class channelComparison
{
public:
    struct Channel {
        const double *x = nullptr;
        size_t n = 0;
        const powerSpectrum *spectrum = nullptr;  // of x, every channel of the same length
        const toneFigures *tone = nullptr;        // of spectrum
    };
    struct Relation {
        bool valid = false;
        double phaseDeg = 0.0;
        double delay = 0.0;   // s
        double gainDb = 0.0;
    };
    struct Leak {
        bool measured = false;
        bool upperBound = false;  // dbc is the noise in the lobe: the leak is below it
        double dbc = 0.0;
    };

    // Z at bin c of x with the window w (values of length n).
    static std::complex<double> phasor(const double *x, const std::vector<double> &w, double c);

    // Each channel against channels[reference] (itself: phase 0, gain 0 dB). All invalid when
    // the reference has no tone.
    static std::vector<Relation> relations(const std::vector<Channel> &channels, size_t reference);
    // leaks[a][v]: from channel a into channel v (not measured on the diagonal or without a tone on a).
    static std::vector<std::vector<Leak>> crosstalk(const std::vector<Channel> &channels);
};
