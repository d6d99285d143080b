// What a user waits for when the panel's plot shows four channels, at 800 x 600 and at 1920 x 1080,
// for records of 100 to 65 536 scans: a new record (updatePlot() and the replot that shows it, as
// after every acquisition) and a redraw of the record shown, each beside its reference, the empty
// canvas (axes and grid, no curve), timed in alternating rounds. Prints medians and ratios;
// asserts nothing.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>

#include "ModalAnswerer.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_fastCurve.h"
#include "hx6620fp_tables.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A record like the card's: per channel a sine with noise and a few one-sample spikes.
void fillRecord(hx6620fp_App &app, int scans)
{
    // The panel's curves refer to its buffers: emptied before these are refilled, as the panel does.
    for (QwtPlotCurve *c : app.curves) {
        if (auto *fast = dynamic_cast<hx6620fp_fastCurve *>(c))
            fast->setRecord(nullptr, nullptr, 0);
        else
            c->setSamples(QVector<QPointF>());
    }
    std::mt19937 gen(42u);
    std::normal_distribution<double> noise(0.0, 0.05);
    app.chanPattern = 0xF;
    app.nChans = 4;
    app.scans = scans;
    app.timeBuf.resize(scans);
    app.daqBuf.assign(static_cast<size_t>(4) * scans, 0.0);
    app.bufSize = 4 * scans;
    for (int j = 0; j < scans; ++j)
        app.timeBuf[j] = j / 1.0e6;
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < scans; ++j)
            app.daqBuf[static_cast<size_t>(c) * scans + j] =
                (c + 1) * 0.5 * std::sin(2 * M_PI * (c + 1) * j / scans) + noise(gen) + (j % 9973 == 0 ? 5.0 : 0.0);
    app.plot->setAxisScale(QwtPlot::xBottom, 0.0, (scans - 1) / 1.0e6);
}

// Paints the canvas now, redrawing every item (the backing store is invalidated by replot()).
void replotNow(hx6620fp_App &app)
{
    app.plot->replot();
    app.plot->canvas()->repaint();
}

// One case: the empty canvas (no curve drawn), a new record (updatePlot() and the replot
// that shows it) and a redraw of the record shown, timed in alternating rounds.
struct Case {
    double empty = 0.0, fresh = 0.0, redraw = 0.0;  // ms, medians
    double index = 0.0;  // of fresh: updatePlot() and the curves' index of the record
};

void setCurvesVisible(hx6620fp_App &app, bool on)
{
    app.plot->setAutoReplot(false);
    for (QwtPlotCurve *c : app.curves)
        c->setVisible(on);
    app.plot->setAutoReplot(true);
}

Case measureCase(hx6620fp_App &app, int scans, int rounds)
{
    fillRecord(app, scans);
    app.updatePlot();
    replotNow(app);
    std::vector<double> empty, fresh, redraw, index;
    QElapsedTimer t;
    for (int r = 0; r < rounds; ++r) {
        setCurvesVisible(app, false);
        t.start();
        replotNow(app);
        empty.push_back(t.nsecsElapsed() / 1.0e6);
        setCurvesVisible(app, true);
        t.start();
        app.updatePlot();
        // The curves' index of the new record, built here rather than in the replot.
        for (QwtPlotCurve *c : app.curves)
            c->boundingRect();
        index.push_back(t.nsecsElapsed() / 1.0e6);
        replotNow(app);
        fresh.push_back(t.nsecsElapsed() / 1.0e6);
        t.start();
        replotNow(app);
        redraw.push_back(t.nsecsElapsed() / 1.0e6);
    }
    return {median(empty), median(fresh), median(redraw), median(index)};
}

void runSize(hx6620fp_App &app, int width, int height)
{
    app.resize(width, height);
    QApplication::processEvents();
    const int lengths[] = {100, 1000, 4096, 16384, 65536};
    const int rounds = 41;
    measureCase(app, 1000, rounds);  // warm-up
    std::printf("\nwindow %dx%d canvas %dx%d, 4 channels, median of %d alternating rounds, times in ms\n",
                app.width(), app.height(), app.plot->canvas()->width(), app.plot->canvas()->height(), rounds);
    std::printf("%8s | %8s | %8s %7s %8s | %8s %7s\n", "scans", "empty", "new rec", "ratio", "of: index", "redraw",
                "ratio");
    for (int scans : lengths) {
        const Case c = measureCase(app, scans, rounds);
        std::printf("%8d | %8.3f | %8.3f %6.2fx %8.3f | %8.3f %6.2fx\n", scans, c.empty, c.fresh, c.fresh / c.empty,
                    c.index, c.redraw, c.redraw / c.empty);
    }
    std::printf("reference: the empty canvas (axes, grid, no curve drawn); targets: new record <= 1.5x, "
                "redraw <= 1.2x; index: updatePlot() and the curves' index of the new record\n");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTemporaryDir profile;
    qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
    hx6620_fc fc;
    hx6500fp_setModelText(fc.modelText());

    ModalAnswerer answerer;
    answerer.answerText("Run In Demo Mode");
    auto app = std::make_unique<hx6620fp_App>(&fc);
    answerer.waitDone(5000);
    app->resize(800, 600);
    app->show();
    if (!QTest::qWaitForWindowExposed(app.get()))
        std::printf("warning: window not exposed; figures may not include painting\n");

    runSize(*app, 800, 600);
    runSize(*app, 1920, 1080);
    return 0;
}
