// Analysis window: statistics, spectrum and single-tone figures of the record the panel shows.
// Non-modal, one per panel; closing hides it. The figures are worked out off the GUI thread, one
// task per channel, on as many threads as there are processors besides the GUI thread's (at least
// one); a newer record (or span, or window) supersedes what is still running.
#pragma once

#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

#include "hx6620_types.h"
#include "hx6620fp_recordFile.h"
#include "recordAnalysis.h"
#include "spectrumAverage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QwtPlot;
class QwtPlotMarker;
class QwtPlotZoomer;
class hx6620fp_App;
class hx6620fp_fastCurve;
class hx6620fp_measureTabs;
class hx6620fp_spectrumPicker;

class hx6620fp_analysisWindow : public QWidget
{
    Q_OBJECT
public:
    // Rows of the figures table.
    enum Row {
        MeanRow, RmsRow, AcRmsRow, MinRow, MaxRow, PeakToPeakRow, EffectiveBitsRow, NoiseFreeBitsRow,
        FrequencyRow, AmplitudeRow, AmplitudeDbfsRow, PhaseRow, OffsetRow, SnrRow, ThdRow, SinadRow, SfdrRow,
        EnobRow, NoiseFloorRow, ToneSourceRow,
        RowCount
    };
    // Span choices.
    enum Span { WholeRecord, VisibleSpan };

    explicit hx6620fp_analysisWindow(hx6620fp_App *panel);
    ~hx6620fp_analysisWindow() override;

    QwtPlot *plot = nullptr;
    hx6620fp_fastCurve *curves[hx6620_CHANNELS] = {};
    // Each channel's noise floor per bin, the table's level, under its curve.
    QwtPlotMarker *floorLines[hx6620_CHANNELS] = {};
    QwtPlotZoomer *zoomer = nullptr;
    hx6620fp_spectrumPicker *picker = nullptr;
    QCheckBox *showBox[hx6620_CHANNELS] = {};
    QComboBox *windowBox = nullptr;
    QComboBox *spanBox = nullptr;
    QTableWidget *table = nullptr;
    // "Spectrum" (plot and table) first, then the tabs of measureTabs.
    QTabWidget *tabs = nullptr;
    hx6620fp_measureTabs *measureTabs = nullptr;
    QPushButton *copyButton = nullptr;
    QPushButton *saveButton = nullptr;
    QLabel *statusLabel = nullptr;
    // Spectra averaged (1 .. 64) and the count reached ("8 / 16").
    QSpinBox *averageBox = nullptr;
    QLabel *averageLabel = nullptr;
    // Spectra in the average shown now (the largest over the channels).
    int averaged() const;

    // True while figures are being worked out.
    bool busy() const { return pending > 0; }
    // Figures of channel 0..3 of the record shown, or null (not in the record, not yet known).
    const recordAnalysis *result(int chan) const;
    // The table as tab-separated text: a header line, then one line per row, units in the labels.
    QString tableText() const;
    // Writes the table and the spectrum as CSV, atomically; on failure an error box, the file
    // untouched, and false.
    bool saveTo(const QString &path);

    // A value in volts as the table shows it: an SI prefix down to nV, below that volts in
    // scientific notation; six significant digits.
    static QString voltsText(double v);

public slots:
    void showBesidePanel();
    void copyTable();
    void saveAs();

signals:
    // The figures of the record shown are in the table and the plot.
    void updated();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void panelRecordShown();
    void panelRecordCleared();
    void refresh();
    void formatTable();

private:
    struct Job {
        int chan = 0;
        std::vector<double> samples;
        std::vector<double> times;
        size_t firstScan = 0;
        double rate = 0.0;
        double fullScale = 0.0;
        spectralWindow::Kind kind = spectralWindow::defaultKind;
        // The same span of the run file's records before the one shown, averaged with it.
        std::vector<std::vector<double>> earlier;
    };
    // The records before the shown one of the run file it came from, as many as the average
    // takes (values in volts); sets fileAveraged.
    std::vector<hx6620fp_recordFile::Record> runFileRecords();
    // Records in the average of a record opened from a run file; 0 otherwise.
    int fileAveraged = 0;
    void cancelRunning();
    void clearShown();
    void finished(int generation, int chan, QFutureWatcher<recordAnalysis> *watcher);
    void showResults();
    void showFloorLines();
    QString csvText() const;
    QString fileNotes() const;

    hx6620fp_App *panel;
    QTimer refreshTimer;
    QThreadPool pool;
    bool positioned = false;
    bool stale = false;
    int generation = 0;
    int pending = 0;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::vector<QFutureWatcher<recordAnalysis> *> watchers;
    // Full scale of each channel as the record was taken.
    double fullScale[hx6620_CHANNELS] = {};
    std::unique_ptr<recordAnalysis> results[hx6620_CHANNELS];
    std::unique_ptr<recordAnalysis> incoming[hx6620_CHANNELS];
    std::vector<double> frequencies;
    // The average follows the records of one repeated run as long as what is measured stays.
    void restartAverage();
    void showAverageCount();
    QString averageKey() const;
    spectrumAverage averages[hx6620_CHANNELS];
    QString averagedKey;
    // Records shown by the panel, the one being measured, the one last added to the average.
    int recordSerial = 0;
    int measuredSerial = -1;
    int averagedSerial = -1;
    // Span measured: scans first .. last of the record.
    size_t spanFirst = 0;
    size_t spanLast = 0;
};
