// Response data of arrays of numbers: comma-separated text (ASCii) or an IEEE 488.2
// definite-length block "#<digits><length><bytes>" of 64- or 32-bit IEEE floats, least
// significant byte first (SWAPped) or most significant first (NORMal).
#pragma once

#include <QByteArray>

class scpiBlock
{
public:
    enum Format { Ascii, Real64, Real32 };
    enum ByteOrder { Swapped, Normal };

    // The number as a response: whole numbers in plain digits, others in the shortest text that
    // reads back the same; 9.91E37 for NaN, +/-9.9E37 for infinities.
    static QByteArray number(double v);
    // "#<digits><length>" followed by data.
    static QByteArray definite(const QByteArray &data);
    // n values in the format, into out (whose memory is reused when it is not shared).
    static void values(const double *v, size_t n, Format format, ByteOrder order, QByteArray &out);
};
