// The HDF5 record file: arbitrary bytes, as a file in memory, read as a record (a one-record
// file or the last record of a run file). No crash and no hang; a refusal names the file and
// leaves the record as it was; an accepted record is within the card's shape (1..4 channels,
// 1..65536 scans, finite strictly increasing times, finite values) and, written again and read
// back, gives the same bits.
#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RecordShape.h"
#include "hx6620fp_hdf5File.h"

namespace {

using RF = hx6620fp_recordFile;
using H5 = hx6620fp_hdf5File;

const char *const kName = "fuzz.h5";

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "hdf5 file: %s\n  %s\n", what, qPrintable(detail));
    std::abort();
}

template <typename V>
bool sameBits(const V &a, const V &b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

RF::Record sentinel()
{
    RF::Record r;
    r.meta = {{QStringLiteral("kept"), QStringLiteral("yes")}};
    r.chanPattern = 0x5;
    r.time.resize(2);
    r.time[0] = 1.0;
    r.time[1] = 2.0;
    return r;
}

void checkShape(const RF::Record &rec)
{
    const QString shape = RecordShape::fault(rec);
    if (!shape.isEmpty())
        fail("record of a wrong shape", shape);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    RF::Record rec = sentinel();
    QString error;
    if (!H5::readImage(bytes, QString::fromLatin1(kName), rec, &error)) {
        if (!error.startsWith(QLatin1String(kName) + QLatin1String(": ")))
            fail("the message does not name the file", error);
        if (rec.metaValue(QStringLiteral("kept")) != QLatin1String("yes") || rec.scans() != 2)
            fail("a refused file changed the record", error);
        return 0;
    }
    checkShape(rec);
    QByteArray again;
    QString werror;
    if (!H5::image(rec, again, &werror))
        fail("an accepted record cannot be written", werror);
    RF::Record back;
    if (!H5::readImage(again, QString::fromLatin1(kName), back, &werror))
        fail("a written record is refused", werror);
    if (back.chanPattern != rec.chanPattern || !sameBits(back.time, rec.time) || !sameBits(back.values, rec.values) ||
        back.unit != rec.unit || back.customUnit != rec.customUnit)
        fail("the record read back differs");
    return 0;
}
