// The Analysis window's figures of a record, per channel, as text: a table for people, or one
// JSON object per record on one line for scripts. Each channel is measured against the full
// scale of the gain it was taken with (10.24 V / gain), with the default window: statistics and
// tone figures (recordAnalysis), the noise histogram, the time-domain figures and two-tone
// intermodulation, and each channel against the lowest channel of the record with its crosstalk
// (recordFigures, the histogram's bin width automatic, the two tones found).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "hx6620fp_recordFile.h"
#include "recordAnalysis.h"
#include "recordFigures.h"

class hx6620cap_measurement
{
public:
    struct Channel {
        int number = 0;          // 1..4
        double fullScale = 0.0;  // volts
        recordAnalysis figures;
    };
    struct Figures {
        QVector<Channel> channels;
        recordFigures more;      // its channels in the order of channels
    };

    // Measures every channel of record; gains[i] is channel i+1's gain (0 counts as 1).
    static Figures measure(const hx6620fp_recordFile::Record &record, const int gains[4]);

    // One line: {"record": n, "file": ..., "scans": ..., "sampling_rate_Hz": ..., "reference_channel": ...,
    // "channels": [...], "crosstalk": [...]}. A figure that is not a finite number or does not
    // apply (no tone, no edge, not a pulse, no two tones) is null.
    static QByteArray json(int number, const QString &file, const hx6620fp_recordFile::Record &record,
                           const Figures &figures);
    // A heading line naming the record, then one row per figure and a column per channel, and
    // a row of crosstalk per channel carrying a tone.
    static QByteArray table(int number, const QString &file, const hx6620fp_recordFile::Record &record,
                            const Figures &figures);
};
