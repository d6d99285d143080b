/*
 * Writes the tracker text beside the cursor: the time, then the value in the named unit or, if no
 * name is set, in volts with a fitting prefix.
 */
#include "myQwtPlotPicker.h"

#include <cmath>
#include <cstdio>

myQwtPlotPicker::myQwtPlotPicker(int xAxis, int yAxis, RubberBand rubberBand, DisplayMode trackerMode,
                                 QWidget *canvas)
    : QwtPlotPicker(xAxis, yAxis, rubberBand, trackerMode, canvas)
{
}

// The prefix follows the span of the axis, not the value under the cursor, so it stays the same
// across the plot. With a span of 0.05 s, position 0.0123 reads "12.300 ms". fabs() lets the
// limits be given in either order.
QwtText myQwtPlotPicker::trackerTextF(const QPointF &pos) const
{
    char timePart[400];
    const double xSpan = std::fabs(xHigh - xLow);
    if (xSpan < 0.0001)
        snprintf(timePart, sizeof timePart, "%.3lf us", pos.x() * 1000000.0);
    else if (xSpan < 0.1)
        snprintf(timePart, sizeof timePart, "%.3lf ms", pos.x() * 1000.0);
    else
        snprintf(timePart, sizeof timePart, "%.3lf s", pos.x());

    QString valuePart;
    // A named unit is printed without a prefix, whatever the span.
    if (!unitName.isEmpty()) {
        char buf[400];
        snprintf(buf, sizeof buf, "%.3lf ", pos.y());
        // The unit is appended as text so that a long name is never cut.
        valuePart = QString::fromLocal8Bit(buf) + QString::fromLocal8Bit(unitName.toLocal8Bit());
    } else {
        char buf[400];
        const double ySpan = std::fabs(yHigh - yLow);
        if (ySpan < 0.0001)
            snprintf(buf, sizeof buf, "%.3lf uV", pos.y() * 1000000.0);
        else if (ySpan < 0.1)
            snprintf(buf, sizeof buf, "%.3lf mV", pos.y() * 1000.0);
        else
            snprintf(buf, sizeof buf, "%.3lf V", pos.y());
        valuePart = QString::fromLatin1(buf);
    }
    return QwtText(QString::fromLatin1(timePart) + ", " + valuePart, QwtText::AutoText);
}
