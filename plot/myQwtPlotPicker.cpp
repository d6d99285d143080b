#include "myQwtPlotPicker.h"

#include <cmath>
#include <cstdio>

#include "hx6500fp_pointNumbers.h"

myQwtPlotPicker::myQwtPlotPicker(int xAxis, int yAxis, RubberBand rubberBand, DisplayMode trackerMode,
                                 QWidget *canvas)
    : QwtPlotPicker(xAxis, yAxis, rubberBand, trackerMode, canvas)
{
}

namespace {

// The value in micro, milli or whole units, chosen by the span of the axis it is read on.
QString scaled(double value, double low, double high, const char *unit)
{
    char buf[400];
    const double span = std::fabs(high - low);
    if (span < 0.0001)
        hx6500fp_snprintf(buf, sizeof buf, "%.3lf u%s", value * 1000000.0, unit);
    else if (span < 0.1)
        hx6500fp_snprintf(buf, sizeof buf, "%.3lf m%s", value * 1000.0, unit);
    else
        hx6500fp_snprintf(buf, sizeof buf, "%.3lf %s", value, unit);
    return QString::fromLatin1(buf);
}

} // namespace

QwtText myQwtPlotPicker::trackerTextF(const QPointF &pos) const
{
    const QString timePart = scaled(pos.x(), xLow, xHigh, "s");
    QString valuePart;
    if (!unitName.isEmpty()) {
        char buf[400];
        hx6500fp_snprintf(buf, sizeof buf, "%.3lf ", pos.y());
        // The unit is appended as text so that a long name is never cut.
        valuePart = QString::fromLatin1(buf) + unitName;
    } else {
        valuePart = scaled(pos.y(), yLow, yHigh, "V");
    }
    return QwtText(timePart + ", " + valuePart, QwtText::AutoText);
}
