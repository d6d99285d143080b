/*
 * Formats an axis value by its magnitude, so negative values get the same prefix; a magnitude
 * below 1e-9 prints as plain 0.
 */
#include "hx6620fp_frequencyScaleDraw.h"

#include <cmath>

#include <qwt_text.h>

QwtText hx6620fp_frequencyScaleDraw::label(double hz) const
{
    const double a = std::fabs(hz);
    if (a >= 1.0e6)
        return QwtText(QStringLiteral("%1 M").arg(hz / 1.0e6, 0, 'g', 6));
    if (a >= 1.0e3)
        return QwtText(QStringLiteral("%1 k").arg(hz / 1.0e3, 0, 'g', 6));
    return QwtText(QStringLiteral("%1").arg(std::fabs(hz) < 1e-9 ? 0.0 : hz, 0, 'g', 6));
}
