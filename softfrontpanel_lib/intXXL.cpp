/*
 * Implements a signed integer of five 16-bit words in two's complement, with the least significant
 * word in words[0]. Addition, subtraction and division work word by word in 32-bit intermediates
 * and pass a carry, borrow or remainder on to the next word; what leaves the top word is dropped,
 * so results wrap. The operators return new objects and leave their operands alone, and the
 * ordering operators all rest on operator<.
 */
#include "intXXL.h"

#include <cstdio>
#include <cstring>

intXXL::intXXL()
{
    text[0] = '\0';
    clear();
}

intXXL::intXXL(qint64 value)
{
    text[0] = '\0';
    const quint64 u = quint64(value);
    for (int i = 0; i < 4; ++i)
        words[i] = quint16(u >> (16 * i));
    // Sign extension: -1 becomes 0xFFFF in all five words.
    words[4] = value < 0 ? 0xFFFF : 0;
}

intXXL::intXXL(quint16 w4, quint16 w3, quint16 w2, quint16 w1, quint16 w0)
{
    text[0] = '\0';
    words[0] = w0;
    words[1] = w1;
    words[2] = w2;
    words[3] = w3;
    words[4] = w4;
}

void intXXL::clear()
{
    for (quint16 &w : words)
        w = 0;
}

qint64 intXXL::toInt64() const
{
    quint64 u = 0;
    // words[4] is left out, so a value beyond 64 bits loses its upper part.
    for (int i = 3; i >= 0; --i)
        u = (u << 16) | words[i];
    return qint64(u);
}

const char *intXXL::toHex(int form)
{
    if (form != 0) {
        std::snprintf(text, sizeof text, "%s", "not supported");
        return text;
    }
    int pos = 0;
    // Highest word first with four digits each, leading zeros kept. The result stays in text,
    // which the next call overwrites.
    for (int i = nWords - 1; i >= 0; --i)
        pos += std::snprintf(text + pos, sizeof text - size_t(pos), "%04hx", words[i]);
    return text;
}

intXXL intXXL::operator+(const intXXL &b) const
{
    intXXL r;
    quint32 carry = 0;
    for (int i = 0; i < nWords; ++i) {
        const quint32 s = quint32(words[i]) + b.words[i] + carry;
        // The low 16 bits stay and the rest moves on: 0xFFFF + 1 = 0x10000 stores 0 and carries 1.
        r.words[i] = quint16(s);
        carry = s >> 16;
    }
    return r;
}

intXXL intXXL::operator-(const intXXL &b) const
{
    intXXL r;
    quint32 borrow = 0;
    for (int i = 0; i < nWords; ++i) {
        // Needs 32 bits: 0xFFFF plus a borrow is 0x10000, which would shrink to 0 in a 16-bit
        // word.
        const quint32 sub = quint32(b.words[i]) + borrow;
        r.words[i] = quint16(quint32(words[i]) - sub);
        borrow = quint32(words[i]) < sub ? 1 : 0;
    }
    return r;
}

intXXL intXXL::operator&(const intXXL &b) const
{
    intXXL r;
    for (int i = 0; i < nWords; ++i)
        r.words[i] = words[i] & b.words[i];
    return r;
}

intXXL intXXL::operator|(const intXXL &b) const
{
    intXXL r;
    for (int i = 0; i < nWords; ++i)
        r.words[i] = words[i] | b.words[i];
    return r;
}

intXXL intXXL::operator~() const
{
    intXXL r;
    for (int i = 0; i < nWords; ++i)
        r.words[i] = quint16(~words[i]);
    return r;
}

intXXL intXXL::operator<<(int n) const
{
    intXXL r;
    // Counts outside the width give 0, which also keeps the word indexes below in range.
    if (n < 0 || n >= 16 * nWords)
        return r;
    const int wordShift = n / 16;
    const int bitShift = n % 16;
    // A shift by 20 is one word and 4 bits: r.words[2] gets words[1] << 4 joined with the top 4
    // bits of words[0]. Words below wordShift stay 0.
    for (int i = nWords - 1; i >= wordShift; --i) {
        quint32 v = quint32(words[i - wordShift]) << bitShift;
        if (bitShift && i - wordShift - 1 >= 0)
            v |= quint32(words[i - wordShift - 1]) >> (16 - bitShift);
        r.words[i] = quint16(v);
    }
    return r;
}

intXXL intXXL::operator/(qint16 d) const
{
    intXXL r;
    // Division by zero yields 0 instead of trapping.
    if (d == 0)
        return r;
    const bool negA = isNegative();
    const bool negD = d < 0;
    // Widened before negating, because 32768, the magnitude of -32768, does not fit a qint16.
    const quint32 divisor = negD ? quint32(-qint32(d)) : quint32(d);
    const intXXL magnitude = negA ? intXXL() - *this : *this;
    quint32 rem = 0;
    // Long division from the top word down. rem stays below divisor, at most 32768, so cur fits 32
    // bits and each quotient digit 16. Working on magnitudes rounds toward zero: -7 / 2 gives -3.
    for (int i = nWords - 1; i >= 0; --i) {
        const quint32 cur = (rem << 16) | magnitude.words[i];
        r.words[i] = quint16(cur / divisor);
        rem = cur % divisor;
    }
    // The quotient is kept at full width, so a magnitude of 2^63 or more stays exact.
    return negA != negD ? intXXL() - r : r;
}

bool intXXL::operator==(const intXXL &b) const
{
    return std::memcmp(words, b.words, sizeof words) == 0;
}

bool intXXL::operator!=(const intXXL &b) const
{
    return !(*this == b);
}

bool intXXL::operator<(const intXXL &b) const
{
    // Once the signs agree, two's-complement words can be compared as unsigned numbers from the
    // top: -2 and -1 differ only in the lowest word, 0xFFFE < 0xFFFF.
    if (isNegative() != b.isNegative())
        return isNegative();
    for (int i = nWords - 1; i >= 0; --i)
        if (words[i] != b.words[i])
            return words[i] < b.words[i];
    return false;
}

bool intXXL::operator<=(const intXXL &b) const
{
    return !(b < *this);
}

bool intXXL::operator>(const intXXL &b) const
{
    return b < *this;
}

bool intXXL::operator>=(const intXXL &b) const
{
    return !(*this < b);
}
