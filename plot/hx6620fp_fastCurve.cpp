#include "hx6620fp_fastCurve.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Rows of the longest line between neighbouring columns that is filled as part of a column.
const int kLongestJoin = 128;

// Samples per block of the extremes index.
const int kBlock = 32;

// Lowest and highest of y[0 .. n - 1], n > 0 (NaN aside).
void rangeOf(const double *y, int n, double &lowest, double &highest)
{
    int i = 1;
    lowest = highest = y[0];
#if defined(__SSE2__)
    if (n >= 4) {
        __m128d l0 = _mm_loadu_pd(y), l1 = _mm_loadu_pd(y + 2);
        __m128d h0 = l0, h1 = l1;
        for (i = 4; i + 4 <= n; i += 4) {
            const __m128d a = _mm_loadu_pd(y + i), b = _mm_loadu_pd(y + i + 2);
            l0 = _mm_min_pd(l0, a);
            h0 = _mm_max_pd(h0, a);
            l1 = _mm_min_pd(l1, b);
            h1 = _mm_max_pd(h1, b);
        }
        double lo[2], hi[2];
        _mm_storeu_pd(lo, _mm_min_pd(l0, l1));
        _mm_storeu_pd(hi, _mm_max_pd(h0, h1));
        lowest = std::min(lo[0], lo[1]);
        highest = std::max(hi[0], hi[1]);
    }
#endif
    for (; i < n; ++i) {
        lowest = y[i] < lowest ? y[i] : lowest;
        highest = y[i] > highest ? y[i] : highest;
    }
}

// Lowest and highest y of each block of kBlock samples (the last one may be shorter); false
// when some y is NaN.
bool blockRanges(const double *y, int n, double *blockLow, double *blockHigh)
{
    const int whole = n / kBlock;
    bool ok = true;
#if defined(__SSE2__)
    static_assert(kBlock % 4 == 0, "blocks of whole vector steps");
    __m128d bad = _mm_setzero_pd();
    for (int b = 0; b < whole; ++b) {
        const double *v = y + b * kBlock;
        __m128d l0 = _mm_loadu_pd(v), l1 = _mm_loadu_pd(v + 2);
        __m128d h0 = l0, h1 = l1;
        bad = _mm_or_pd(bad, _mm_or_pd(_mm_cmpunord_pd(l0, l0), _mm_cmpunord_pd(l1, l1)));
        for (int i = 4; i < kBlock; i += 4) {
            const __m128d a = _mm_loadu_pd(v + i), c = _mm_loadu_pd(v + i + 2);
            l0 = _mm_min_pd(l0, a);
            h0 = _mm_max_pd(h0, a);
            l1 = _mm_min_pd(l1, c);
            h1 = _mm_max_pd(h1, c);
            bad = _mm_or_pd(bad, _mm_or_pd(_mm_cmpunord_pd(a, a), _mm_cmpunord_pd(c, c)));
        }
        double lo[2], hi[2];
        _mm_storeu_pd(lo, _mm_min_pd(l0, l1));
        _mm_storeu_pd(hi, _mm_max_pd(h0, h1));
        blockLow[b] = std::min(lo[0], lo[1]);
        blockHigh[b] = std::max(hi[0], hi[1]);
    }
    ok = _mm_movemask_pd(bad) == 0;
#else
    for (int b = 0; b < whole; ++b)
        rangeOf(y + b * kBlock, kBlock, blockLow[b], blockHigh[b]);
    for (int i = 0; i < whole * kBlock; ++i)
        ok &= y[i] == y[i];
#endif
    if (whole * kBlock < n) {
        rangeOf(y + whole * kBlock, n - whole * kBlock, blockLow[whole], blockHigh[whole]);
        for (int i = whole * kBlock; i < n; ++i)
            ok &= y[i] == y[i];
    }
    return ok;
}

// True when x never decreases and holds no NaN (a NaN fails its comparisons).
bool ascending(const double *x, int n)
{
    int i = 1;
#if defined(__SSE2__)
    __m128d bad = _mm_setzero_pd();
    for (; i + 2 <= n; i += 2)
        bad = _mm_or_pd(bad, _mm_cmpnge_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(x + i - 1)));
    if (_mm_movemask_pd(bad) != 0)
        return false;
#endif
    bool ok = true;
    for (; i < n; ++i)
        ok &= x[i] >= x[i - 1];
    return ok;
}

// Bounds of the first n samples whose coordinates are both finite; false when there is none.
bool finiteRect(const QwtSeriesData<QPointF> &series, int n, QRectF &rect)
{
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const QPointF p = series.sample(static_cast<size_t>(i));
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        if (!any) {
            x0 = x1 = p.x();
            y0 = y1 = p.y();
            any = true;
            continue;
        }
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    if (any)
        rect = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    return any;
}

// The part of the segment a .. b within rect (Liang-Barsky); false when none of it is.
bool clipSegment(const QRectF &rect, QPointF &a, QPointF &b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
    double t0 = 0.0, t1 = 1.0;
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPointF from = a;
    a = from + t0 * QPointF(dx, dy);
    b = from + t1 * QPointF(dx, dy);
    return true;
}

// Output that keeps no clip of its own (an SVG file holds none of the painter's).
bool vectorOutput(const QPainter *painter)
{
    const QPaintEngine *engine = painter->paintEngine();
    return engine && (engine->type() == QPaintEngine::SVG || engine->type() == QPaintEngine::Pdf);
}

} // namespace

// A record the curve refers to, with storage of its own for converted values that keeps its
// capacity from record to record.
class hx6620fp_fastCurve::Record : public QwtSeriesData<QPointF>
{
public:
    const double *x = nullptr;
    const double *y = nullptr;
    size_t n = 0;
    std::vector<double> converted;
    size_t size() const override { return n; }
    QPointF sample(size_t i) const override { return QPointF(x[i], y[i]); }
    // Of the finite samples only; invalid when there is none.
    QRectF boundingRect() const override
    {
        if (!boundsKnown && !finiteRect(*this, static_cast<int>(n), d_boundingRect))
            d_boundingRect = QRectF(1.0, 1.0, -2.0, -2.0);
        boundsKnown = true;
        return d_boundingRect;
    }
    void changed() { boundsKnown = false; }

private:
    mutable bool boundsKnown = false;
};

hx6620fp_fastCurve::hx6620fp_fastCurve(const QString &title) : QwtPlotCurve(title)
{
}

void hx6620fp_fastCurve::dataChanged()
{
    idx.stale = true;
    view.valid = false;
    QwtPlotCurve::dataChanged();
}

void hx6620fp_fastCurve::setRecord(const double *x, const double *y, int n, bool convert, double offset,
                                   double mult)
{
    auto *record = dynamic_cast<Record *>(data());
    const bool fresh = record == nullptr;
    if (fresh)
        record = new Record;
    n = x && y ? std::max(0, n) : 0;
    record->n = static_cast<size_t>(n);
    record->x = x;
    record->y = y;
    if (convert && n > 0) {
        record->converted.resize(static_cast<size_t>(n));
        double *out = record->converted.data();
        for (int i = 0; i < n; ++i)
            out[i] = (y[i] - offset) * mult;
        record->y = out;
    }
    record->changed();
    if (fresh)
        setData(record);  // takes ownership and reports the change
    else
        dataChanged();
}

const hx6620fp_fastCurve::Index &hx6620fp_fastCurve::index() const
{
    if (idx.stale)
        buildIndex();
    return idx;
}

bool hx6620fp_fastCurve::reducible() const
{
    return index().reducible;
}

void hx6620fp_fastCurve::buildIndex() const
{
    Index &d = idx;
    d.stale = false;
    d.reducible = false;
    d.count = 0;
    d.xs = d.ys = nullptr;
    d.xCopy.clear();
    d.yCopy.clear();
    d.blockLow.clear();
    d.blockHigh.clear();
    d.hasBounds = false;
    d.bounds = QRectF();
    const QwtSeriesData<QPointF> *series = data();
    const int n = series ? static_cast<int>(series->size()) : 0;
    if (n < 2) {
        finiteBounds(series, n, d);
        return;
    }
    const double *xs = nullptr, *ys = nullptr;
    if (auto *record = dynamic_cast<const Record *>(series)) {
        xs = record->x;
        ys = record->y;
    } else if (auto *arrays = dynamic_cast<const QwtPointArrayData *>(series)) {
        xs = arrays->xData().constData();
        ys = arrays->yData().constData();
    } else if (auto *pointers = dynamic_cast<const QwtCPointerData *>(series)) {
        xs = pointers->xData();
        ys = pointers->yData();
    } else {
        d.xCopy.resize(n);
        d.yCopy.resize(n);
        for (int i = 0; i < n; ++i) {
            const QPointF p = series->sample(static_cast<size_t>(i));
            d.xCopy[i] = p.x();
            d.yCopy[i] = p.y();
        }
        xs = d.xCopy.data();
        ys = d.yCopy.data();
    }
    // x ascending (so finite when its ends are), y free of NaN and, by its extremes, finite.
    const int blocks = (n + kBlock - 1) / kBlock;
    d.blockLow.resize(blocks);
    d.blockHigh.resize(blocks);
    const bool numbers = blockRanges(ys, n, d.blockLow.data(), d.blockHigh.data());
    double unused;
    rangeOf(d.blockLow.data(), blocks, d.low, unused);
    rangeOf(d.blockHigh.data(), blocks, unused, d.high);
    const double big = std::numeric_limits<double>::max();
    if (!numbers || !(xs[0] >= -big && xs[n - 1] <= big && d.low >= -big && d.high <= big) ||
        !ascending(xs, n)) {
        d.xCopy.clear();
        d.yCopy.clear();
        d.blockLow.clear();
        d.blockHigh.clear();
        finiteBounds(series, n, d);
        return;
    }
    d.xs = xs;
    d.ys = ys;
    d.count = n;
    d.reducible = true;
    // x ascends; the y extremes are those of the blocks.
    d.hasBounds = true;
    d.bounds = QRectF(QPointF(xs[0], d.low), QPointF(xs[n - 1], d.high));
}

void hx6620fp_fastCurve::finiteBounds(const QwtSeriesData<QPointF> *series, int n, Index &d)
{
    d.hasBounds = series && finiteRect(*series, n, d.bounds);
}

QRectF hx6620fp_fastCurve::boundingRect() const
{
    const Index &d = index();
    if (!d.hasBounds)
        return QRectF(1.0, 1.0, -2.0, -2.0);
    return d.bounds;
}

void hx6620fp_fastCurve::drawSeries(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                    const QRectF &canvasRect, int from, int to) const
{
    const Index &d = index();
    const QwtSeriesData<QPointF> *series = data();
    const int n = series ? static_cast<int>(series->size()) : 0;
    if (to < 0)
        to = n - 1;
    from = std::max(from, 0);
    to = std::min(to, n - 1);
    if (d.reducible || from > to) {
        QwtPlotCurve::drawSeries(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    int i = from;
    while (i <= to) {
        while (i <= to) {
            const QPointF p = series->sample(static_cast<size_t>(i));
            if (std::isfinite(p.x()) && std::isfinite(p.y()))
                break;
            ++i;
        }
        const int first = i;
        while (i <= to) {
            const QPointF p = series->sample(static_cast<size_t>(i));
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                break;
            ++i;
        }
        if (first < i)
            QwtPlotCurve::drawSeries(painter, xMap, yMap, canvasRect, first, i - 1);
    }
}

void hx6620fp_fastCurve::extremes(int first, int last, double &lowest, double &highest) const
{
    const int firstWhole = (first + kBlock - 1) / kBlock, lastWhole = last / kBlock;
    if (firstWhole >= lastWhole) {
        rangeOf(idx.ys + first, last - first, lowest, highest);
        return;
    }
    double lo, hi;
    rangeOf(idx.blockLow.data() + firstWhole, lastWhole - firstWhole, lowest, hi);
    rangeOf(idx.blockHigh.data() + firstWhole, lastWhole - firstWhole, lo, highest);
    const int head = firstWhole * kBlock - first, tail = last - lastWhole * kBlock;
    if (head > 0) {
        rangeOf(idx.ys + first, head, lo, hi);
        lowest = std::min(lowest, lo);
        highest = std::max(highest, hi);
    }
    if (tail > 0) {
        rangeOf(idx.ys + lastWhole * kBlock, tail, lo, hi);
        lowest = std::min(lowest, lo);
        highest = std::max(highest, hi);
    }
}

void hx6620fp_fastCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                   const QRectF &canvasRect, int from, int to) const
{
    if (vectorOutput(painter) && brush().style() == Qt::NoBrush && !testCurveAttribute(Fitted)) {
        drawCutLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    const Index &d = index();
    const int n = d.count;
    const double *xs = d.xs;
    // Reduced drawing is for lines one pixel wide on output aligned to pixels (the canvas).
    // Wider pens are stroked as outlines, where a line that turns back on itself partly
    // cancels out; vector output has no pixel columns. Both are drawn through every sample.
    const bool plain = !d.reducible || from > to || to >= n || from < 0 || brush().style() != Qt::NoBrush ||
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
    if (hi - lo + 1 <= columns) {
        // Samples further apart than a pixel: the plain line through them, whose joins differ
        // from lines drawn one by one.
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, lo, hi);
        return;
    }

    // The reduced picture depends on the view, the canvas and the record only: kept until one
    // of them changes.
    const QPen pen = painter->pen();
    const bool solid = pen.style() == Qt::SolidLine && pen.color().alpha() == 255 &&
                       pen.brush().style() == Qt::SolidPattern && !painter->testRenderHint(QPainter::Antialiasing);
    View &v = view;
    const bool same = v.valid && v.solid == solid && v.lo == lo && v.hi == hi && v.rect == canvasRect &&
                      v.xs1 == xMap.s1() && v.xs2 == xMap.s2() && v.xp1 == xMap.p1() && v.xp2 == xMap.p2() &&
                      v.ys1 == yMap.s1() && v.ys2 == yMap.s2() && v.yp1 == yMap.p1() && v.yp2 == yMap.p2();
    if (!same) {
        v.valid = true;
        v.solid = solid;
        v.lo = lo;
        v.hi = hi;
        v.rect = canvasRect;
        v.xs1 = xMap.s1();
        v.xs2 = xMap.s2();
        v.xp1 = xMap.p1();
        v.xp2 = xMap.p2();
        v.ys1 = yMap.s1();
        v.ys2 = yMap.s2();
        v.yp1 = yMap.p1();
        v.yp2 = yMap.p2();
        reduce(xMap, yMap, lo, hi, static_cast<int>(columns));
        if (solid)
            buildSpans(canvasRect);
        else
            buildLines();
    }

    // No polygon clipping here: clipping inserts short edges along the clip border that make the
    // rasteriser shift the next vertical run into the neighbouring column. The pixel coordinates
    // are bounded above, and the paint engine clips each line exactly.
    if (!v.spans.isEmpty()) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(pen.color());
        painter->drawRects(v.spans);
        painter->restore();
    }
    if (!v.lines.isEmpty())
        painter->drawLines(v.lines);
}

void hx6620fp_fastCurve::drawCutLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                      const QRectF &canvasRect, int from, int to) const
{
    // Cut at the canvas, as the screen's clip cuts it: the parts outside are left out, not
    // folded onto the frame.
    const QwtSeriesData<QPointF> *series = data();
    const int n = series ? static_cast<int>(series->size()) : 0;
    from = std::max(from, 0);
    to = std::min(to, n - 1);
    auto pixel = [&](int i) {
        const QPointF s = series->sample(static_cast<size_t>(i));
        return QPointF(clampPixel(xMap.transform(s.x())), clampPixel(yMap.transform(s.y())));
    };
    QPolygonF run;
    auto flush = [&] {
        if (!run.isEmpty())
            painter->drawPolyline(run);
        run.clear();
    };
    if (from == to) {
        const QPointF p = pixel(from);
        if (canvasRect.contains(p))
            painter->drawPoint(p);
        return;
    }
    QPointF last = from <= to ? pixel(from) : QPointF();
    for (int i = from + 1; i <= to; ++i) {
        const QPointF next = pixel(i);
        QPointF a = last, b = next;
        last = next;
        if (!clipSegment(canvasRect, a, b)) {
            flush();
            continue;
        }
        if (run.isEmpty() || run.last() != a) {
            flush();
            run << a;
        }
        run << b;
        if (b != next)
            flush();
    }
    flush();
}

void hx6620fp_fastCurve::reduce(const QwtScaleMap &xMap, const QwtScaleMap &yMap, int lo, int hi,
                                int columns) const
{
    const double *xs = idx.xs;
    const bool rising = xMap.p2() >= xMap.p1();
    auto column = [&](int i) -> int {
        return qRound(clampPixel(xMap.transform(xs[i])));
    };
    auto pixelY = [&](double y) -> int {
        return qRound(clampPixel(yMap.transform(y)));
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

    std::vector<Column> &out = view.columns;
    out.clear();
    out.reserve(static_cast<size_t>(columns) + 8);
    int i = lo;
    while (i <= hi) {
        const int c = column(i);
        const int end = columnEnd(i, c);
        double lowest, highest;
        extremes(i, end, lowest, highest);
        const int a = pixelY(lowest), b = pixelY(highest);
        out.push_back({c, pixelY(idx.ys[i]), pixelY(idx.ys[end - 1]), std::min(a, b), std::max(a, b)});
        i = end;
    }
}

void hx6620fp_fastCurve::buildLines() const
{
    // Per column one vertical run from its lowest to its highest sample, and the line from the
    // column's last sample to the next column's first: the pixels a line through every sample
    // lights, each drawn once.
    View &v = view;
    v.spans.clear();
    v.lines.clear();
    v.lines.reserve(static_cast<int>(2 * v.columns.size() + 1));
    for (size_t k = 0; k < v.columns.size(); ++k) {
        const Column &col = v.columns[k];
        if (k > 0)
            v.lines += QLineF(v.columns[k - 1].c, v.columns[k - 1].last, col.c, col.first);
        if (col.top != col.bottom)
            v.lines += QLineF(col.c, col.top, col.c, col.bottom);
    }
    if (v.lines.isEmpty() && !v.columns.empty())
        v.lines += QLineF(v.columns[0].c, v.columns[0].first, v.columns[0].c, v.columns[0].first);
}

void hx6620fp_fastCurve::buildSpans(const QRectF &canvasRect) const
{
    // A one-pixel solid opaque line lights exactly the pixels of its vertical runs, and a steep
    // line between neighbouring columns lights the left column from its end up to the row
    // before the right one's end, and that end in the right column. So every column is one
    // span of pixels, filled as a rectangle. Lines that the rasteriser clips, or so long that its
    // fixed-point steps may put the last row into the left column, and lines between columns
    // further apart are drawn as lines.
    View &v = view;
    v.spans.clear();
    v.lines.clear();
    const size_t n = v.columns.size();
    v.spans.reserve(static_cast<int>(n));
    std::vector<int> top(n), bottom(n);
    const int inTop = static_cast<int>(std::ceil(canvasRect.top()));
    const int inBottom = static_cast<int>(std::ceil(canvasRect.bottom())) - 1;
    for (size_t k = 0; k < n; ++k) {
        top[k] = v.columns[k].top;
        bottom[k] = v.columns[k].bottom;
    }
    for (size_t k = 1; k < n; ++k) {
        const Column &a = v.columns[k - 1], &b = v.columns[k];
        if (std::abs(a.c - b.c) != 1 || std::abs(a.last - b.first) >= kLongestJoin || a.last < inTop ||
            a.last > inBottom || b.first < inTop || b.first > inBottom) {
            v.lines += QLineF(a.c, a.last, b.c, b.first);
            continue;
        }
        const bool aLeft = a.c < b.c;
        const size_t left = aLeft ? k - 1 : k;
        const int yLeft = aLeft ? a.last : b.first, yRight = aLeft ? b.first : a.last;
        const int reach = yRight > yLeft ? yRight - 1 : yRight < yLeft ? yRight + 1 : yRight;
        top[left] = std::min(top[left], reach);
        bottom[left] = std::max(bottom[left], reach);
    }
    // Spans are held to the canvas (and a pixel beyond) so that the rectangles stay small.
    const int lowest = static_cast<int>(std::floor(canvasRect.top())) - 1;
    const int highest = static_cast<int>(std::ceil(canvasRect.bottom())) + 1;
    for (size_t k = 0; k < n; ++k) {
        const int t = std::max(lowest, top[k]), b = std::min(highest, bottom[k]);
        if (t <= b)
            v.spans += QRect(v.columns[k].c, t, 1, b - t + 1);
    }
}
