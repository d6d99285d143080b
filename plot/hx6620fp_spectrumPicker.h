// Position read-out on the spectrum: "f = 12.345 kHz, −98.7 dBFS".
#pragma once

#include <qwt_plot_picker.h>
#include <qwt_text.h>

class hx6620fp_spectrumPicker : public QwtPlotPicker
{
public:
    explicit hx6620fp_spectrumPicker(QWidget *canvas);

    // The read-out of a point (frequency in Hz, level in dBFS); kHz from 1 kHz up.
    static QString text(double hz, double dbfs);

    QwtText trackerTextF(const QPointF &pos) const override;
};
