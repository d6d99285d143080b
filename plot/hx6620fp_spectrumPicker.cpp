/*
 * Turns the picker's position into a text whose unit follows the magnitude of the frequency;
 * trackerTextF passes its point to the static text().
 */
#include "hx6620fp_spectrumPicker.h"

#include <QPen>
#include <cmath>

#include <qwt_plot.h>

namespace {

// Fixed-point text with a true minus sign.
QString signedText(double v, int decimals)
{
    QString t = QString::number(std::fabs(v), 'f', decimals);
    // The sign depends on the rounded digits: -0.04 with one decimal gives "0.0" without a minus.
    if (v < 0.0 && t.contains(QRegExp(QStringLiteral("[1-9]"))))
        t.prepend(QChar(0x2212));
    return t;
}

} // namespace

hx6620fp_spectrumPicker::hx6620fp_spectrumPicker(QWidget *canvas)
    : QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand, QwtPicker::AlwaysOn, canvas)
{
    setTrackerPen(QPen(Qt::white));
}

QString hx6620fp_spectrumPicker::text(double hz, double dbfs)
{
    // Chosen before rounding, so 999.9996 reads "1000.000 Hz".
    const bool kilo = std::fabs(hz) >= 1000.0;
    return QStringLiteral("f = %1 %2, %3 dBFS")
        .arg(signedText(kilo ? hz / 1000.0 : hz, 3), kilo ? QStringLiteral("kHz") : QStringLiteral("Hz"),
             signedText(dbfs, 1));
}

QwtText hx6620fp_spectrumPicker::trackerTextF(const QPointF &pos) const
{
    return QwtText(text(pos.x(), pos.y()));
}
