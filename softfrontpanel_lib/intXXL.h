// 80-bit two's-complement integer: holds every signed and unsigned 64-bit value exactly,
// with room for masking, sign extension and stepping at the 64-bit limits. No allocation;
// arithmetic wraps modulo 2^80.
#pragma once

#include <QMetaType>
#include <QtGlobal>

class intXXL
{
public:
    // Zero.
    intXXL();
    // Sign-extended to 80 bits.
    intXXL(qint64 value);
    // Words most significant first.
    intXXL(quint16 w4, quint16 w3, quint16 w2, quint16 w1, quint16 w0);

    void clear();
    // Low 64 bits; the fifth word is ignored.
    qint64 toInt64() const;
    // Form 0: twenty lower-case hexadecimal digits, most significant first. The text lives in
    // this object and is overwritten by the next call.
    const char *toHex(int form);
    // Word i, least significant first (0..4).
    quint16 word(int i) const { return words[i]; }
    bool isNegative() const { return (words[4] & 0x8000) != 0; }

    intXXL operator+(const intXXL &b) const;
    intXXL operator-(const intXXL &b) const;
    intXXL operator&(const intXXL &b) const;
    intXXL operator|(const intXXL &b) const;
    intXXL operator~() const;
    intXXL operator<<(int n) const;
    // Truncating division toward zero by a nonzero divisor; a zero divisor gives 0.
    intXXL operator/(qint16 d) const;

    bool operator==(const intXXL &b) const;
    bool operator!=(const intXXL &b) const;
    bool operator<(const intXXL &b) const;
    bool operator<=(const intXXL &b) const;
    bool operator>(const intXXL &b) const;
    bool operator>=(const intXXL &b) const;

private:
    static const int nWords = 5;
    char text[22];
    quint16 words[nWords];
};

Q_DECLARE_METATYPE(intXXL)
