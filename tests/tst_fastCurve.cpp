#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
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

// A view of a curve drawn without handing it its samples again.
struct View {
    double x1, x2, y1, y2;
    QSize size;
    QPen pen;
    bool mirrored;  // time axis running right to left
};

QImage drawView(const QwtPlotCurve &curve, const View &v)
{
    QImage image(v.size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QwtScaleMap xMap, yMap;
    xMap.setScaleInterval(v.x1, v.x2);
    if (v.mirrored)
        xMap.setPaintInterval(v.size.width(), 0);
    else
        xMap.setPaintInterval(0, v.size.width());
    yMap.setScaleInterval(v.y1, v.y2);
    yMap.setPaintInterval(v.size.height(), 0);
    const_cast<QwtPlotCurve &>(curve).setPen(v.pen);
    QPainter painter(&image);
    curve.draw(&painter, xMap, yMap, QRectF(QPointF(0, 0), v.size));
    return image;
}

// Lit pixels white, the rest black.
QImage litMask(const QImage &image)
{
    QImage mask(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            mask.setPixel(x, y, qGray(image.pixel(x, y)) ? 0xffffffffu : 0xff000000u);
    return mask;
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

    // The reduced drawing is kept between replots; whatever it was made for changing makes a
    // new one: the picture is that of a curve drawing the new state for the first time.
    void keptDrawingFollowsChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("zoomed in time") << 0;
        QTest::newRow("other value range") << 1;
        QTest::newRow("larger canvas") << 2;
        QTest::newRow("record refilled in place") << 3;
        QTest::newRow("dashed pen") << 4;
        QTest::newRow("shorter record") << 5;
    }
    void keptDrawingFollowsChanges()
    {
        QFETCH(int, change);
        Record r = noisyRecord(65534, 21u);
        int n = 65534;
        hx6620fp_fastCurve kept;
        kept.setRecord(r.x.data(), r.y.data(), n);
        const View a{0.0, 65533 / 1.0e6, -10.24, 10.24, QSize(800, 400), QPen(Qt::green, 0.0), false};
        const QImage before = drawView(kept, a);
        View b = a;
        switch (change) {
        case 0: b.x1 = 0.01; b.x2 = 0.04; break;
        case 1: b.y1 = -2.0; b.y2 = 2.0; break;
        case 2: b.size = QSize(1000, 500); break;
        case 3:
            for (double &y : r.y)
                y = -0.5 * y;
            kept.setRecord(r.x.data(), r.y.data(), n);
            break;
        case 4: b.pen = QPen(Qt::green, 0.0, Qt::DashLine); break;
        case 5:
            n = 30000;
            kept.setRecord(r.x.data(), r.y.data(), n);
            break;
        }
        const QImage after = drawView(kept, b);
        hx6620fp_fastCurve fresh;
        fresh.setRecord(r.x.data(), r.y.data(), n);
        QVERIFY(after != before);
        QCOMPARE(differingPixels(after, drawView(fresh, b)), 0);
        // And back: the first view again.
        if (change != 3 && change != 5)
            QCOMPARE(differingPixels(drawView(kept, a), before), 0);
    }

    // A solid opaque pen fills one rectangle per column; it must light exactly the pixels of
    // the runs and joining lines drawn with any other pen.
    void solidPenLightsThePixelsOfTheLines_data()
    {
        QTest::addColumn<double>("x1");
        QTest::addColumn<double>("x2");
        QTest::addColumn<double>("y1");
        QTest::addColumn<double>("y2");
        QTest::addColumn<bool>("mirrored");
        const double end = 65533 / 1.0e6;
        QTest::newRow("full view") << 0.0 << end << -10.24 << 10.24 << false;
        QTest::newRow("steep, values beyond the canvas") << 0.0 << end << -0.5 << 0.5 << false;
        QTest::newRow("zoomed inside") << 0.01 << 0.03 << -2.0 << 2.0 << false;
        QTest::newRow("two samples per column") << 0.0 << 0.0016 << -3.0 << 3.0 << false;
        QTest::newRow("time running right to left") << 0.0 << end << -10.24 << 10.24 << true;
    }
    void solidPenLightsThePixelsOfTheLines()
    {
        QFETCH(double, x1);
        QFETCH(double, x2);
        QFETCH(double, y1);
        QFETCH(double, y2);
        QFETCH(bool, mirrored);
        const Record r = noisyRecord(65534, 77u);
        hx6620fp_fastCurve fast;
        fast.setRecord(r.x.data(), r.y.data(), 65534);
        View v{x1, x2, y1, y2, QSize(800, 400), QPen(Qt::green, 0.0), mirrored};
        const QImage solid = litMask(drawView(fast, v));
        v.pen = QPen(QColor(0, 255, 0, 200), 0.0);
        const QImage lines = litMask(drawView(fast, v));
        QCOMPARE(differingPixels(solid, lines), 0);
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

    // An SVG file keeps no clip: the curve is cut at the canvas there, as the screen shows it,
    // and no part of it runs along the frame. A sine of 2 V in a view of -1 .. 1 V.
    void svgIsCutAtTheCanvas()
    {
        const int n = 1000;
        Record r;
        for (int i = 0; i < n; ++i) {
            r.x.push_back(i / 1.0e6);
            r.y.push_back(2.0 * std::sin(2 * M_PI * 3.0 * i / n));
        }
        // Each run of samples within the view is one line, from where it enters to where it leaves.
        int runs = 0;
        for (int i = 0; i < n; ++i)
            if (std::fabs(r.y[i]) <= 1.0 && (i == 0 || std::fabs(r.y[i - 1]) > 1.0))
                ++runs;

        hx6620fp_fastCurve curve;
        curve.setSamples(r.x.data(), r.y.data(), n);
        curve.setPen(QPen(Qt::green, 0));
        const QRectF canvas(0, 0, 800, 400);
        QwtScaleMap xMap, yMap;
        xMap.setScaleInterval(0.0, (n - 1) / 1.0e6);
        xMap.setPaintInterval(0, 800);
        yMap.setScaleInterval(-1.0, 1.0);
        yMap.setPaintInterval(400, 0);
        QByteArray svg;
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(QSize(800, 400));
        {
            QPainter painter(&generator);
            curve.draw(&painter, xMap, yMap, canvas);
        }
        const QRegularExpression pointsAttr("points=\"([^\"]*)\"");
        int lines = 0, points = 0;
        for (auto m = pointsAttr.globalMatch(QString::fromUtf8(svg)); m.hasNext();) {
            ++lines;
            QPointF previous(-1, -1);
            for (const QString &pair : m.next().captured(1).split(' ', Qt::SkipEmptyParts)) {
                const QStringList xy = pair.split(',');
                QCOMPARE(xy.size(), 2);
                const QPointF p(xy[0].toDouble(), xy[1].toDouble());
                ++points;
                QVERIFY2(p.y() >= -0.01 && p.y() <= 400.01 && p.x() >= -0.01 && p.x() <= 800.01,
                         qPrintable(pair));
                const bool onFrame = std::fabs(p.y()) < 0.01 || std::fabs(p.y() - 400) < 0.01;
                const bool previousOnFrame = std::fabs(previous.y()) < 0.01 || std::fabs(previous.y() - 400) < 0.01;
                QVERIFY2(!(onFrame && previousOnFrame), "a line along the frame");
                previous = p;
            }
        }
        QCOMPARE(lines, runs);
        QVERIFY(points > 2 * runs);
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

    // Samples the reduction cannot order (x not ascending, non-finite values) are drawn plainly;
    // a sample that is not finite is skipped: the picture is that of the finite runs, each
    // drawn as a curve of its own.
    void unorderedSamplesDrawPlainly_data()
    {
        QTest::addColumn<int>("spoil");
        QTest::newRow("x descending once") << 0;
        QTest::newRow("NaN value") << 1;
        QTest::newRow("infinite time") << 2;
        QTest::newRow("infinite values in a row") << 3;
    }
    void unorderedSamplesDrawPlainly()
    {
        QFETCH(int, spoil);
        Record r = noisyRecord(20000, 5u);
        std::vector<std::pair<int, int>> runs{{0, 19999}};
        if (spoil == 0) {
            std::swap(r.x[100], r.x[101]);
        } else if (spoil == 1) {
            r.y[50] = std::nan("");
            runs = {{0, 49}, {51, 19999}};
        } else if (spoil == 2) {
            r.x[19999] = INFINITY;
            runs = {{0, 19998}};
        } else {
            r.y[7000] = INFINITY;
            r.y[7001] = -INFINITY;
            r.y[7002] = INFINITY;
            runs = {{0, 6999}, {7003, 19999}};
        }
        QImage a(800, 400, QImage::Format_RGB32);
        a.fill(Qt::black);
        for (const auto &run : runs) {
            Record part;
            part.x.assign(r.x.begin() + run.first, r.x.begin() + run.second + 1);
            part.y.assign(r.y.begin() + run.first, r.y.begin() + run.second + 1);
            QwtPlotCurve plain;
            const QImage one = render(plain, part, 0.0, 0.02, -10.0, 10.0, 0.0);
            QPainter p(&a);
            p.setCompositionMode(QPainter::CompositionMode_Lighten);
            p.drawImage(0, 0, one);
        }
        hx6620fp_fastCurve fast;
        const QImage b = render(fast, r, 0.0, 0.02, -10.0, 10.0, 0.0);
        QVERIFY(!fast.reducible());
        QCOMPARE(differingPixels(a, b), 0);
    }

    // No line leads to or from a sample that is not finite.
    void nonFiniteSampleBreaksTheLine_data()
    {
        QTest::addColumn<double>("bad");
        QTest::addColumn<bool>("inTime");
        QTest::newRow("NaN value") << double(NAN) << false;
        QTest::newRow("+inf value") << double(INFINITY) << false;
        QTest::newRow("-inf value") << double(-INFINITY) << false;
        QTest::newRow("NaN time") << double(NAN) << true;
        QTest::newRow("-inf time") << double(-INFINITY) << true;
    }
    void nonFiniteSampleBreaksTheLine()
    {
        QFETCH(double, bad);
        QFETCH(bool, inTime);
        // A flat line at 0 over x = 0..4 with its middle sample spoilt: columns 0..200 and
        // 600..800 are lit, nothing between x = 1 and x = 3.
        Record r{{0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}};
        (inTime ? r.x : r.y)[2] = bad;
        hx6620fp_fastCurve fast;
        const QImage image = render(fast, r, 0.0, 4.0, -1.0, 1.0, 0.0);
        const auto columns = columnExtremes(image);
        for (int x = 5; x < 195; ++x)
            QVERIFY2(columns[size_t(x)].first == 200, qPrintable(QString::number(x)));
        for (int x = 205; x < 595; ++x)
            QVERIFY2(columns[size_t(x)].first < 0, qPrintable(QString::number(x)));
        for (int x = 605; x < 795; ++x)
            QVERIFY2(columns[size_t(x)].first == 200, qPrintable(QString::number(x)));
    }

    // The bounds leave out every sample with a coordinate that is not finite, whatever the
    // record's length; with none finite the rectangle is invalid, so an axis ignores it.
    void boundsIgnoreNonFiniteSamples_data()
    {
        QTest::addColumn<QVector<double>>("xs");
        QTest::addColumn<QVector<double>>("ys");
        QTest::addColumn<QRectF>("bounds");  // invalid: none finite
        const double inf = INFINITY, nan = NAN;
        const QRectF none(1.0, 1.0, -2.0, -2.0);
        QTest::newRow("one -inf") << QVector<double>{0.0} << QVector<double>{-inf} << none;
        QTest::newRow("one +inf") << QVector<double>{0.0} << QVector<double>{inf} << none;
        QTest::newRow("one NaN") << QVector<double>{0.0} << QVector<double>{nan} << none;
        QTest::newRow("one finite") << QVector<double>{0.5} << QVector<double>{2.0} << QRectF(0.5, 2.0, 0.0, 0.0);
        QTest::newRow("one in infinite time") << QVector<double>{inf} << QVector<double>{2.0} << none;
        QTest::newRow("two, both infinite")
            << QVector<double>{0.0, 1.0} << QVector<double>{-inf, inf} << none;
        QTest::newRow("all NaN") << QVector<double>{0, 1, 2, 3, 4} << QVector<double>{nan, nan, nan, nan, nan} << none;
        QTest::newRow("NaN amid")
            << QVector<double>{0, 1, 2} << QVector<double>{1.0, nan, 3.0} << QRectF(QPointF(0, 1), QPointF(2, 3));
        QTest::newRow("infinite ends")
            << QVector<double>{0, 1, 2, 3} << QVector<double>{-inf, -1.0, 0.5, inf}
            << QRectF(QPointF(1, -1), QPointF(2, 0.5));
        QTest::newRow("infinite last time")
            << QVector<double>{0, 1, 2, inf} << QVector<double>{5.0, -1.0, 0.5, 9.0}
            << QRectF(QPointF(0, -1), QPointF(2, 5));
        QTest::newRow("NaN time")
            << QVector<double>{0, nan, 2} << QVector<double>{5.0, 9.0, 0.5} << QRectF(QPointF(0, 0.5), QPointF(2, 5));
        // Long enough for the blocks of the index: one bad sample deep inside.
        QVector<double> x(1000), y(1000);
        for (int i = 0; i < 1000; ++i) {
            x[i] = i;
            y[i] = (i % 10) * 0.1;
        }
        y[517] = -inf;
        QTest::newRow("1000 samples, one -inf") << x << y << QRectF(QPointF(0, 0), QPointF(999, 0.9));
        y.fill(nan);
        QTest::newRow("1000 samples, all NaN") << x << y << none;
    }
    void boundsIgnoreNonFiniteSamples()
    {
        QFETCH(QVector<double>, xs);
        QFETCH(QVector<double>, ys);
        QFETCH(QRectF, bounds);
        hx6620fp_fastCurve bySamples, byRecord;
        bySamples.setSamples(xs.constData(), ys.constData(), xs.size());
        byRecord.setRecord(xs.constData(), ys.constData(), xs.size());
        // The curves' own bounds and those of the record they refer to.
        for (const QRectF &got : {bySamples.boundingRect(), byRecord.boundingRect(), byRecord.data()->boundingRect()}) {
            if (bounds.width() < 0) {
                QVERIFY(got.width() < 0 && got.height() < 0);
            } else {
                QCOMPARE(got, bounds);
            }
        }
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
