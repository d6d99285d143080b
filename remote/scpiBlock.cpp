#include "scpiBlock.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "hx6620fp_recordFile.h"

namespace {

template <typename T, typename U>
void putValues(char *out, const double *v, size_t n, bool bigEndian)
{
    for (size_t i = 0; i < n; ++i) {
        const T x = static_cast<T>(v[i]);
        U bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (size_t b = 0; b < sizeof bits; ++b) {
            const size_t shift = bigEndian ? 8 * (sizeof bits - 1 - b) : 8 * b;
            out[i * sizeof bits + b] = static_cast<char>((bits >> shift) & 0xFF);
        }
    }
}

} // namespace

QByteArray scpiBlock::number(double v)
{
    if (std::isnan(v))
        return QByteArrayLiteral("9.91E37");
    if (std::isinf(v))
        return v > 0 ? QByteArrayLiteral("9.9E37") : QByteArrayLiteral("-9.9E37");
    return hx6620fp_recordFile::formatNumber(v);
}

QByteArray scpiBlock::definite(const QByteArray &data)
{
    char length[24];
    std::snprintf(length, sizeof length, "%d", data.size());
    char head[32];
    std::snprintf(head, sizeof head, "#%d%s", static_cast<int>(std::strlen(length)), length);
    return QByteArray(head) + data;
}

QByteArray scpiBlock::values(const double *v, size_t n, Format format, ByteOrder order)
{
    if (format == Ascii) {
        QByteArray out;
        out.reserve(static_cast<int>(n * 12));
        for (size_t i = 0; i < n; ++i) {
            if (i)
                out += ',';
            out += number(v[i]);
        }
        return out;
    }
    const size_t width = format == Real64 ? 8 : 4;
    QByteArray data(static_cast<int>(n * width), Qt::Uninitialized);
    if (format == Real64)
        putValues<double, uint64_t>(data.data(), v, n, order == Normal);
    else
        putValues<float, uint32_t>(data.data(), v, n, order == Normal);
    return definite(data);
}
