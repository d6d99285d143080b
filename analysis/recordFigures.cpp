/*
 * Runs the per-channel measurements over the inputs in order, picks the reference on the way, then
 * compares the channels with one another. A channel whose histogram or time figures fail keeps the
 * message and does not stop the others. Cancellation is checked before each channel and before the
 * comparison, so a cancelled result holds the channels finished so far and no relations or
 * crosstalk.
 */
#include "recordFigures.h"

recordFigures recordFigures::run(const std::vector<Input> &inputs, const Options &options,
                                 const std::atomic<bool> *cancel)
{
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    recordFigures r;
    // One past the last index stands for no reference found yet.
    size_t reference = inputs.size();
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (cancelled()) {
            r.cancelled = true;
            return r;
        }
        const Input &in = inputs[i];
        Channel c;
        c.channel = in.channel;
        const double *x = in.samples.data();
        const size_t n = in.samples.size();
        c.histogramError = noiseHistogram::compute(x, n, in.fullScale, options.histogramWidth, c.histogram);
        c.timeError = timeFigures::compute(x, n, in.rate, c.time);
        const recordAnalysis &a = in.analysis;
        if (a.hasSpectrum)
            c.twoTone = twoToneFigures::compute(a.spectrum, options.toneA, options.toneB);
        else
            c.twoTone.error = "No spectrum.";
        r.channels.push_back(std::move(c));
        const bool tone = a.hasSpectrum && a.tone.hasTone;
        // The first match wins. With reference -1 and channels 0, 2, 3, where 0 has no tone, index
        // 1 is taken and channel 2 reported. A requested channel without a tone leaves no
        // reference; no other takes its place.
        if (reference == inputs.size() && tone && (options.reference < 0 || options.reference == in.channel))
            reference = i;
    }
    if (cancelled()) {
        r.cancelled = true;
        return r;
    }
    r.reference = reference < inputs.size() ? inputs[reference].channel : -1;
    const std::vector<channelComparison::Channel> channels = compared(inputs);
    r.relations = channelComparison::relations(channels, reference);
    r.crosstalk = channelComparison::crosstalk(channels);
    return r;
}

// The entries point into inputs, which must outlive them unchanged. A channel without a spectrum
// keeps its empty place, so indices still match the inputs.
std::vector<channelComparison::Channel> recordFigures::compared(const std::vector<Input> &inputs)
{
    std::vector<channelComparison::Channel> out(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input &in = inputs[i];
        if (!in.analysis.hasSpectrum)
            continue;
        out[i].x = in.samples.data();
        out[i].n = in.samples.size();
        out[i].spectrum = &in.analysis.spectrum;
        out[i].tone = &in.analysis.tone;
    }
    return out;
}
