/*
 * Measures a copied record lazily, in stages that build on each other. use() splits the record
 * into one input per channel and discards older results; the queries then trigger analyse() for
 * the single channels and all() for the figures that need every channel. Relations against a
 * reference are worked out when that reference is first asked for. Pointers handed out refer to
 * the stored results and hold until use() takes another record or window.
 */
#include "remoteFigures.h"

#include <thread>

void remoteFigures::use(const hx6620fp_recordFile::Record &record, quint64 serial_, spectralWindow::Kind window_,
                        const std::vector<double> &fullScale)
{
    // The held flag makes the first call measure even if serial and window happen to equal their
    // initial values.
    if (held && serial_ == serial && window_ == window)
        return;
    held = true;
    serial = serial_;
    window = window_;
    inputs.clear();
    further.reset();
    const size_t scans = static_cast<size_t>(record.scans());
    size_t block = 0;
    for (int c = 0; c < static_cast<int>(fullScale.size()); ++c) {
        if (!(record.chanPattern & (1 << c)))
            continue;
        // The values lie channel after channel, and only channels in chanPattern have a block.
        // With pattern 0b0101 and 1000 scans, channel 0 starts at 0 and channel 2 at 1000, not
        // 2000.
        const size_t first = block++ * scans;
        // A record shorter than its pattern promises ends the list here; the channels left out
        // then answer null.
        if (first + scans > record.values.size())
            break;
        recordFigures::Input in;
        in.channel = c;
        in.samples.assign(record.values.begin() + static_cast<std::ptrdiff_t>(first),
                          record.values.begin() + static_cast<std::ptrdiff_t>(first + scans));
        in.rate = record.sampleRate;
        in.fullScale = fullScale[static_cast<size_t>(c)];
        inputs.push_back(std::move(in));
    }
    analysed = false;
    relations.assign(inputs.size(), {});
}

// Results are stored by position among the inputs, not by channel number. With channels 0 and 2
// held, channel 2 has index 1 and channel 1 gives -1.
int remoteFigures::indexOf(int channel) const
{
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].channel == channel)
            return static_cast<int>(i);
    return -1;
}

void remoteFigures::analyse()
{
    if (analysed)
        return;
    // Each thread writes only the analysis of its own input, and inputs keeps its size until all
    // have been joined, so no lock is needed.
    std::vector<std::thread> workers;
    for (recordFigures::Input &in : inputs)
        workers.emplace_back([&in, kind = window] {
            in.analysis = recordAnalysis::run(in.samples.data(), in.samples.size(), in.rate, in.fullScale, kind);
        });
    for (std::thread &w : workers)
        w.join();
    analysed = true;
}

const recordFigures &remoteFigures::all()
{
    if (!further) {
        // The single-channel analyses must be in the inputs before they are passed on.
        analyse();
        further = std::make_unique<recordFigures>(recordFigures::run(inputs, recordFigures::Options()));
    }
    return *further;
}

const recordAnalysis *remoteFigures::analysis(int channel)
{
    const int i = indexOf(channel);
    if (i < 0)
        return nullptr;
    analyse();
    return &inputs[static_cast<size_t>(i)].analysis;
}

const recordFigures::Channel *remoteFigures::figures(int channel)
{
    const int i = indexOf(channel);
    return i < 0 ? nullptr : &all().channels[static_cast<size_t>(i)];
}

const remoteFigures::Relation *remoteFigures::relation(int channel, int reference)
{
    const int i = indexOf(channel), r = indexOf(reference);
    if (i < 0 || r < 0)
        return nullptr;
    std::vector<Relation> &against = relations[static_cast<size_t>(r)];
    if (against.empty()) {
        // The further figures already contain the relations against one reference, named by
        // channel number; these are reused, and another reference is computed by its index.
        const recordFigures &f = all();
        against = f.reference == reference ? f.relations
                                           : channelComparison::relations(recordFigures::compared(inputs),
                                                                          static_cast<size_t>(r));
    }
    return &against[static_cast<size_t>(i)];
}

const remoteFigures::Leak *remoteFigures::leak(int victim, int aggressor)
{
    const int v = indexOf(victim), a = indexOf(aggressor);
    if (v < 0 || a < 0)
        return nullptr;
    // The aggressor selects the row, the victim the entry in it.
    return &all().crosstalk[static_cast<size_t>(a)][static_cast<size_t>(v)];
}
