// The Analysis window's figures of a record, per channel, as text: a table for people, or one
// JSON object per record on one line for scripts. Each channel is measured against the full
// scale of the gain it was taken with (10.24 V / gain), with the default window.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "hx6620fp_recordFile.h"
#include "recordAnalysis.h"

class hx6620cap_measurement
{
public:
    struct Channel {
        int number = 0;          // 1..4
        double fullScale = 0.0;  // volts
        recordAnalysis figures;
    };

    // Measures every channel of record; gains[i] is channel i+1's gain (0 counts as 1).
    static QVector<Channel> measure(const hx6620fp_recordFile::Record &record, const int gains[4]);

    // One line: {"record": n, "file": ..., "scans": ..., "sampling_rate_Hz": ..., "channels": [...]}.
    // A figure that is not a finite number (no tone, a block without noise) is null.
    static QByteArray json(int number, const QString &file, const hx6620fp_recordFile::Record &record,
                           const QVector<Channel> &channels);
    // A heading line naming the record, then one row per figure and a column per channel.
    static QByteArray table(int number, const QString &file, const hx6620fp_recordFile::Record &record,
                            const QVector<Channel> &channels);
};
