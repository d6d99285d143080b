/*
 * Checks a record from cheap to costly: channel pattern and sizes first, then times, values and
 * unit, and reports the first fault found.
 */
#include "RecordShape.h"

#include <cmath>

namespace RecordShape {

namespace {

using RF = hx6620fp_recordFile;

QString timesFault(const RF::Record &rec)
{
    for (size_t j = 0; j < rec.time.size(); ++j) {
        if (!std::isfinite(rec.time[j]))
            return QStringLiteral("a time is not finite: %1").arg(j);
        // Equal times fail too: 1.0 followed by 1.0 is reported at the second one's index.
        if (j > 0 && !(rec.time[j] > rec.time[j - 1]))
            return QStringLiteral("times do not increase: %1").arg(j);
    }
    return QString();
}

} // namespace

QString fault(const RF::Record &rec)
{
    int channels = 0;
    for (int i = 0; i < RF::maxChannels; ++i)
        channels += (rec.chanPattern >> i) & 1;
    // With four channels the mask is 0xF, so 0x13 is refused for bit 4 although two valid channels
    // are set.
    if (rec.chanPattern & ~((1 << RF::maxChannels) - 1) || channels == 0)
        return QStringLiteral("channel pattern outside 1..4 channels: %1").arg(rec.chanPattern);
    const size_t scans = rec.time.size();
    if (scans < 1 || scans > size_t(RF::maxScans))
        return QStringLiteral("scan count outside 1..65536: %1").arg(scans);
    // Three channels of 100 scans need exactly 300 values.
    if (rec.values.size() != scans * size_t(channels))
        return QStringLiteral("values do not fill the channels: %1").arg(rec.values.size());
    const QString times = timesFault(rec);
    if (!times.isEmpty())
        return times;
    for (double v : rec.values)
        if (!std::isfinite(v))
            return QStringLiteral("a value is not finite");
    if (!std::isfinite(rec.unitOffset) || !std::isfinite(rec.unitMult))
        return QStringLiteral("the unit is not finite");
    return QString();
}

} // namespace RecordShape
