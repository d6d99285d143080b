// Plot canvas whose backing store survives replots: a replot repaints the items into the same
// pixmap, which is reallocated only when the canvas changes size.
#pragma once

#include <QPixmap>

#include <qwt_plot_canvas.h>

class hx6620fp_plotCanvas : public QwtPlotCanvas
{
    Q_OBJECT
public:
    explicit hx6620fp_plotCanvas(QwtPlot *plot = nullptr);

    // The pixmap the items are painted into (null before the first paint).
    const QPixmap &store() const { return pixmap; }

    bool event(QEvent *event) override;

public slots:
    // Called by QwtPlot::replot() in place of the base's, which drops the backing store.
    void replot();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap pixmap;
    bool stale = true;
};
