// Time-domain figures of a block of samples x[0 .. n-1] (volts) taken at the rate fs, as an
// oscilloscope gives them. Sample i is at time i / fs.
//
// - mean, rms, AC rms, min, max, peak-to-peak: as blockStatistics.
// - top and base: the modes of a histogram of the samples (256 bins over min .. max) in its upper
//   and lower half, each refined by the mean of the samples within 2.5 bins of it (moved there
//   until it settles). The block is pulse-like when top - base is at least half its peak-to-peak
//   and fewer than a quarter of its samples lie between the 10 % and 90 % levels of top - base;
//   otherwise top and base are max and min. Amplitude = top - base and
//   overshoot = (max - top) / amplitude are given for pulse-like blocks only.
// - Crossings of a level L with hysteresis: a rising crossing is counted when the signal, having
//   been below L - H, reaches L + H; its time is interpolated linearly between the two samples
//   around its last passage through L. Falling crossings the other way. H = 5 % of top - base.
// - Period: from the crossings of the mean level, (last - first) / (count - 1) over the rising
//   and the falling ones together (every full period counted); frequency = 1 / period.
// - Rise and fall time: for each edge, the time between its passages through the 10 % and 90 %
//   levels (interpolated), the mean over every edge complete in the block.
// - Positive width: from a rising to the next falling crossing of the 50 % level (top + base) / 2;
//   negative width the other way; both means over the block. Duty cycle = positive width / period.
// A figure without meaning (no crossing, no complete edge) is NaN; a block whose spread overflows
// gets its statistics only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class timeFigures
{
public:
    struct Crossing {
        double time;  // s
        bool rising;
    };

    double mean = 0.0, rms = 0.0, acRms = 0.0, min = 0.0, max = 0.0, peakToPeak = 0.0;
    bool pulseLike = false;
    double top = 0.0, base = 0.0;
    double amplitude = 0.0;
    double overshoot = 0.0;     // fraction of the amplitude
    double frequency = 0.0;     // Hz
    double period = 0.0;        // s
    double riseTime = 0.0;      // s, 10-90 %
    double fallTime = 0.0;      // s, 90-10 %
    double positiveWidth = 0.0; // s
    double negativeWidth = 0.0; // s
    double dutyCycle = 0.0;     // fraction

    // Crossings of level with hysteresis half-width (see above), in time order.
    static std::vector<Crossing> crossings(const double *x, size_t n, double fs, double level, double hysteresis);

    // Fills out; refuses (with a message, out unchanged) an empty block, a sample that is not a
    // finite number or a rate that is not positive.
    static std::string compute(const double *x, size_t n, double fs, timeFigures &out);
};
