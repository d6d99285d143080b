// Curve that keeps every sample but draws, per pixel column of the view, only the samples that
// shape the picture there: the first, the lowest, the highest and the last. The drawn line covers
// the same pixels as a line through all samples, at a cost that follows the canvas width.
#pragma once

#include <vector>

#include <QLineF>
#include <QRect>
#include <QVector>

#include <qwt_plot_curve.h>

class hx6620fp_fastCurve : public QwtPlotCurve
{
public:
    explicit hx6620fp_fastCurve(const QString &title = QString());

    // True while the samples allow the reduced drawing (x ascending, all values finite).
    bool reducible() const;

    // From the extremes index instead of a pass over every sample. Samples with a coordinate
    // that is not finite are left out; with none finite the rectangle is invalid (width and
    // height negative), so that an autoscaled axis keeps its range.
    QRectF boundingRect() const override;

    // Takes a record of n samples (x, y). The curve refers to x, and to y unless convert is set:
    // both must stay in place and unchanged until the next record or until the curve is emptied.
    // With convert the curve keeps (y - offset) * mult in storage it keeps from record to record.
    // n 0 empties the curve.
    void setRecord(const double *x, const double *y, int n, bool convert = false, double offset = 0.0,
                   double mult = 1.0);

protected:
    void dataChanged() override;
    // Draws the runs of samples with finite coordinates one by one: a sample that is not
    // finite is skipped, and no line leads to or from it.
    void drawSeries(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                    int from, int to) const override;
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                   int from, int to) const override;

private:
    // Vector output: the lines through every sample, cut at the canvas.
    void drawCutLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                      int from, int to) const;
    class Record;
    // The index is built at its first use after the samples change.
    struct Index {
        bool stale = true;
        bool reducible = false;
        int count = 0;
        // The series' own arrays when it has them, else copies.
        const double *xs = nullptr;
        const double *ys = nullptr;
        std::vector<double> xCopy, yCopy;
        // Lowest and highest y of each block of kBlock samples, and of all samples.
        std::vector<double> blockLow, blockHigh;
        double low = 0.0, high = 0.0;
        // Bounds of the samples with finite coordinates (all of them when reducible).
        bool hasBounds = false;
        QRectF bounds;
    };
    const Index &index() const;
    void buildIndex() const;
    // Bounds of the first n samples whose coordinates are both finite, into d.
    static void finiteBounds(const QwtSeriesData<QPointF> *series, int n, Index &d);
    // Lowest and highest y among the samples first .. last - 1.
    void extremes(int first, int last, double &lowest, double &highest) const;

    // One pixel column of the reduced drawing: its samples' first, last, topmost and
    // bottommost pixel row.
    struct Column {
        int c, first, last, top, bottom;
    };
    // The reduced drawing of the last view drawn, with what it was worked out for.
    struct View {
        bool valid = false;
        bool solid = false;
        int lo = 0, hi = 0;
        QRectF rect;
        double xs1 = 0, xs2 = 0, xp1 = 0, xp2 = 0, ys1 = 0, ys2 = 0, yp1 = 0, yp2 = 0;
        std::vector<Column> columns;
        // Solid pens: one rectangle per column, and lines only between columns further apart.
        QVector<QRect> spans;
        // Other pens: the lines between columns and the vertical runs.
        QVector<QLineF> lines;
    };
    // Columns of the samples lo .. hi in the view, into view.columns.
    void reduce(const QwtScaleMap &xMap, const QwtScaleMap &yMap, int lo, int hi, int columns) const;
    void buildSpans(const QRectF &canvasRect) const;
    void buildLines() const;

    mutable Index idx;
    mutable View view;
};
