// Records for file tests: times at 78 125 Hz, values of every kind a double holds.
#pragma once

#include <QPair>
#include <QString>
#include <QVector>
#include <cstdint>
#include <algorithm>
#include <random>

#include "hx6620fp_recordFile.h"

namespace RecordSamples {

// Channels in a pattern of channels 1..4.
int channelCount(int pattern);
// Finite doubles from random bit patterns: every exponent, subnormals, both signs.
double randomFinite(std::mt19937_64 &rng);
// A record of the pattern's channels and scans scans described by meta: every third value a
// slow sine, the others random finite doubles from seed; custom: the unit "bar", offset 0.1 V,
// multiplier 3.
hx6620fp_recordFile::Record make(int pattern, int scans, bool custom, uint64_t seed,
                                 const QVector<QPair<QString, QString>> &meta);

} // namespace RecordSamples
