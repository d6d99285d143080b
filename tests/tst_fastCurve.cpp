#include <QtTest>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>
#include <vector>

#include <qwt_painter.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>

#include "hx6620fp_fastCurve.h"

namespace {

struct Record {
    std::vector<double> x, y;
};

// Noise with isolated one-sample spikes, the case a decimating drawing gets wrong.
Record noisyRecord(int n, unsigned seed)
{
    Record r;
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::uniform_int_distribution<int> pick(0, n - 1);
    r.x.resize(n);
    r.y.resize(n);
    for (int i = 0; i < n; ++i) {
        r.x[i] = i / 1.0e6;
        r.y[i] = std::sin(2 * M_PI * 3.0 * i / n) + noise(gen);
    }
    for (int k = 0; k < 12; ++k)
        r.y[pick(gen)] = (k % 2 ? 9.0 : -9.0);
    return r;
}

// Draws one curve onto a black image the way the plot canvas does.
QImage render(QwtPlotCurve &curve, const Record &r, double x1, double x2, double y1, double y2, double penWidth,
              QSize size = QSize(800, 400))
{
    curve.setSamples(r.x.data(), r.y.data(), static_cast<int>(r.x.size()));
    curve.setPen(QPen(Qt::green, penWidth));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QwtScaleMap xMap, yMap;
    xMap.setScaleInterval(x1, x2);
    xMap.setPaintInterval(0, size.width());
    yMap.setScaleInterval(y1, y2);
    yMap.setPaintInterval(size.height(), 0);
    QPainter painter(&image);
    curve.draw(&painter, xMap, yMap, QRectF(QPointF(0, 0), size));
    return image;
}

// Topmost and bottommost lit row of every column; -1 for an empty column.
std::vector<std::pair<int, int>> columnExtremes(const QImage &image)
{
    std::vector<std::pair<int, int>> out(image.width(), {-1, -1});
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(line[x]) == 0)
                continue;
            if (out[x].first < 0)
                out[x].first = y;
            out[x].second = y;
        }
    }
    return out;
}

int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

class tst_fastCurve : public QObject
{
    Q_OBJECT
private slots:
    void samePictureAsPlainDrawing_data()
    {
        QTest::addColumn<int>("scans");
        QTest::addColumn<double>("x1");
        QTest::addColumn<double>("x2");
        QTest::addColumn<double>("y1");
        QTest::addColumn<double>("y2");
        QTest::addColumn<double>("penWidth");
        const double end = 65533 / 1.0e6;
        QTest::newRow("full view") << 65534 << 0.0 << end << -10.24 << 10.24 << 0.0;
        QTest::newRow("full view, wide pen") << 65534 << 0.0 << end << -10.24 << 10.24 << 3.0;
        QTest::newRow("zoomed inside") << 65534 << 0.01 << 0.03 << -2.0 << 2.0 << 0.0;
        QTest::newRow("values beyond the canvas") << 65534 << 0.0 << end << -0.5 << 0.5 << 0.0;
        QTest::newRow("view wider than the record") << 16384 << -0.02 << 0.05 << -10.0 << 10.0 << 0.0;
        QTest::newRow("view past the end") << 65534 << 0.06 << 0.1 << -10.0 << 10.0 << 0.0;
        QTest::newRow("few samples per column") << 4000 << 0.0 << 0.004 << -10.0 << 10.0 << 0.0;
        QTest::newRow("fewer samples than columns") << 500 << 0.0 << 0.0005 << -10.0 << 10.0 << 0.0;
    }
    void samePictureAsPlainDrawing()
    {
        QFETCH(int, scans);
        QFETCH(double, x1);
        QFETCH(double, x2);
        QFETCH(double, y1);
        QFETCH(double, y2);
        QFETCH(double, penWidth);
        const Record r = noisyRecord(scans, 1234u + scans);
        QwtPlotCurve plain;
        plain.setPaintAttribute(QwtPlotCurve::ClipPolygons, false);
        hx6620fp_fastCurve fast;
        const QImage a = render(plain, r, x1, x2, y1, y2, penWidth);
        const QImage b = render(fast, r, x1, x2, y1, y2, penWidth);
        QVERIFY(fast.reducible());
        // Where a run of the line ends, the rasteriser lights its last pixel or not depending on
        // the turn that follows, so the lit span of a column may differ by one pixel, never more.
        // (Wide pens are drawn through every sample.) Spikes make the column extremes, so a lost spike
        // would show here as a difference of many pixels.
        const int slack = 1 + static_cast<int>(penWidth / 2);
        const auto ea = columnExtremes(a), eb = columnExtremes(b);
        for (int x = 0; x < a.width(); ++x) {
            const bool same = (ea[x].first < 0) == (eb[x].first < 0) &&
                              std::abs(ea[x].first - eb[x].first) <= slack &&
                              std::abs(ea[x].second - eb[x].second) <= slack;
            if (!same)
                QFAIL(qPrintable(QString("column %1: plain %2..%3, reduced %4..%5")
                                     .arg(x).arg(ea[x].first).arg(ea[x].second).arg(eb[x].first).arg(eb[x].second)));
        }
    }

    // A lone spike of one sample among tens of thousands reaches its full height.
    void loneSpikeIsDrawn_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<double>("height");
        QTest::newRow("up, middle") << 32000 << 9.5;
        QTest::newRow("down, middle") << 32001 << -9.5;
        QTest::newRow("first sample") << 0 << 9.5;
        QTest::newRow("near the end") << 65400 << -9.5;
    }
    void loneSpikeIsDrawn()
    {
        QFETCH(int, at);
        QFETCH(double, height);
        Record r;
        r.x.resize(65534);
        r.y.assign(65534, 0.0);
        for (int i = 0; i < 65534; ++i)
            r.x[i] = i / 1.0e6;
        r.y[at] = height;
        hx6620fp_fastCurve fast;
        const QImage b = render(fast, r, 0.0, 65533 / 1.0e6, -10.24, 10.24, 0.0);
        const int column = qRound(r.x[at] / (65533 / 1.0e6) * 800);
        const int row = qRound((10.24 - height) / 20.48 * 400);
        const auto eb = columnExtremes(b);
        bool reached = false;
        for (int x = std::max(0, column - 1); x <= std::min(799, column + 1); ++x)
            reached = reached || (height > 0 ? eb[x].first <= row + 1 : eb[x].second >= row - 1);
        QVERIFY2(reached, qPrintable(QString("spike at column %1 row %2 not drawn").arg(column).arg(row)));
    }

    // Output that is not aligned to pixels (vector formats, scaled painters) is drawn through
    // every sample.
    void unalignedOutputIsDrawnPlainly()
    {
        const Record r = noisyRecord(65534, 99u);
        QwtPainter::setRoundingAlignment(false);
        QwtPlotCurve plain;
        hx6620fp_fastCurve fast;
        const QImage a = render(plain, r, 0.0, 0.065533, -10.24, 10.24, 0.0);
        const QImage b = render(fast, r, 0.0, 0.065533, -10.24, 10.24, 0.0);
        QwtPainter::setRoundingAlignment(true);
        QCOMPARE(differingPixels(a, b), 0);
    }

    // The curve keeps every sample: read-out and zoom see the exact record.
    void keepsEverySample()
    {
        const Record r = noisyRecord(65534, 7u);
        hx6620fp_fastCurve fast;
        fast.setSamples(r.x.data(), r.y.data(), 65534);
        QCOMPARE(static_cast<int>(fast.dataSize()), 65534);
        for (int i : {0, 1, 30000, 65533}) {
            QCOMPARE(fast.sample(i).x(), r.x[i]);
            QCOMPARE(fast.sample(i).y(), r.y[i]);
        }
    }

    // The panel hands records over with setRecord(): converted on the way in, storage kept.
    void setRecordConvertsAndKeepsStorage()
    {
        const Record r = noisyRecord(65534, 11u);
        hx6620fp_fastCurve byRecord, bySamples;
        byRecord.setRecord(r.x.data(), r.y.data(), 65534);
        QVERIFY(byRecord.reducible());
        const QwtSeriesData<QPointF> *first = byRecord.data();
        QCOMPARE(static_cast<int>(byRecord.dataSize()), 65534);
        QCOMPARE(byRecord.sample(777).y(), r.y[777]);

        byRecord.setRecord(r.x.data(), r.y.data(), 1000, true, 0.5, -2.0);
        QVERIFY(byRecord.data() == first);
        QCOMPARE(static_cast<int>(byRecord.dataSize()), 1000);
        QCOMPARE(byRecord.sample(999).x(), r.x[999]);
        QCOMPARE(byRecord.sample(999).y(), (r.y[999] - 0.5) * -2.0);
        QCOMPARE(byRecord.boundingRect().right(), r.x[999]);

        byRecord.setRecord(r.x.data(), r.y.data(), 65534);
        const QImage a = render(bySamples, r, 0.0, 0.065533, -10.24, 10.24, 0.0);
        QImage b(a.size(), a.format());
        b.fill(Qt::black);
        QwtScaleMap xMap, yMap;
        xMap.setScaleInterval(0.0, 0.065533);
        xMap.setPaintInterval(0, 800);
        yMap.setScaleInterval(-10.24, 10.24);
        yMap.setPaintInterval(400, 0);
        byRecord.setPen(QPen(Qt::green, 0.0));
        QPainter painter(&b);
        byRecord.draw(&painter, xMap, yMap, QRectF(0, 0, 800, 400));
        painter.end();
        QCOMPARE(differingPixels(a, b), 0);

        byRecord.setRecord(nullptr, nullptr, 0);
        QCOMPARE(static_cast<int>(byRecord.dataSize()), 0);
        QVERIFY(!byRecord.reducible());
    }

    void boundingRectFromIndex()
    {
        Record r = noisyRecord(50000, 3u);
        r.y[31] = 12.5;
        r.y[49999] = -12.5;
        hx6620fp_fastCurve fast;
        QwtPlotCurve plain;
        fast.setSamples(r.x.data(), r.y.data(), 50000);
        plain.setSamples(r.x.data(), r.y.data(), 50000);
        QCOMPARE(fast.boundingRect(), plain.boundingRect());
    }

    // Samples the reduction cannot order (x not ascending, non-finite values) are drawn plainly.
    void unorderedSamplesDrawPlainly_data()
    {
        QTest::addColumn<int>("spoil");
        QTest::newRow("x descending once") << 0;
        QTest::newRow("NaN value") << 1;
        QTest::newRow("infinite time") << 2;
    }
    void unorderedSamplesDrawPlainly()
    {
        QFETCH(int, spoil);
        Record r = noisyRecord(20000, 5u);
        if (spoil == 0)
            std::swap(r.x[100], r.x[101]);
        else if (spoil == 1)
            r.y[50] = std::nan("");
        else
            r.x[19999] = INFINITY;
        QwtPlotCurve plain;
        hx6620fp_fastCurve fast;
        const QImage a = render(plain, r, 0.0, 0.02, -10.0, 10.0, 0.0);
        const QImage b = render(fast, r, 0.0, 0.02, -10.0, 10.0, 0.0);
        QVERIFY(!fast.reducible());
        QCOMPARE(differingPixels(a, b), 0);
    }

    void emptyAndSingleSampleRecordsDrawNothingWrong()
    {
        hx6620fp_fastCurve fast;
        QImage black(800, 400, QImage::Format_RGB32);
        black.fill(Qt::black);
        Record r;
        QCOMPARE(differingPixels(render(fast, r, 0, 1, -1, 1, 0), black), 0);
        QVERIFY(!fast.reducible());
        r.x = {0.5};
        r.y = {0.0};
        render(fast, r, 0, 1, -1, 1, 0);
        QVERIFY(!fast.reducible());
    }
};

QTEST_MAIN(tst_fastCurve)
#include "tst_fastCurve.moc"
