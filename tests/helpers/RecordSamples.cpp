/*
 * Builds repeatable records for file tests. make() sizes the values from the channel pattern and
 * draws the irregular ones from a generator seeded by the caller, so equal arguments give equal
 * records.
 */
#include "RecordSamples.h"

#include <cmath>
#include <cstring>

namespace RecordSamples {

int channelCount(int pattern)
{
    int n = 0;
    // Bits above the fourth are ignored: 0x13 counts as 2.
    for (int i = 0; i < 4; ++i)
        n += (pattern >> i) & 1;
    return n;
}

double randomFinite(std::mt19937_64 &rng)
{
    for (;;) {
        const uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // Infinities and NaN are drawn again.
        if (std::isfinite(v))
            return v;
    }
}

hx6620fp_recordFile::Record make(int pattern, int scans, bool custom, uint64_t seed,
                                 const QVector<QPair<QString, QString>> &meta)
{
    std::mt19937_64 rng(seed);
    hx6620fp_recordFile::Record r;
    r.meta = meta;
    r.chanPattern = pattern;
    r.customUnit = custom;
    if (custom) {
        r.unit = "bar";
        r.unitOffset = 0.1;
        r.unitMult = 3.0;
    }
    // A negative scan count gives an empty record.
    r.time.resize(static_cast<size_t>(std::max(0, scans)));
    for (size_t j = 0; j < r.time.size(); ++j)
        r.time[j] = static_cast<double>(j) / 78125.0;
    r.values.resize(static_cast<size_t>(channelCount(pattern)) * r.time.size());
    // Indices 0, 3, 6 take the sine and draw nothing from rng.
    for (size_t k = 0; k < r.values.size(); ++k)
        r.values[k] = k % 3 == 0 ? std::sin(static_cast<double>(k) * 0.001) : randomFinite(rng);
    return r;
}

} // namespace RecordSamples
