/*
 * Runs further measurements of a record on a pool thread and hands the results to four tabs.
 * measure() copies the samples into inputs and calls start(); a changed setting calls start()
 * again on the same inputs. start() first cancels the run before it, so at most one run can
 * deliver. When that run finishes, shown is replaced, showFigures() fills the tabs and updated()
 * is emitted. A new value unit calls showFigures() alone, with nothing measured again.
 */
#include "hx6620fp_measureTabs.h"

#include <QTabWidget>
#include <QtConcurrent>
#include <algorithm>

#include <qwt_plot.h>
#include <qwt_scale_widget.h>

#include "hx6620fp_App.h"
#include "hx6620fp_channelsTab.h"
#include "hx6620fp_histogramTab.h"
#include "hx6620fp_timeTab.h"
#include "hx6620fp_twoToneTab.h"

hx6620fp_measureTabs::hx6620fp_measureTabs(hx6620fp_App *panel, QTabWidget *tabs, QObject *parent)
    : QObject(parent), panel(panel)
{
    histogramTab = new hx6620fp_histogramTab;
    timeTab = new hx6620fp_timeTab;
    channelsTab = new hx6620fp_channelsTab;
    twoToneTab = new hx6620fp_twoToneTab;
    tabs->addTab(histogramTab, tr("Histogram"));
    tabs->addTab(timeTab, tr("Time Domain"));
    tabs->addTab(channelsTab, tr("Channel to Channel"));
    tabs->addTab(twoToneTab, tr("Two-Tone"));
    connect(histogramTab, &hx6620fp_histogramTab::binWidthChanged, this, &hx6620fp_measureTabs::start);
    connect(channelsTab, &hx6620fp_channelsTab::referenceChanged, this, &hx6620fp_measureTabs::start);
    connect(twoToneTab, &hx6620fp_twoToneTab::tonesChanged, this, &hx6620fp_measureTabs::start);
    // The unit is set together with the value axis; read it once the panel is done.
    connect(panel->plot->axisWidget(QwtPlot::yLeft), &QwtScaleWidget::scaleDivChanged, this,
            &hx6620fp_measureTabs::showFigures, Qt::QueuedConnection);
    connect(panel, &hx6620fp_App::valueUnitChanged, this, &hx6620fp_measureTabs::showFigures);
}

hx6620fp_measureTabs::~hx6620fp_measureTabs()
{
    cancel();
}

void hx6620fp_measureTabs::measure(const std::array<const recordAnalysis *, hx6620_CHANNELS> &results, size_t first,
                                   size_t last)
{
    auto in = std::make_shared<std::vector<recordFigures::Input>>();
    const size_t scans = static_cast<size_t>(std::max(0, panel->scans));
    last = std::min(last, scans);
    size_t block = 0;
    for (int c = 0; c < hx6620_CHANNELS; ++c) {
        if (!(panel->chanPattern & (1 << c)))
            continue;
        // The buffer holds one block of scans per enabled channel, in channel order: with channels
        // 0 and 2 enabled and 1000 scans, channel 2 starts at 1000. The count goes up before the
        // checks below, since a channel left out still has its block.
        const size_t start = block++ * scans;
        const recordAnalysis *r = results[static_cast<size_t>(c)];
        if (!r || !r->hasSpectrum || first >= last || start + last > panel->daqBuf.size())
            continue;
        recordFigures::Input i;
        i.channel = c;
        // A copy, so that the run on the other thread does not read the panel's own buffer.
        i.samples.assign(panel->daqBuf.begin() + static_cast<std::ptrdiff_t>(start + first),
                         panel->daqBuf.begin() + static_cast<std::ptrdiff_t>(start + last));
        i.rate = r->spectrum.sampleRate;
        i.fullScale = r->spectrum.fullScale;
        i.analysis = *r;
        in->push_back(std::move(i));
    }
    inputs = std::move(in);
    start();
}

void hx6620fp_measureTabs::clear()
{
    cancel();
    inputs.reset();
    shown.reset();
    showFigures();
}

// Does not wait: the run holds its own share of the inputs and the flag and may end later. Its
// watcher is cut off from this object, so a stale result is not shown, and it deletes itself once
// finished.
void hx6620fp_measureTabs::cancel()
{
    if (stop)
        stop->store(true);
    stop.reset();
    if (running) {
        running->disconnect(this);
        connect(running, &QFutureWatcher<recordFigures>::finished, running, &QObject::deleteLater);
        running = nullptr;
    }
}

void hx6620fp_measureTabs::start()
{
    cancel();
    if (!inputs)
        return;
    recordFigures::Options options;
    options.histogramWidth = histogramTab->binWidth();
    options.reference = channelsTab->reference();
    twoToneTab->tones(options.toneA, options.toneB);
    // A new flag for each run; resetting the old one would revive a cancelled run that is still
    // going.
    stop = std::make_shared<std::atomic<bool>>(false);
    running = new QFutureWatcher<recordFigures>(this);
    // Connected before setFuture(), so that a run ending at once is not missed.
    connect(running, &QFutureWatcher<recordFigures>::finished, this, [this] {
        shown = std::make_unique<recordFigures>(running->result());
        running->deleteLater();
        running = nullptr;
        stop.reset();
        showFigures();
        emit updated();
    });
    running->setFuture(QtConcurrent::run([in = inputs, options, flag = stop]() {
        return recordFigures::run(*in, options, flag.get());
    }));
}

void hx6620fp_measureTabs::showFigures()
{
    const hx6620fp_figureTable::ValueUnit unit = hx6620fp_figureTable::unitOf(panel);
    const recordFigures *f = shown.get();
    histogramTab->show(f, unit);
    timeTab->show(f, unit);
    channelsTab->show(f);
    twoToneTab->show(f);
}
