// The figures of the last record that the MEASure queries answer from, worked out when first
// asked and kept until the record or the window changes: the channels' recordAnalysis (one
// thread per channel, so that the caller's event loop waits about as long as for one channel),
// then, when asked, the further figures (recordFigures) of all the record's channels together,
// and the channels' relations against each reference asked for.
#pragma once

#include <QtGlobal>
#include <memory>
#include <vector>

#include "hx6620fp_recordFile.h"
#include "recordFigures.h"
#include "spectralWindow.h"

class remoteFigures
{
public:
    using Relation = channelComparison::Relation;
    using Leak = channelComparison::Leak;

    // Measures record number serial with window from now on; fullScale[c]: channel c's full
    // scale in volts (0-based, every channel). Keeps what it holds when neither changed.
    void use(const hx6620fp_recordFile::Record &record, quint64 serial, spectralWindow::Kind window,
             const std::vector<double> &fullScale);

    // Each null when the record holds no values of a channel named (0-based).
    const recordAnalysis *analysis(int channel);
    const recordFigures::Channel *figures(int channel);
    const Relation *relation(int channel, int reference);
    const Leak *leak(int victim, int aggressor);

private:
    int indexOf(int channel) const;
    void analyse();
    const recordFigures &all();

    bool held = false;
    quint64 serial = 0;
    spectralWindow::Kind window = spectralWindow::defaultKind;
    std::vector<recordFigures::Input> inputs;
    bool analysed = false;
    std::unique_ptr<recordFigures> further;
    // [reference index]: the relations of every input against it; empty until asked.
    std::vector<std::vector<Relation>> relations;
};
