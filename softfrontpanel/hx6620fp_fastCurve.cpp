#include "hx6620fp_fastCurve.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>

#include <qwt_painter.h>
#include <qwt_scale_map.h>
#include <qwt_point_data.h>
#include <qwt_series_data.h>

namespace {

// Pixel coordinates far off the canvas are held within a range that converts to int safely;
// lines towards them leave the canvas at the same place to within far less than a pixel.
double clampPixel(double p)
{
    return std::max(-1.0e9, std::min(1.0e9, p));
}

// Samples per block of the extremes index.
const int kBlock = 8;

} // namespace

// A record the curve fills itself; its arrays keep their capacity from record to record.
class hx6620fp_fastCurve::Record : public QwtSeriesData<QPointF>
{
public:
    std::vector<double> x, y;
    size_t size() const override { return x.size(); }
    QPointF sample(size_t i) const override { return QPointF(x[i], y[i]); }
    QRectF boundingRect() const override
    {
        if (d_boundingRect.width() < 0.0)
            d_boundingRect = qwtBoundingRect(*this);
        return d_boundingRect;
    }
    void changed() { d_boundingRect = QRectF(0.0, 0.0, -1.0, -1.0); }
};

hx6620fp_fastCurve::hx6620fp_fastCurve(const QString &title) : QwtPlotCurve(title)
{
}

void hx6620fp_fastCurve::dataChanged()
{
    buildIndex();
    QwtPlotCurve::dataChanged();
}

void hx6620fp_fastCurve::setRecord(const double *x, const double *y, int n, bool convert, double offset,
                                   double mult)
{
    auto *record = dynamic_cast<Record *>(data());
    const bool fresh = record == nullptr;
    if (fresh)
        record = new Record;
    n = std::max(0, n);
    record->x.assign(x, x + n);
    record->y.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        record->y[i] = convert ? (y[i] - offset) * mult : y[i];
    record->changed();
    if (fresh)
        setData(record);  // takes ownership and reports the change
    else
        dataChanged();
}

void hx6620fp_fastCurve::buildIndex()
{
    indexed = false;
    count = 0;
    xs = ys = nullptr;
    xCopy.clear();
    yCopy.clear();
    blockLow.clear();
    blockHigh.clear();
    const QwtSeriesData<QPointF> *series = data();
    const int n = series ? static_cast<int>(series->size()) : 0;
    if (n < 2)
        return;
    if (auto *record = dynamic_cast<const Record *>(series)) {
        xs = record->x.data();
        ys = record->y.data();
    } else if (auto *arrays = dynamic_cast<const QwtPointArrayData *>(series)) {
        xs = arrays->xData().constData();
        ys = arrays->yData().constData();
    } else if (auto *pointers = dynamic_cast<const QwtCPointerData *>(series)) {
        xs = pointers->xData();
        ys = pointers->yData();
    } else {
        xCopy.resize(n);
        yCopy.resize(n);
        for (int i = 0; i < n; ++i) {
            const QPointF p = series->sample(static_cast<size_t>(i));
            xCopy[i] = p.x();
            yCopy[i] = p.y();
        }
        xs = xCopy.data();
        ys = yCopy.data();
    }

    const int blocks = (n + kBlock - 1) / kBlock;
    blockLow.resize(blocks);
    blockHigh.resize(blocks);
    // One pass: x ascending and every value finite (NaN fails each comparison), and the
    // extremes of each block.
    const double big = std::numeric_limits<double>::max();
    double previous = -big;
    for (int b = 0; b < blocks; ++b) {
        const int first = b * kBlock, last = std::min(n, first + kBlock);
        int lo = first, hi = first;
        double loValue = ys[first], hiValue = ys[first];
        for (int i = first; i < last; ++i) {
            const double x = xs[i], y = ys[i];
            if (!(x >= previous && x <= big && y >= -big && y <= big)) {
                xs = ys = nullptr;
                xCopy.clear();
                yCopy.clear();
                blockLow.clear();
                blockHigh.clear();
                return;
            }
            previous = x;
            if (y < loValue) {
                loValue = y;
                lo = i;
            }
            if (y > hiValue) {
                hiValue = y;
                hi = i;
            }
        }
        blockLow[b] = lo;
        blockHigh[b] = hi;
    }
    count = n;
    indexed = true;
}

QRectF hx6620fp_fastCurve::boundingRect() const
{
    if (!indexed)
        return QwtPlotCurve::boundingRect();
    // x ascends; the y extremes are among the blocks' extremes.
    double lo = ys[blockLow[0]], hi = ys[blockHigh[0]];
    for (size_t b = 1; b < blockLow.size(); ++b) {
        lo = std::min(lo, ys[blockLow[b]]);
        hi = std::max(hi, ys[blockHigh[b]]);
    }
    return QRectF(QPointF(xs[0], lo), QPointF(xs[count - 1], hi));
}

void hx6620fp_fastCurve::extremes(int first, int last, int &lowest, int &highest) const
{
    lowest = highest = first;
    double lowValue = ys[first], highValue = ys[first];
    auto take = [&](int i) {
        const double y = ys[i];
        if (y < lowValue) {
            lowValue = y;
            lowest = i;
        }
        if (y > highValue) {
            highValue = y;
            highest = i;
        }
    };
    auto scan = [&](int a, int b) {
        for (int i = a; i < b; ++i)
            take(i);
    };
    const int firstWhole = (first + kBlock - 1) / kBlock, lastWhole = last / kBlock;
    if (firstWhole >= lastWhole) {
        scan(first, last);
        return;
    }
    scan(first, firstWhole * kBlock);
    for (int b = firstWhole; b < lastWhole; ++b) {
        take(blockLow[b]);
        take(blockHigh[b]);
    }
    scan(lastWhole * kBlock, last);
}

void hx6620fp_fastCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                   const QRectF &canvasRect, int from, int to) const
{
    const int n = count;
    // Reduced drawing is for lines one pixel wide on output aligned to pixels (the canvas).
    // Wider pens are stroked as outlines, where a line that turns back on itself partly
    // cancels out; vector output has no pixel columns. Both are drawn through every sample.
    const bool plain = !indexed || from > to || to >= n || from < 0 || brush().style() != Qt::NoBrush ||
                       testCurveAttribute(Fitted) || xMap.pDist() <= 0.0 ||
                       !QwtPainter::roundingAlignment(painter) || painter->pen().widthF() > 1.0;
    if (plain) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }

    // Samples that can reach the canvas: those within its width (plus the pen's reach) and one
    // beyond each side, whose lines enter it.
    const double reach = 3.0;
    const double s1 = xMap.invTransform(canvasRect.left() - reach);
    const double s2 = xMap.invTransform(canvasRect.right() + reach);
    const double xLo = std::min(s1, s2), xHi = std::max(s1, s2);
    int lo = static_cast<int>(std::lower_bound(xs + from, xs + to + 1, xLo) - xs) - 1;
    int hi = static_cast<int>(std::upper_bound(xs + from, xs + to + 1, xHi) - xs);
    lo = std::max(lo, from);
    hi = std::min(hi, to);
    if (lo > hi)
        return;

    const double columns = std::max(1.0, std::ceil(canvasRect.width()));
    if (hi - lo + 1 <= 4 * columns) {
        // Few enough samples in view: the plain line through them is cheap.
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, lo, hi);
        return;
    }

    const bool rising = xMap.p2() >= xMap.p1();
    auto column = [&](int i) -> int {
        return qRound(clampPixel(xMap.transform(xs[i])));
    };
    auto point = [&](int i) -> QPointF {
        return QPointF(qRound(clampPixel(xMap.transform(xs[i]))), qRound(clampPixel(yMap.transform(ys[i]))));
    };

    // First sample after i that falls into another column than c. Searched by x against the
    // column's border, then settled with the same rounding as the points.
    auto columnEnd = [&](int i, int c) -> int {
        int end;
        if (rising) {
            const double border = xMap.invTransform(c + 0.5);
            int step = 1, a = i + 1;
            while (a + step <= hi && xs[a + step] < border) {
                a += step;
                step *= 2;
            }
            end = static_cast<int>(std::lower_bound(xs + a, xs + std::min(hi, a + step) + 1, border) - xs);
        } else {
            int a = i + 1, b = hi + 1;
            while (a < b) {
                const int m = a + (b - a) / 2;
                if (column(m) < c)
                    b = m;
                else
                    a = m + 1;
            }
            end = a;
        }
        while (end > i + 1 && column(end - 1) != c)
            --end;
        while (end <= hi && column(end) == c)
            ++end;
        return end;
    };

    // Per column one vertical run from its lowest to its highest sample, and the line from
    // the column's last sample to the next column's first: the pixels a line through every
    // sample lights, each drawn once. A one-pixel solid opaque line lights exactly the pixels
    // of its run, both ends included, so the runs are filled as rectangles, which is cheaper.
    const QPen pen = painter->pen();
    const bool runsAsRects = pen.style() == Qt::SolidLine && pen.color().alpha() == 255 &&
                             pen.brush().style() == Qt::SolidPattern && !painter->testRenderHint(QPainter::Antialiasing);
    QVector<QLineF> lines;
    QVector<QRect> runs;
    lines.reserve(static_cast<int>(2 * columns + 8));
    runs.reserve(static_cast<int>(columns + 8));
    bool havePrevious = false;
    QPointF previousLast;
    int i = lo;
    while (i <= hi) {
        const int c = column(i);
        const int end = columnEnd(i, c);
        int lowest, highest;
        extremes(i, end, lowest, highest);
        const QPointF first = point(i);
        if (havePrevious)
            lines += QLineF(previousLast, first);
        if (lowest != highest) {
            const QPointF p = point(lowest), q = point(highest);
            if (runsAsRects) {
                const int top = static_cast<int>(std::max(-1.0, std::min(p.y(), q.y())));
                const int bottom = static_cast<int>(std::min(canvasRect.bottom() + 1.0, std::max(p.y(), q.y())));
                if (top <= bottom)
                    runs += QRect(static_cast<int>(p.x()), top, 1, bottom - top + 1);
            } else {
                lines += QLineF(p, q);
            }
        }
        previousLast = point(end - 1);
        havePrevious = true;
        i = end;
    }
    if (lines.isEmpty() && runs.isEmpty())
        lines += QLineF(previousLast, previousLast);

    // No polygon clipping here: clipping inserts short edges along the clip border that make the
    // rasteriser shift the next vertical run into the neighbouring column. The pixel coordinates
    // are bounded above, and the paint engine clips each line exactly.
    painter->drawLines(lines);
    if (!runs.isEmpty()) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(pen.color());
        painter->drawRects(runs);
        painter->restore();
    }
}
