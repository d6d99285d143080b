// Analysis of a 65 534-scan record of four channels (every figure: statistics, spectrum and tone
// figures, then histogram, time-domain, two-tone and channel-to-channel figures), beside its
// reference: four bare real FFTs of the same length. Then the same analysis through the Analysis
// window and its tabs, with the longest stall of the GUI thread's event loop while it runs (until
// its figures are painted) and the longest event the GUI thread handled meanwhile, the stall's own
// work: the rest of a stall is waiting for a processor. Prints; asserts nothing. Run it as
// `taskset -c 0,1 bench_analysis` for two processors.
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <kissfft/kissfft.hh>

#include "ModalAnswerer.h"
#include "hx6500fp_messages.h"
#include "hx6620_cardFacts.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_analysisWindow.h"
#include "hx6620fp_measureTabs.h"
#include "recordAnalysis.h"
#include "recordFigures.h"

namespace {

const int kScans = hx6620_cardFacts::maxScanSetting;
const double kRate = 1.0e6;

std::vector<std::vector<double>> records()
{
    std::mt19937_64 gen(9);
    std::normal_distribution<double> noise(0.0, 2e-5);
    std::vector<std::vector<double>> r(4, std::vector<double>(kScans));
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < kScans; ++i)
            r[c][i] = (c + 1) * 0.5 * std::sin(2.0 * 3.141592653589793 * 1000.0 * (c + 1) * i / kRate) + noise(gen);
    return r;
}

// Times each event the GUI thread handles at the top level.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    double longest = 0.0;
    QString longestWhat;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (depth > 0)
            return QApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        const QString what = QString::fromLatin1(receiver->metaObject()->className());
        ++depth;
        const bool done = QApplication::notify(receiver, event);
        --depth;
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms > longest) {
            longest = ms;
            longestWhat = QStringLiteral("event %1 to %2").arg(type).arg(what);
        }
        return done;
    }

private:
    int depth = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    const auto recs = records();
    const int repeats = 7;

    std::vector<double> bare, full, tone, further;
    double sink = 0.0;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer t;
        t.start();
        for (const auto &x : recs) {
            kissfft<double> fft(kScans / 2, false);
            std::vector<std::complex<double>> out(kScans / 2 + 1);
            fft.transform_real(x.data(), out.data());
            sink += out[1].real();
        }
        bare.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        std::vector<recordFigures::Input> inputs(recs.size());
        for (size_t c = 0; c < recs.size(); ++c) {
            inputs[c].channel = static_cast<int>(c);
            inputs[c].samples = recs[c];
            inputs[c].rate = kRate;
            inputs[c].fullScale = hx6620_cardFacts::fullScale;
        }
        t.restart();
        for (recordFigures::Input &in : inputs) {
            in.analysis = recordAnalysis::run(in.samples.data(), in.samples.size(), kRate, hx6620_cardFacts::fullScale, spectralWindow::defaultKind);
            sink += in.analysis.tone.snr;
        }
        const double first = t.nsecsElapsed() / 1e6;
        t.restart();
        const recordFigures figures = recordFigures::run(inputs, recordFigures::Options());
        sink += figures.channels[0].histogram.effectiveBits;
        const double second = t.nsecsElapsed() / 1e6;
        tone.push_back(first);
        further.push_back(second);
        full.push_back(first + second);
    }
    const double b = median(bare), f = median(full);
    std::printf("analysis of %d x 4 scans, all figures, one thread: %8.2f ms\n", kScans, f);
    std::printf("  of which statistics, spectrum, tone figures:     %8.2f ms\n", median(tone));
    std::printf("  of which histogram, time, two-tone, channels:    %8.2f ms\n", median(further));
    std::printf("four bare real FFTs of %d (reference):             %8.2f ms\n", kScans, b);
    std::printf("ratio: %.2f (target <= 1.5)\n", f / b);

    // Through the window on a demo panel: one task per channel, the GUI thread kept free.
    qputenv("ALLUSERSPROFILE", QByteArray("/tmp/bench_analysis_profile"));
    hx6620_fc fc;
    hx6500fp_setModelText(fc.modelText());
    ModalAnswerer answerer;
    answerer.answerText("Run In Demo Mode");
    hx6620fp_App panel(&fc);
    answerer.waitDone(5000);
    panel.chanPattern = 0xF;
    panel.nChans = 4;
    panel.scans = kScans;
    panel.sampleRate = kRate;
    panel.timeBuf.resize(kScans);
    panel.daqBuf.resize(static_cast<size_t>(4) * kScans);
    for (int i = 0; i < kScans; ++i)
        panel.timeBuf[i] = i / kRate;
    for (int c = 0; c < 4; ++c)
        std::copy(recs[c].begin(), recs[c].end(), panel.daqBuf.begin() + static_cast<size_t>(c) * kScans);
    panel.recordValid = true;
    // Shown as a user shows it: its first paint falls in the first round.
    panel.analysisWindow->showBesidePanel();

    std::vector<double> stalls, totals, events;
    QString worstWhat;
    double worstEvent = 0.0;
    for (int r = 0; r < repeats; ++r) {
        QSignalSpy updated(panel.analysisWindow->measureTabs, &hx6620fp_measureTabs::updated);
        double longest = 0.0;
        QElapsedTimer tick, total;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, tick.nsecsElapsed() / 1e6);
            tick.restart();
        });
        app.longest = 0.0;
        total.start();
        tick.start();
        probe.start();
        emit panel.recordShown();
        while (updated.isEmpty() && total.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        totals.push_back(total.nsecsElapsed() / 1e6);
        // The figures are painted after they are set.
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        longest = std::max(longest, tick.nsecsElapsed() / 1e6);
        probe.stop();
        stalls.push_back(longest);
        events.push_back(app.longest);
        if (app.longest > worstEvent) {
            worstEvent = app.longest;
            worstWhat = app.longestWhat;
        }
    }
    std::printf("through the window (4 tasks, then 1, plots, tables): %6.2f ms\n", median(totals));
    std::printf("longest event-loop stall meanwhile: median %.2f ms, worst %.2f ms (target <= 20)\n",
                median(stalls), *std::max_element(stalls.begin(), stalls.end()));
    std::printf("longest event handled meanwhile: median %.2f ms, worst %.2f ms (%s)\n", median(events), worstEvent,
                qPrintable(worstWhat));
    return sink == 12345.0 ? 1 : 0;
}
