// Curve that keeps every sample but draws, per pixel column of the view, only the samples that
// shape the picture there: the first, the lowest, the highest and the last. The drawn line covers
// the same pixels as a line through all samples, at a cost that follows the canvas width.
#pragma once

#include <vector>

#include <qwt_plot_curve.h>

class hx6620fp_fastCurve : public QwtPlotCurve
{
public:
    explicit hx6620fp_fastCurve(const QString &title = QString());

    // True while the samples allow the reduced drawing (x ascending, all values finite).
    bool reducible() const { return indexed; }

    // From the extremes index instead of a pass over every sample.
    QRectF boundingRect() const override;

    // Takes a record of n samples (x, y), with y converted to (y - offset) * mult when convert
    // is set. The curve keeps its own copy, and keeps its storage from record to record, so
    // that a record no longer than an earlier one allocates nothing. n 0 empties the curve.
    void setRecord(const double *x, const double *y, int n, bool convert = false, double offset = 0.0,
                   double mult = 1.0);

protected:
    void dataChanged() override;
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                   int from, int to) const override;

private:
    class Record;
    void buildIndex();
    // Index of the lowest and of the highest y among the samples first .. last - 1.
    void extremes(int first, int last, int &lowest, int &highest) const;

    bool indexed = false;
    int count = 0;
    // The series' own arrays when it has them, else copies.
    const double *xs = nullptr;
    const double *ys = nullptr;
    std::vector<double> xCopy, yCopy;
    // Index of the lowest and of the highest sample of each block of kBlock samples.
    std::vector<int> blockLow, blockHigh;
};
