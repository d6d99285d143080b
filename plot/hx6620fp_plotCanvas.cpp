/*
 * Draws the plot into a pixmap only when it is marked stale or no longer fits the canvas, and
 * copies that pixmap to the widget on each ordinary paint. replot() and the events that alter the
 * look only set the mark; paintEvent does the drawing and clears it.
 */
#include "hx6620fp_plotCanvas.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>

#include <qwt_painter.h>
#include <qwt_plot.h>

hx6620fp_plotCanvas::hx6620fp_plotCanvas(QwtPlot *plot) : QwtPlotCanvas(plot)
{
    // The base's own store would be dropped on every replot; this class keeps one instead.
    setPaintAttribute(QwtPlotCanvas::BackingStore, false);
}

void hx6620fp_plotCanvas::replot()
{
    stale = true;
    if (testPaintAttribute(QwtPlotCanvas::ImmediatePaint))
        repaint(contentsRect());
    else
        update(contentsRect());
}

bool hx6620fp_plotCanvas::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
        stale = true;
        break;
    default:
        break;
    }
    return QwtPlotCanvas::event(event);
}

void hx6620fp_plotCanvas::paintEvent(QPaintEvent *event)
{
    // Styled or rounded canvases keep the base's drawing.
    if (testAttribute(Qt::WA_StyledBackground) || borderRadius() > 0.0) {
        QwtPlotCanvas::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The store is sized in device pixels, so a change of screen ratio also replaces it: 400 x 300
    // at ratio 2 needs 800 x 600.
    const QSize needed = size() * ratio;
    if (pixmap.size() != needed) {
        pixmap = QPixmap(needed);
        pixmap.setDevicePixelRatio(ratio);
        stale = true;
    }
    if (stale) {
        QwtPainter::fillPixmap(this, pixmap);
        QPainter p(&pixmap);
        if (QwtPlot *owner = plot())
            owner->drawCanvas(&p);
        if (frameWidth() > 0)
            drawBorder(&p);
        stale = false;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
    // Drawn on the widget and not into the pixmap, so the stored picture holds no focus mark.
    if (hasFocus() && focusIndicator() == QwtPlotCanvas::CanvasFocusIndicator)
        drawFocusIndicator(&painter);
}
