// Cost of updatePlot() plus one replot of the card panel at 800 x 600 with four channels, for
// several record lengths, with the panel's min/max-per-column curves and with plain curves
// that draw every sample. Prints the figures and their ratios; asserts nothing.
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

    const int lengths[] = {1000, 16384, 65534};
    const int rounds = 15;
    Figures fast[3], plain[3];
    measure(*app, lengths[0], rounds);  // warm-up
    for (int k = 0; k < 3; ++k)
        fast[k] = measure(*app, lengths[k], rounds);
    // What the plot costs without drawing any curve (axes, grid, canvas), for reference.
    for (QwtPlotCurve *c : app->curves)
        c->setVisible(false);
    const Figures bare = measure(*app, lengths[2], rounds);
    for (QwtPlotCurve *c : app->curves)
        c->setVisible(true);

    // The same panel with plain curves in place of its own.
    QwtPlotCurve *own[hx6620_CHANNELS];
    std::vector<std::unique_ptr<QwtPlotCurve>> plainCurves;
    for (int i = 0; i < hx6620_CHANNELS; ++i) {
        own[i] = app->curves[i];
        own[i]->detach();
        plainCurves.emplace_back(new QwtPlotCurve(own[i]->title()));
        plainCurves.back()->setPen(own[i]->pen());
        plainCurves.back()->attach(app->plot);
        app->curves[i] = plainCurves.back().get();
    }
    for (int k = 0; k < 3; ++k)
        plain[k] = measure(*app, lengths[k], rounds);
    for (int i = 0; i < hx6620_CHANNELS; ++i) {
        app->curves[i]->detach();
        app->curves[i] = own[i];
        own[i]->attach(app->plot);
    }

    std::printf("plot %dx%d canvas %dx%d, 4 channels, median of %d rounds, times in ms\n", app->width(),
                app->height(), app->plot->canvas()->width(), app->plot->canvas()->height(), rounds);
    std::printf("%8s | %12s %12s | %12s %12s | %9s\n", "scans", "min/max upd", "min/max rpl", "plain upd",
                "plain rpl", "plain/mm");
    for (int k = 0; k < 3; ++k)
        std::printf("%8d | %12.3f %12.3f | %12.3f %12.3f | %9.1f\n", lengths[k], fast[k].update, fast[k].replot,
                    plain[k].update, plain[k].replot, plain[k].update / fast[k].update);
    std::printf("without drawing curves, 65534 scans: updatePlot+replot %.3f, replot alone %.3f\n", bare.update,
                bare.replot);
    std::printf("min/max curves, 65534 vs 1000 scans: updatePlot+replot x%.2f, replot alone x%.2f (target <= 2)\n",
                fast[2].update / fast[0].update, fast[2].replot / fast[0].replot);
    std::printf("plain vs min/max at 65534 scans: updatePlot+replot x%.1f, replot alone x%.1f (target >= 10)\n",
                plain[2].update / fast[2].update, plain[2].replot / fast[2].replot);
    return 0;
}
