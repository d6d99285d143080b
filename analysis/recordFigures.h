// The figures of a record beyond the single-tone ones, for every channel measured: the noise
// histogram, the time-domain figures, two-tone intermodulation, and the channels compared with
// a reference channel and for crosstalk (see noiseHistogram, timeFigures, twoToneFigures,
// channelComparison). Worked out from the samples and each channel's recordAnalysis.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "channelComparison.h"
#include "noiseHistogram.h"
#include "recordAnalysis.h"
#include "timeFigures.h"
#include "twoToneFigures.h"

class recordFigures
{
public:
    struct Input {
        int channel = 0;            // 0-based channel number
        std::vector<double> samples;
        double rate = 0.0;
        double fullScale = 0.0;
        recordAnalysis analysis;    // of samples
    };
    struct Options {
        double histogramWidth = 0.0;  // V; 0: automatic
        int reference = -1;           // channel number; -1: the first channel with a tone
        double toneA = 0.0, toneB = 0.0;  // Hz; 0: found
    };
    struct Channel {
        int channel = 0;
        std::string histogramError;
        noiseHistogram histogram;
        std::string timeError;
        timeFigures time;
        twoToneFigures twoTone;
    };

    std::vector<Channel> channels;   // in the order of the inputs
    int reference = -1;              // channel number the relations are against; -1 none
    std::vector<channelComparison::Relation> relations;   // per input
    std::vector<std::vector<channelComparison::Leak>> crosstalk;  // [aggressor][victim], inputs' order
    bool cancelled = false;

    static recordFigures run(const std::vector<Input> &inputs, const Options &options,
                             const std::atomic<bool> *cancel = nullptr);
    // The inputs as channelComparison takes them (one without a spectrum left empty), e.g. for
    // the relations against another reference.
    static std::vector<channelComparison::Channel> compared(const std::vector<Input> &inputs);
};
