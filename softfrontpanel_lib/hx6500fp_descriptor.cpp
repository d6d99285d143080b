#include "hx6500fp_descriptor.h"

#include <climits>

namespace {

bool isAsciiLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isCSpace(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

// A decimal integer by the C library's rules (leading white space, optional sign, digits),
// saturated to the range of int. Advances pos past it; false when no digit was read.
bool readInt(const QString &s, int &pos, int &value)
{
    int p = pos;
    while (p < s.size() && isCSpace(s[p]))
        ++p;
    bool negative = false;
    if (p < s.size() && (s[p] == QLatin1Char('+') || s[p] == QLatin1Char('-'))) {
        negative = s[p] == QLatin1Char('-');
        ++p;
    }
    const int firstDigit = p;
    long long v = 0;
    while (p < s.size() && s[p].unicode() >= '0' && s[p].unicode() <= '9') {
        if (v <= INT_MAX)
            v = v * 10 + (s[p].unicode() - '0');
        ++p;
    }
    if (p == firstDigit)
        return false;
    if (negative)
        v = -v;
    value = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : int(v));
    pos = p;
    return true;
}

bool readLiteral(const QString &s, int &pos, const char *lit)
{
    int p = pos;
    for (; *lit; ++lit, ++p)
        if (p >= s.size() || s[p] != QLatin1Char(*lit))
            return false;
    pos = p;
    return true;
}

QString leadingType(const QString &d, int &end)
{
    QString type;
    end = 0;
    while (end < d.size() && isAsciiLetter(d[end])) {
        type += d[end].toUpper();
        ++end;
    }
    return type;
}

bool comparedByNumber(const QString &type)
{
    static const char *const types[] = {"VXI", "GPIB", "SOCKET", "BACKPLANE", "PXI", "ASRL"};
    for (const char *t : types)
        if (type == QLatin1String(t))
            return true;
    return false;
}

} // namespace

descriptorParts parseDescriptor(const QString &d)
{
    descriptorParts parts;
    int pos = 0;
    parts.type = leadingType(d, pos);
    if (!readInt(d, pos, parts.number)) {
        parts.number = 0;
        return parts;
    }
    if (parts.type != QLatin1String("TCPIP") || !readLiteral(d, pos, "::"))
        return parts;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !readLiteral(d, pos, "."))
            break;
        if (!readInt(d, pos, parts.octets[i]))
            break;
    }
    return parts;
}

bool descriptorLess(QString a, QString b)
{
    const descriptorParts pa = parseDescriptor(a);
    const descriptorParts pb = parseDescriptor(b);
    if (pa.type != pb.type) {
        // Different types order as upper-cased text. Comparing the types themselves (a proper
        // prefix first) gives the same result for every descriptor whose letters are followed
        // by a digit, ':' or '-', and stays a strict weak ordering for any other text too.
        // A descriptor without a leading letter is compared by its whole text: its first
        // character, never an ASCII letter, decides against the type's first letter, so
        // "1::INSTR" sorts before "ASRL1::INSTR" and "_x::INSTR" after "VXI0::1::INSTR".
        const QString &ka = pa.type.isEmpty() ? a : pa.type;
        const QString &kb = pb.type.isEmpty() ? b : pb.type;
        return ka < kb;
    }
    if (pa.type == QLatin1String("TCPIP")) {
        const int na[5] = {pa.number, pa.octets[0], pa.octets[1], pa.octets[2], pa.octets[3]};
        const int nb[5] = {pb.number, pb.octets[0], pb.octets[1], pb.octets[2], pb.octets[3]};
        for (int i = 0; i < 5; ++i)
            if (na[i] != nb[i])
                return na[i] < nb[i];
        return false;
    }
    if (comparedByNumber(pa.type))
        return pa.number < pb.number;
    return a < b;
}
