// Position read-out on the plot canvas: time and value in units chosen from the recorded spans.
#pragma once

#include <QString>
#include <qwt_plot_picker.h>
#include <qwt_text.h>

class myQwtPlotPicker : public QwtPlotPicker
{
public:
    myQwtPlotPicker(int xAxis, int yAxis, RubberBand rubberBand, DisplayMode trackerMode, QWidget *canvas);

    // Bounds of the axes as last recorded by the panel; they choose the units, not the visible scale.
    double xLow = -1.0;
    double xHigh = 1.0;
    double yLow = -1.0;
    double yHigh = 1.0;
    // Custom unit of the value axis; empty means volts.
    QString unitName;

    QwtText trackerTextF(const QPointF &pos) const override;
};
