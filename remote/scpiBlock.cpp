/*
 * Turns doubles into response data, either as comma-separated text or as a length header followed
 * by raw floats in the byte order asked for. values sizes the output and writes the header, then
 * putValues fills in the bytes behind it. number makes the text of one value, for the text format
 * here and for single-number answers elsewhere.
 */
#include "scpiBlock.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <QtEndian>

#include "hx6620fp_recordFile.h"

namespace {

// U is the unsigned integer as wide as T. Swapping is done on the integer, never on a float, and
// memcpy lets out start at an address that is not aligned for T.
template <typename T, typename U>
void putValues(char *out, const double *v, size_t n, bool bigEndian)
{
    const bool swap = bigEndian != (Q_BYTE_ORDER == Q_BIG_ENDIAN);
    // Doubles already in the wanted order are copied as one block; floats take the loop even then,
    // since each must be narrowed first.
    if (!swap && sizeof(T) == sizeof(double)) {
        std::memcpy(out, v, n * sizeof(T));
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const T x = static_cast<T>(v[i]);
        U bits;
        std::memcpy(&bits, &x, sizeof bits);
        if (swap)
            bits = qbswap(bits);
        std::memcpy(out + i * sizeof bits, &bits, sizeof bits);
    }
}

// "#<digits><length>" of a block of length bytes.
QByteArray blockHead(size_t length)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%zu", length);
    char head[32];
    // A length of 1600 has four digits, so the head is "#41600".
    std::snprintf(head, sizeof head, "#%d%s", static_cast<int>(std::strlen(digits)), digits);
    return QByteArray(head);
}

} // namespace

QByteArray scpiBlock::number(double v)
{
    if (std::isnan(v))
        return QByteArrayLiteral("9.91E37");
    if (std::isinf(v))
        return v > 0 ? QByteArrayLiteral("9.9E37") : QByteArrayLiteral("-9.9E37");
    // Whole numbers in plain digits (a rate of 1000000, not 1e+06).
    if (v == std::floor(v) && std::abs(v) < 1e15) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", v);
        return QByteArray(text);
    }
    return hx6620fp_recordFile::formatNumber(v);
}

QByteArray scpiBlock::definite(const QByteArray &data)
{
    return blockHead(static_cast<size_t>(data.size())) + data;
}

void scpiBlock::values(const double *v, size_t n, Format format, ByteOrder order, QByteArray &out)
{
    // Reserving first keeps the memory through the resize to 0.
    const size_t width = format == Real64 ? 8 : format == Real32 ? 4 : 12;
    // For text, 12 bytes a value is an estimate, and appending may still grow the buffer.
    out.reserve(static_cast<int>(n * width + 16));
    out.resize(0);
    if (format == Ascii) {
        for (size_t i = 0; i < n; ++i) {
            if (i)
                out += ',';
            out += number(v[i]);
        }
        return;
    }
    out += blockHead(n * width);
    // The head's length varies with the digits of the block length, so the data offset is read
    // after appending it.
    const int head = out.size();
    out.resize(head + static_cast<int>(n * width));
    if (format == Real64)
        putValues<double, quint64>(out.data() + head, v, n, order == Normal);
    else
        putValues<float, quint32>(out.data() + head, v, n, order == Normal);
}
