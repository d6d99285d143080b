// Analysis of a 65 534-scan record of four channels (every figure), beside its reference: four
// bare real FFTs of the same length. Then the same analysis through the Analysis window, with
// the longest stall of the GUI thread's event loop while it runs. Prints; asserts nothing.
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
#include "recordAnalysis.h"

namespace {

// One set of synthetic records feeds three timings. The first half of main times bare transforms
// and then recordAnalysis::run on the same vectors, both on the calling thread, and prints the
// ratio of their medians. The second half copies the records into a demo panel's buffers, emits
// recordShown and spins the event loop until the analysis window signals updated, while a 1 ms
// timer watches for gaps in the loop.
const int kScans = hx6620_cardFacts::maxScanSetting;
const double kRate = 1.0e6;

// Channel c is a sine of (c + 1) * 0.5 peak at (c + 1) kHz, so channel 3 has 2.0 at 4 kHz. The
// fixed seed repeats the same noise from run to run.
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

// Takes a copy, so the caller's order survives the sort. With seven repeats it picks index 3; an
// empty vector is not allowed.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const auto recs = records();
    const int repeats = 7;

    std::vector<double> bare, full;
    // Gathers a value from each result and ends in the exit code, so the optimiser cannot drop the
    // timed work as unused.
    double sink = 0.0;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer t;
        t.start();
        for (const auto &x : recs) {
            // A real transform of kScans points runs as a complex one of half that length. Its
            // set-up lies inside the timed loop, so the reference includes it.
            kissfft<double> fft(kScans / 2, false);
            std::vector<std::complex<double>> out(kScans / 2 + 1);
            fft.transform_real(x.data(), out.data());
            sink += out[1].real();
        }
        bare.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        for (const auto &x : recs) {
            const recordAnalysis a = recordAnalysis::run(x.data(), x.size(), kRate, hx6620_cardFacts::fullScale, spectralWindow::defaultKind);
            sink += a.tone.snr;
        }
        full.push_back(t.nsecsElapsed() / 1e6);
    }
    const double b = median(bare), f = median(full);
    std::printf("analysis of %d x 4 scans, all figures, one thread: %8.2f ms\n", kScans, f);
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
    // The buffer holds one whole channel after another: channel c starts at c * kScans.
    for (int c = 0; c < 4; ++c)
        std::copy(recs[c].begin(), recs[c].end(), panel.daqBuf.begin() + static_cast<size_t>(c) * kScans);
    panel.recordValid = true;
    panel.analysisWindow->showBesidePanel();

    std::vector<double> stalls, totals;
    for (int r = 0; r < repeats; ++r) {
        // A new spy for each repeat, made before the signal is emitted, so an earlier repeat's
        // update cannot end this wait.
        QSignalSpy updated(panel.analysisWindow, &hx6620fp_analysisWindow::updated);
        double longest = 0.0;
        QElapsedTimer tick, total;
        QTimer probe;
        probe.setInterval(1);
        // The timer can fire only when the event loop runs, so the gap between two timeouts shows
        // how long the loop was held: a handler that blocks for 30 ms gives a gap of at least 30
        // ms.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, tick.nsecsElapsed() / 1e6);
            tick.restart();
        });
        total.start();
        tick.start();
        probe.start();
        emit panel.recordShown();
        // After 30 s without an update the wait gives up, and the repeat is still recorded, at
        // about 30000 ms.
        while (updated.isEmpty() && total.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Counts the gap still open when the wait ends, which no timeout has measured.
        longest = std::max(longest, tick.nsecsElapsed() / 1e6);
        probe.stop();
        totals.push_back(total.nsecsElapsed() / 1e6);
        stalls.push_back(longest);
    }
    std::printf("through the window (4 tasks, plot and table):    %8.2f ms\n", median(totals));
    std::printf("longest event-loop stall meanwhile: median %.2f ms, worst %.2f ms (target <= 20)\n",
                median(stalls), *std::max_element(stalls.begin(), stalls.end()));
    return sink == 12345.0 ? 1 : 0;
}
