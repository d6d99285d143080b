/*
 * Checks the text a plot picker shows for a position, one table row at a time. Each row sets the
 * axis bounds and a unit name on a fresh picker, asks it for the text at one point and compares
 * the whole string. The rows pin down that the prefix follows the span of the axis, not the size
 * of the value, and that a custom unit gets no prefix.
 */
#include <QtTest>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

#include "myQwtPlotPicker.h"

class tst_plotPicker : public QObject
{
    Q_OBJECT
private slots:
    void trackerText_data()
    {
        // Column names and types must match the QFETCH calls in trackerText(), which look them up
        // at run time.
        QTest::addColumn<double>("xLow");
        QTest::addColumn<double>("xHigh");
        QTest::addColumn<double>("yLow");
        QTest::addColumn<double>("yHigh");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QString>("text");
        QTest::newRow("microseconds") << 0.0 << 0.00005 << -1.0 << 1.0 << "" << QPointF(0.000012, 0.5)
                                      << "12.000 us, 0.500 V";
        QTest::newRow("milliseconds") << 0.0 << 0.05 << -1.0 << 1.0 << "" << QPointF(0.012, 0.5)
                                      << "12.000 ms, 0.500 V";
        // The limit is exclusive: 0.012 reads 12.000 ms on a span of 0.05, but stays 0.012 s once
        // the span reaches 0.1.
        QTest::newRow("span exactly 0.1 s") << 0.0 << 0.1 << -1.0 << 1.0 << "" << QPointF(0.012, 0.5)
                                            << "0.012 s, 0.500 V";
        QTest::newRow("span exactly 0.0001 s") << 0.0 << 0.0001 << -1.0 << 1.0 << "" << QPointF(0.00005, 0.5)
                                               << "0.050 ms, 0.500 V";
        QTest::newRow("reversed bounds") << 0.00005 << 0.0 << -1.0 << 1.0 << "" << QPointF(0.000012, 0.5)
                                         << "12.000 us, 0.500 V";
        QTest::newRow("microvolts") << 0.0 << 1.0 << 0.0 << 0.00005 << "" << QPointF(0.5, 0.000012)
                                    << "0.500 s, 12.000 uV";
        QTest::newRow("millivolts") << 0.0 << 1.0 << -0.02 << 0.03 << "" << QPointF(0.5, -0.012)
                                    << "0.500 s, -12.000 mV";
        QTest::newRow("span exactly 0.1 V") << 0.0 << 1.0 << 0.0 << 0.1 << "" << QPointF(0.5, 0.012)
                                            << "0.500 s, 0.012 V";
        QTest::newRow("span exactly 0.0001 V") << 0.0 << 1.0 << 0.0 << 0.0001 << "" << QPointF(0.5, 0.00005)
                                               << "0.500 s, 0.050 mV";
        // A span of 0.00001 would give uV for volts; with a named unit, 0.000012 just rounds to
        // 0.000.
        QTest::newRow("custom unit never scaled") << 0.0 << 1.0 << 0.0 << 0.00001 << "bar" << QPointF(0.5, 0.000012)
                                                  << "0.500 s, 0.000 bar";
        QTest::newRow("custom unit, large value") << 0.0 << 1.0 << -1e6 << 1e6 << "kPa" << QPointF(0.5, 123456.789)
                                                  << "0.500 s, 123456.789 kPa";
        // The literal is split because a hex escape takes every hex digit after it, so a joined C
        // would become part of \xb0.
        QTest::newRow("custom unit, non-Latin name") << 0.0 << 1.0 << -1.0 << 1.0 << QString::fromUtf8("\xc2\xb0" "C")
                                                     << QPointF(0.5, 21.5) << QString::fromUtf8("0.500 s, 21.500 \xc2\xb0" "C");
    }
    void trackerText()
    {
        QFETCH(double, xLow);
        QFETCH(double, xHigh);
        QFETCH(double, yLow);
        QFETCH(double, yHigh);
        QFETCH(QString, unit);
        QFETCH(QPointF, pos);
        QFETCH(QString, text);
        // Declared before the picker so that it outlives it, as the picker is given this plot's
        // canvas.
        QwtPlot plot;
        myQwtPlotPicker picker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand, QwtPicker::AlwaysOn,
                               plot.canvas());
        // Constructor defaults have to be checked before the row's values overwrite them.
        QCOMPARE(picker.xLow, -1.0);
        QCOMPARE(picker.yHigh, 1.0);
        QVERIFY(picker.unitName.isEmpty());
        picker.xLow = xLow;
        picker.xHigh = xHigh;
        picker.yLow = yLow;
        picker.yHigh = yHigh;
        picker.unitName = unit;
        const QwtText t = picker.trackerTextF(pos);
        QCOMPARE(t.text(), text);
    }
};

QTEST_MAIN(tst_plotPicker)
#include "tst_plotPicker.moc"
