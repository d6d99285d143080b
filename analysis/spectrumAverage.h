// Power average of the spectra of the last few records (see powerSpectrum): per bin the mean of
// their power, and the dBFS that power stands for, dbfs = 10 log10(c_k * P * ENBW / FS^2)
// (c_k = 2 except 1 at DC and at N/2 for even N), so that a steady tone keeps its level while
// the noise bins' spread falls as 1 / sqrt(count).
#pragma once

#include <deque>
#include <vector>

#include "powerSpectrum.h"

class spectrumAverage
{
public:
    static constexpr int maxLength = 64;

    // How many spectra are averaged, 1 .. maxLength; the oldest beyond it are dropped.
    void setLength(int n);
    int length() const { return wanted; }
    // Spectra held now, at most length().
    int count() const { return static_cast<int>(powers.size()); }
    void clear();

    // Adds a spectrum as the newest; one of another shape (length, rate, full scale, window)
    // than those held starts the average again.
    void add(const powerSpectrum &s);
    // Puts s in place of the newest (the same record measured again); as add() when empty.
    void replaceNewest(const powerSpectrum &s);
    // The average of the spectra held, shaped as they are; an empty spectrum when none is.
    powerSpectrum average() const;

private:
    bool sameShape(const powerSpectrum &s) const;

    int wanted = 1;
    powerSpectrum shape;  // of the spectra held; its own power and dbfs are not used
    std::deque<std::vector<double>> powers;
};
