#include <QtTest>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>

#include "hx6620fp_plotCanvas.h"

namespace {

// The pixmap's identity: the high half of its cache key names the allocation, the low half
// only counts changes of its contents.
qint64 allocation(const QPixmap &pm) { return pm.cacheKey() >> 32; }

void populate(QwtPlot &plot)
{
    auto *grid = new QwtPlotGrid;
    grid->attach(&plot);
    auto *curve = new QwtPlotCurve;
    curve->setPen(QPen(Qt::darkCyan, 1));
    QVector<QPointF> points;
    for (int i = 0; i < 200; ++i)
        points << QPointF(i, (i * 37) % 101 - 50);
    curve->setSamples(points);
    curve->attach(&plot);
    plot.setAxisScale(QwtPlot::xBottom, 0, 199);
    plot.setAxisScale(QwtPlot::yLeft, -60, 60);
}

} // namespace

class tst_plotCanvas : public QObject
{
    Q_OBJECT

private slots:
    // Items, background and border come out as the plot library's own canvas paints them.
    void paintsAsTheLibraryCanvas()
    {
        QwtPlot ours, theirs;
        ours.setCanvas(new hx6620fp_plotCanvas);
        populate(ours);
        populate(theirs);
        for (QwtPlot *p : {&ours, &theirs}) {
            p->resize(400, 300);
            p->show();
            QVERIFY(QTest::qWaitForWindowExposed(p));
            p->replot();
        }
        const QImage a = ours.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage b = theirs.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(a.size(), b.size());
        QVERIFY(a == b);
    }

    void replotKeepsTheStore()
    {
        QwtPlot plot;
        auto *canvas = new hx6620fp_plotCanvas;
        plot.setCanvas(canvas);
        plot.resize(640, 480);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        plot.replot();
        canvas->repaint();
        QVERIFY(!canvas->store().isNull());
        const qint64 first = allocation(canvas->store());
        const qint64 contents = canvas->store().cacheKey();
        for (int i = 0; i < 3; ++i) {
            plot.replot();
            canvas->repaint();
        }
        QCOMPARE(allocation(canvas->store()), first);
        // Repainted, not merely left alone.
        QVERIFY(canvas->store().cacheKey() != contents);

        // A new size needs a new store, and shows it on the canvas at once.
        populate(plot);
        plot.resize(700, 500);
        QTRY_COMPARE(canvas->store().size(), canvas->size() * canvas->devicePixelRatioF());
        QVERIFY(allocation(canvas->store()) != first);
    }
};

QTEST_MAIN(tst_plotCanvas)
#include "tst_plotCanvas.moc"
