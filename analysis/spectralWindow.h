// Periodic cosine-sum windows for spectra of records of any length N:
//     w[n] = sum over k of (-1)^k * a_k * cos(2*pi*k*n / N),   n = 0 .. N-1.
// A window of K coefficients has a main lobe K bins wide on each side of a tone: its spectrum
// is zero at every bin K or more bins away from a coherent tone, so a tone's lobe is the set of
// bins strictly less than K bins from its frequency (K = 1 for the rectangular window).
//
// Sums used by the spectrum: S1 = sum w[n], S2 = sum w[n]^2.
//   coherent gain      CG   = S1 / N          (the amplitude a tone keeps through the window)
//   noise bandwidth    ENBW = N * S2 / S1^2   (bins; the width of an ideal filter passing the
//                                              same white-noise power)
#pragma once

#include <cstddef>
#include <vector>

class spectralWindow
{
public:
    enum Kind { Rectangular, Hann, BlackmanHarris4, BlackmanHarris7, FlatTop };
    static const int kindCount = 5;
    // Blackman-Harris 7-term: side lobes near -180 dB, for records of high resolution.
    static const Kind defaultKind = BlackmanHarris7;

    // Coefficients a_0, a_1, ...:
    //   Rectangular      1
    //   Hann             0.5, 0.5
    //   Blackman-Harris 4-term  0.35875, 0.48829, 0.14128, 0.01168
    //   Blackman-Harris 7-term  0.271051400693424, 0.433297939234486, 0.218122999543110,
    //                    0.065925446388031, 0.010811742098371, 0.000776584825226, 0.000013887217352
    //   flat-top         0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368
    static std::vector<double> coefficients(Kind kind);
    // Display name ("Blackman-Harris 7-Term").
    static const char *name(Kind kind);
    // Bins from a tone to the first null of its main lobe: the number of coefficients.
    static int lobeHalfWidth(Kind kind);

    // The window of length n (n 0 gives an empty window).
    spectralWindow(Kind kind, size_t n);

    Kind kind() const { return k; }
    const std::vector<double> &values() const { return w; }
    double sum() const { return s1; }
    double sumOfSquares() const { return s2; }
    double coherentGain() const;
    double noiseBandwidth() const;

private:
    Kind k;
    std::vector<double> w;
    double s1 = 0.0;
    double s2 = 0.0;
};
