// Ordering of VISA resource descriptors and the small parse it rests on.
#pragma once

#include <QString>

// What the ordering reads from one descriptor.
struct descriptorParts {
    QString type;        // leading ASCII letters, upper-cased; empty without a leading letter
    int number = 0;      // interface (board) number directly after the letters
    int octets[4] = {0, 0, 0, 0}; // TCPIP only: the numeric IPv4 address after "::"
};

// Parses type, number and (for TCPIP) the address octets; reading stops at the first
// character that does not fit.
descriptorParts parseDescriptor(const QString &d);

// Strict less-than on descriptor texts: groups by interface type, then by interface number
// (and IP address for TCPIP). Descriptors of the same numbered type and number are equal.
bool descriptorLess(QString a, QString b);
