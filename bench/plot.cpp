// Cost of updatePlot() plus one replot of the card panel with four channels, at 800 x 600 and at
// 1920 x 1080, for several record lengths: with the panel's min/max-per-column curves, with the
// plot library's curve as it comes (its default filtering on) and with its plainest form (both
// filtering attributes off, every sample drawn). Prints the figures and their ratios; asserts nothing.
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

struct Figures {
    double update = 0.0;  // updatePlot() + replot, ms
    double replot = 0.0;  // replot alone, ms
};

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

Figures measure(hx6620fp_App &app, int scans, int rounds)
{
    fillRecord(app, scans);
    app.updatePlot();
    replotNow(app);
    std::vector<double> update, replot;
    QElapsedTimer t;
    for (int r = 0; r < rounds; ++r) {
        t.start();
        app.updatePlot();
        replotNow(app);
        update.push_back(t.nsecsElapsed() / 1.0e6);
        t.start();
        replotNow(app);
        replot.push_back(t.nsecsElapsed() / 1.0e6);
    }
    return {median(update), median(replot)};
}

// Puts plot-library curves in place of the panel's own; returns them (the panel's are detached).
std::vector<std::unique_ptr<QwtPlotCurve>> swapInLibraryCurves(hx6620fp_App &app, QwtPlotCurve **own, bool plain)
{
    std::vector<std::unique_ptr<QwtPlotCurve>> curves;
    for (int i = 0; i < hx6620_CHANNELS; ++i) {
        own[i] = app.curves[i];
        own[i]->detach();
        curves.emplace_back(new QwtPlotCurve(own[i]->title()));
        curves.back()->setPen(own[i]->pen());
        if (plain) {
            curves.back()->setPaintAttribute(QwtPlotCurve::ClipPolygons, false);
            curves.back()->setPaintAttribute(QwtPlotCurve::FilterPoints, false);
        }
        curves.back()->attach(app.plot);
        app.curves[i] = curves.back().get();
    }
    return curves;
}

void restoreOwnCurves(hx6620fp_App &app, QwtPlotCurve **own)
{
    for (int i = 0; i < hx6620_CHANNELS; ++i) {
        app.curves[i]->detach();
        app.curves[i] = own[i];
        own[i]->attach(app.plot);
    }
}

void runSize(hx6620fp_App &app, int width, int height)
{
    app.resize(width, height);
    QApplication::processEvents();
    const int lengths[] = {1000, 16384, 65534};
    const int rounds = 15;
    Figures fast[3], library[3], plain[3];
    measure(app, lengths[0], rounds); // warm-up
    for (int k = 0; k < 3; ++k)
        fast[k] = measure(app, lengths[k], rounds);
    // What the plot costs without drawing any curve (axes, grid, canvas), for reference.
    for (QwtPlotCurve *c : app.curves)
        c->setVisible(false);
    const Figures bare = measure(app, lengths[2], rounds);
    for (QwtPlotCurve *c : app.curves)
        c->setVisible(true);

    QwtPlotCurve *own[hx6620_CHANNELS];
    for (int variant = 0; variant < 2; ++variant) {
        auto curves = swapInLibraryCurves(app, own, variant == 1);
        for (int k = 0; k < 3; ++k)
            (variant == 0 ? library : plain)[k] = measure(app, lengths[k], rounds);
        restoreOwnCurves(app, own);
    }

    std::printf("\nwindow %dx%d canvas %dx%d, 4 channels, median of %d rounds, times in ms\n", app.width(),
                app.height(), app.plot->canvas()->width(), app.plot->canvas()->height(), rounds);
    std::printf("%8s | %11s %11s | %11s %11s | %11s %11s\n", "scans", "min/max upd", "min/max rpl", "default upd",
                "default rpl", "plain upd", "plain rpl");
    for (int k = 0; k < 3; ++k)
        std::printf("%8d | %11.3f %11.3f | %11.3f %11.3f | %11.3f %11.3f\n", lengths[k], fast[k].update,
                    fast[k].replot, library[k].update, library[k].replot, plain[k].update, plain[k].replot);
    std::printf("empty canvas (no curve drawn), 65534 scans: updatePlot+replot %.3f, replot alone %.3f\n",
                bare.update, bare.replot);
    std::printf("min/max curves, growth 65534 vs 1000 scans: updatePlot+replot x%.2f, replot alone x%.2f\n",
                fast[2].update / fast[0].update, fast[2].replot / fast[0].replot);
    std::printf("min/max replot at 65534 scans vs empty canvas: x%.2f (target <= 1.5)\n",
                fast[2].replot / bare.replot);
    std::printf("speed-up at 65534 scans, updatePlot+replot / replot alone: vs plain x%.1f / x%.1f (target >= 10), "
                "vs default x%.1f / x%.1f\n",
                plain[2].update / fast[2].update, plain[2].replot / fast[2].replot,
                library[2].update / fast[2].update, library[2].replot / fast[2].replot);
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
