// Records shown per second in a repeated run against the simulated card at 1 MHz (real time),
// four channels, beside the bound that the 50 ms poll and the acquisition time set: a record
// can end only at a poll, so one record takes ceil(acquisition / 50 ms) polls at best.
// Prints the figures; asserts nothing.
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <cmath>
#include <cstdio>
#include <memory>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_analysisWindow.h"
#include "hx6620fp_recordWriter.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"

namespace {

// Used for the bound only; it has to match the baseFreq given to the simulator in main(), or the
// ratios mean nothing.
const double kRate = 1.0e6;
const double kPollS = 0.050;

// Records per second over `records` records after the first (whose start is not timed);
// analysed: the Analysis window's updates meanwhile.
double measure(hx6620fp_App &app, int scans, int records, int &analysed)
{
    // The caller's counter is written from a slot during the run. Updates that arrive while
    // recordCount is still 1 are left out, as the rate leaves out the first record.
    analysed = 0;
    QObject::connect(app.analysisWindow, &hx6620fp_analysisWindow::updated, &app, [&] {
        if (app.recordCount > 1)
            ++analysed;
    });
    for (int i = 0; i < 4; ++i)
        app.fePanel->chanTabs[i]->enabled->setChecked(true);
    app.daqPanel->Scans->setValue(scans);
    app.repeatBox->setChecked(true);
    QElapsedTimer t;
    int first = -1;
    // The clock starts when the first record is shown, so the start of the run is not in the rate:
    // 41 records shown are 40 intervals, and 40 in 4 s give 10 per second.
    QObject::connect(&app, &hx6620fp_App::runRecordShown, &app, [&](int count) {
        if (count == 1) {
            t.start();
            first = count;
        }
    });
    app.startButton->click();
    QDeadlineTimer deadline(60000);
    // The panel lives on this thread, so its events must be processed here for the run to advance.
    // The loop ends when the run stops by itself, when the extra first record and the wanted ones
    // are there, or after 60 s.
    while (app.running == 1 && app.recordCount < records + 1 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Read before the run is stopped, so that stopping is not timed. If no record was shown the
    // timer is invalid and the result is 0.
    const double seconds = t.isValid() ? t.nsecsElapsed() / 1e9 : 0.0;
    const int shown = app.recordCount - 1;
    // The same button starts and stops, so it is clicked only while a run is on; otherwise it
    // would begin another.
    if (app.running == 1)
        app.startButton->click();
    // The slots refer to locals of this call and to the caller's counter, so they must be gone
    // before it returns.
    QObject::disconnect(&app, &hx6620fp_App::runRecordShown, &app, nullptr);
    QObject::disconnect(app.analysisWindow, &hx6620fp_analysisWindow::updated, &app, nullptr);
    return seconds > 0.0 && shown > 0 ? shown / seconds : 0.0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    QTemporaryDir profile;
    qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
    // The simulator is loaded before the fc object and the panel are made, so that they find its
    // card.
    if (!SimSystem::load(SimSystem::oneCard("\"baseFreq\": 1000000, \"noise\": 0.001", 1.0))) {
        std::fprintf(stderr, "simulator not found\n");
        return 1;
    }
    hx6620_fc fc;
    hx6500fp_setModelText(fc.modelText());
    std::unique_ptr<hx6620fp_App> app;
    {
        // The answer is arranged before the panel is constructed, because a modal box opened there
        // would block this thread. The block ends this answerer before the measurements set up
        // their own.
        ModalAnswerer answerer;
        answerer.answerText("Auto Find");
        app = std::make_unique<hx6620fp_App>(&fc);
        answerer.waitDone(5000);
    }
    if (app->demo) {
        std::fprintf(stderr, "no simulated card\n");
        return 1;
    }
    app->resize(800, 600);
    app->show();
    if (!QTest::qWaitForWindowExposed(app.get()))
        std::fprintf(stderr, "window not exposed\n");

    QTemporaryDir records;
    // Replaces the question for a folder, so that saving needs no dialog and the files land in the
    // temporary folder.
    app->chooseFolder = [&records](const QString &, const QString &) { return records.path(); };
    std::printf("repeated run, 4 channels at 1 MHz, panel shown\n");
    std::printf("%-28s %8s %8s %11s %9s %7s %9s\n", "", "scans", "records", "records/s", "bound/s", "ratio",
                "analysed");
    const struct {
        const char *name;
        bool analysis, save;
        int average;
    } modes[] = {{"plot only", false, false, 1},
                 {"Analysis window open", true, false, 1},
                 {"Analysis, Average 16", true, false, 16},
                 {"Analysis + Save each record", true, true, 1}};
    const struct {
        int scans, records;
    } rows[] = {{1000, 40}, {65534, 20}};
    for (const auto &mode : modes) {
        if (mode.analysis)
            app->analysisWindow->showBesidePanel();
        else
            app->analysisWindow->hide();
        app->analysisWindow->averageBox->setValue(mode.average);
        app->repeatBox->setChecked(true);
        // click() toggles and also emits clicked(), which setChecked() does not; hence the
        // comparison first, so that a box already right is left alone.
        if (mode.save != app->saveEachBox->isChecked())
            app->saveEachBox->click();
        for (const auto &row : rows) {
            const double acquisition = row.scans / kRate;
            // 1000 scans take 1 ms, which rounds up to one poll, so at most 20 records per second;
            // 65534 scans take 65.5 ms, two polls, so at most 10.
            const double bound = 1.0 / (std::ceil(acquisition / kPollS) * kPollS);
            int analysed = 0;
            // A disk slower than the records ends the run with a box: answered, and said below.
            ModalAnswerer boxes;
            boxes.answer(QMessageBox::Ok);
            const double got = measure(*app, row.scans, row.records, analysed);
            const int taken = app->recordCount;
            // Fewer records than asked for means that the run ended early; its box gets up to 2 s
            // to appear and be answered, so that its text can be printed.
            if (taken < row.records + 1)
                boxes.waitDone(2000);
            std::printf("%-28s %8d %8d %11.2f %9.2f %6.0f%% %9d\n", mode.name, row.scans, taken - 1, got, bound,
                        100.0 * got / bound, analysed);
            for (const QString &text : boxes.texts)
                std::printf("  run ended: %s\n", qPrintable(QString(text).replace('\n', ' ')));
        }
        // Records still queued are written out before the next mode, so they do not load its
        // timing; after the last mode this also makes the file count below complete.
        app->recordWriter->waitDone();
    }
    int files = 0;
    for (const QFileInfo &f : QDir(records.path()).entryInfoList(QDir::Files))
        files += f.suffix() == QLatin1String("csv");
    std::printf("files written: %d\n", files);
    // The panel goes first, while the folder that chooseFolder refers to and the fc object still
    // exist: locals are destroyed in reverse order, which would remove the folder before the
    // panel. Pool tasks still running are then waited for before the application object goes.
    app.reset();
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
