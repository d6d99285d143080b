// The settings of one acquisition as a value: per channel its front end and whether it takes
// part, per run scans, decimation, clock, synch, trigger and start mode. Converts to and from
// the "key: value" lines that describe a record. QtCore only.
#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "hx6620_cardFacts.h"

class hx6620_acqSettings
{
public:
    // Describing lines of a record, in order: key, value.
    using Meta = QVector<QPair<QString, QString>>;

    // One input channel's front end.
    struct Channel {
        // The channel takes part in the acquisition (bit of the channel pattern).
        bool enabled = false;
        // Input source: 0 Differential, 1 Single-Ended, 2 Volt Ref, 3 Ground.
        int source = 1;
        // Coupling: 0 DC, 1 AC.
        int coupling = 0;
        // Gain as the card's gain table holds it (1, 2, 5, ...; 0..65535), not an index.
        int gain = 1;
        // Offset in volts, minOffset .. maxOffset of the card facts; applied in Single-Ended mode.
        double offset = 0.0;
        // Termination: 0 50 Ohm, 1 1 Mohm.
        int termination = 1;

        bool operator==(const Channel &o) const;
        bool operator!=(const Channel &o) const { return !(*this == o); }
    };

    // Channels 1..4 at index 0..3.
    Channel channel[hx6620_cardFacts::channels];
    // Scans to collect per channel, 0 .. maxScanSetting.
    int scans = 100;
    // Decimation exponent N, minDecim .. maxDecim: the rate is the base frequency / 2^N.
    int decimation = 0;
    // Sampling clock: 0 Internal, 1 External.
    int clock = 0;
    // Synchronisation pulse: 0 Internal, 1 External.
    int synch = 0;
    // Input trigger choice: 0 None, 1 External High, 2 External Low, 3 Motherboard.
    int trigger = 0;
    // Start mode: 0 Immediately, 1 By trigger.
    int start = 0;

    bool operator==(const hx6620_acqSettings &o) const;
    bool operator!=(const hx6620_acqSettings &o) const { return !(*this == o); }

    // Bit i set when channel i+1 is enabled.
    int chanPattern() const;
    // Number of enabled channels.
    int enabledChannels() const;
    // The trigger source the driver takes: None 0, External High 2, External Low 3, Motherboard 4.
    int triggerSource() const;

    // Empty when every field is in range and every choice known; else a message naming the
    // first bad field ("ch2 gain", "decimation", ...) and its value.
    QString check() const;

    // The lines a record notes of these settings, keys and values as the record files carry
    // them: decimation, clock, synch, trigger, start, then for each enabled channel N
    // chN_source, chN_coupling, chN_gain, chN_offset_V, chN_termination. Scans are not among
    // them (the record file writes its own scans line).
    Meta toMeta() const;
    // Reads settings from such lines (any order; other keys ignored). A channel with any chN_
    // line is enabled, one without keeps its defaults and is disabled; a "scans" line, when
    // present, sets the scans. Empty when every known key read well; else a message naming the
    // first key whose value is not understood, and out is unchanged.
    static QString fromMeta(const Meta &meta, hx6620_acqSettings &out);

    // The names of the choices as records and the DAQ dialog spell them, by value.
    static QStringList sourceNames();      // "Differential", "Single-Ended", "Volt Ref", "Ground"
    static QStringList couplingNames();    // "DC", "AC"
    static QStringList terminationNames(); // "50 Ohm", "1 Mohm"
    static QStringList clockNames();       // "Internal", "External"
    static QStringList synchNames();       // "Internal", "External"
    static QStringList triggerNames();     // "None", "External High", "External Low", "Motherboard"
    static QStringList startNames();       // "Immediately", "By trigger"

    // A number as the record notes it: shortest round-trip text, plain decimals for the
    // everyday range (0.25, 1000000).
    static QString numberText(double v);
};
