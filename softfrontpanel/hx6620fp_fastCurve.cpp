#include "hx6620fp_fastCurve.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include <qwt_painter.h>
#include <qwt_scale_map.h>
#include <qwt_series_data.h>

namespace {

// Pixel coordinates far off the canvas are held within a range that converts to int safely;
// lines towards them leave the canvas at the same place to within far less than a pixel.
double clampPixel(double p)
{
    return std::max(-1.0e9, std::min(1.0e9, p));
}

// Columns with fewer samples than this are scanned directly.
const int kScanLimit = 16;

} // namespace

hx6620fp_fastCurve::hx6620fp_fastCurve(const QString &title) : QwtPlotCurve(title)
{
}

void hx6620fp_fastCurve::dataChanged()
{
    buildIndex();
    QwtPlotCurve::dataChanged();
}

void hx6620fp_fastCurve::buildIndex()
{
    indexed = false;
    xs.clear();
    ys.clear();
    minTree.clear();
    maxTree.clear();
    const QwtSeriesData<QPointF> *series = data();
    const int n = series ? static_cast<int>(series->size()) : 0;
    if (n < 2)
        return;
    xs.resize(n);
    ys.resize(n);
    for (int i = 0; i < n; ++i) {
        const QPointF p = series->sample(static_cast<size_t>(i));
        xs[i] = p.x();
        ys[i] = p.y();
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]) || (i > 0 && xs[i] < xs[i - 1])) {
            xs.clear();
            ys.clear();
            return;
        }
    }
    leaves = 1;
    while (leaves < n)
        leaves *= 2;
    minTree.assign(2 * leaves, -1);
    maxTree.assign(2 * leaves, -1);
    for (int i = 0; i < n; ++i)
        minTree[leaves + i] = maxTree[leaves + i] = i;
    for (int k = leaves - 1; k >= 1; --k) {
        const int l = 2 * k, r = 2 * k + 1;
        const int lmin = minTree[l], rmin = minTree[r];
        minTree[k] = (rmin >= 0 && (lmin < 0 || ys[rmin] < ys[lmin])) ? rmin : lmin;
        const int lmax = maxTree[l], rmax = maxTree[r];
        maxTree[k] = (rmax >= 0 && (lmax < 0 || ys[rmax] > ys[lmax])) ? rmax : lmax;
    }
    indexed = true;
}

void hx6620fp_fastCurve::extremes(int first, int last, int &lowest, int &highest) const
{
    lowest = highest = first;
    if (last - first <= kScanLimit) {
        for (int i = first + 1; i < last; ++i) {
            if (ys[i] < ys[lowest])
                lowest = i;
            if (ys[i] > ys[highest])
                highest = i;
        }
        return;
    }
    auto take = [&](int node) {
        const int a = minTree[node], b = maxTree[node];
        if (a >= 0 && ys[a] < ys[lowest])
            lowest = a;
        if (b >= 0 && ys[b] > ys[highest])
            highest = b;
    };
    for (int l = first + leaves, r = last + leaves; l < r; l /= 2, r /= 2) {
        if (l & 1)
            take(l++);
        if (r & 1)
            take(--r);
    }
}

void hx6620fp_fastCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                   const QRectF &canvasRect, int from, int to) const
{
    const int n = static_cast<int>(xs.size());
    const bool plain = !indexed || from > to || to >= n || from < 0 || brush().style() != Qt::NoBrush ||
                       testCurveAttribute(Fitted) || xMap.pDist() <= 0.0 ||
                       !QwtPainter::roundingAlignment(painter);
    if (plain) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }

    // Samples that can reach the canvas: those within its width (plus the pen's reach) and one
    // beyond each side, whose lines enter it.
    const double reach = std::max(1.0, painter->pen().widthF()) + 2.0;
    const double s1 = xMap.invTransform(canvasRect.left() - reach);
    const double s2 = xMap.invTransform(canvasRect.right() + reach);
    const double xLo = std::min(s1, s2), xHi = std::max(s1, s2);
    int lo = static_cast<int>(std::lower_bound(xs.begin() + from, xs.begin() + to + 1, xLo) - xs.begin()) - 1;
    int hi = static_cast<int>(std::upper_bound(xs.begin() + from, xs.begin() + to + 1, xHi) - xs.begin());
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

    QPolygonF polyline;
    polyline.reserve(static_cast<int>(4 * columns + 8));
    int i = lo;
    while (i <= hi) {
        const int c = column(i);
        // First sample after i that falls into another column.
        int a = i + 1, b = hi + 1;
        while (a < b) {
            const int m = a + (b - a) / 2;
            const int cm = column(m);
            if (rising ? cm > c : cm < c)
                b = m;
            else
                a = m + 1;
        }
        const int end = a;
        int lowest, highest;
        extremes(i, end, lowest, highest);
        int picks[4] = {i, lowest, highest, end - 1};
        std::sort(picks, picks + 4);
        for (int k = 0; k < 4; ++k)
            if (k == 0 || picks[k] != picks[k - 1])
                polyline += point(picks[k]);
        i = end;
    }

    // No polygon clipping here: clipping inserts short edges along the clip border that make the
    // rasteriser shift the next vertical run into the neighbouring column. The pixel coordinates
    // are bounded above, and the paint engine clips each line exactly.
    QwtPainter::drawPolyline(painter, polyline);
}
