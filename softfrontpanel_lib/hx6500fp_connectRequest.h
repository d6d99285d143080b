// How the connection flow starts: with the question, straight in demo mode, or by opening
// one given card first.
#pragma once

#include <QString>
#include <cstdint>

struct hx6500fp_connectRequest {
    enum Mode { Ask, Demo, Direct };
    Mode mode = Ask;
    QString descriptor;      // Direct: resource descriptor to open
    uint16_t fcNumber = 1;   // Direct: function-card number on that resource
};
