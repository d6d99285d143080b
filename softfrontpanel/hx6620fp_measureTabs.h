// The Analysis window's tabs beyond the spectrum: "Histogram", "Time Domain", "Channel to
// Channel" and "Two-Tone". Given the figures of a record the window has worked out, it works out
// the rest (recordFigures) off the GUI thread and shows them; a newer record, or a change of the
// bin width, the reference channel or the tones, supersedes what is still running.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "hx6620_types.h"
#include "recordFigures.h"

class QTabWidget;
class hx6620fp_App;
class hx6620fp_channelsTab;
class hx6620fp_histogramTab;
class hx6620fp_timeTab;
class hx6620fp_twoToneTab;

class hx6620fp_measureTabs : public QObject
{
    Q_OBJECT
public:
    // Adds the tabs to tabs; parent owns this object.
    hx6620fp_measureTabs(hx6620fp_App *panel, QTabWidget *tabs, QObject *parent);
    ~hx6620fp_measureTabs() override;

    hx6620fp_histogramTab *histogramTab = nullptr;
    hx6620fp_timeTab *timeTab = nullptr;
    hx6620fp_channelsTab *channelsTab = nullptr;
    hx6620fp_twoToneTab *twoToneTab = nullptr;

    // Measures scans first .. last of the panel's record, channel c having the figures
    // results[c] (null: not in the record).
    void measure(const std::array<const recordAnalysis *, hx6620_CHANNELS> &results, size_t first, size_t last);
    // Forgets the record and empties the tabs.
    void clear();
    bool busy() const { return running != nullptr; }
    // The figures shown, or null.
    const recordFigures *figures() const { return shown.get(); }

signals:
    // The figures of the record measured are in the tabs.
    void updated();

private slots:
    void start();
    void showFigures();

private:
    void cancel();

    hx6620fp_App *panel;
    std::shared_ptr<const std::vector<recordFigures::Input>> inputs;
    std::shared_ptr<std::atomic<bool>> stop;
    QFutureWatcher<recordFigures> *running = nullptr;
    std::unique_ptr<recordFigures> shown;
};
