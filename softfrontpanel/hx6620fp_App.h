// Main panel of the 6620 card: plot, control groups, configuration dialogs, acquisition.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QPair>
#include <QRectF>
#include <QTimer>
#include <QVector>
#include <functional>
#include <vector>

#include "hx6500fp_AppFC.h"
#include "hx6620_acqEngine.h"
#include "hx6620_acqSettings.h"
#include "hx6620_cardFacts.h"
#include "hx6620_types.h"
#include "hx6620fp_recordFile.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QMouseEvent;
class QPushButton;
class QwtPlot;
class QwtPlotCurve;
class QwtPlotZoomer;
class hx6500fp_led;
class hx6620fp_recordWriter;
class hx6620fp_hdf5RunWriter;
class hx6620fp_feConfigWidget;
class hx6620fp_daqConfigWidget;
class hx6620fp_analysisWindow;
class axisConfig;
class elidedLabel;
class myQwtPlotPicker;

class hx6620fp_App : public hx6500fp_AppFC
{
    Q_OBJECT
public:
    // request: where the connection flow starts (default: the question).
    explicit hx6620fp_App(hx6500fp_genFC *fc, const hx6500fp_connectRequest &request = hx6500fp_connectRequest());
    ~hx6620fp_App() override;

    QGroupBox *configGroup = nullptr;
    QPushButton *feButton = nullptr;
    QPushButton *daqButton = nullptr;
    QGroupBox *ctrlGroup = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *trigButton = nullptr;
    // Checked: "Start DAQ" starts a run of acquisitions that ends only with "Stop DAQ" or a box.
    QCheckBox *repeatBox = nullptr;
    // With Repeat: every record of a run is written to saveFolder, in the background.
    QCheckBox *saveEachBox = nullptr;
    // With "Save each record": the whole run into one HDF5 file in saveFolder instead.
    QCheckBox *oneFileBox = nullptr;
    QGroupBox *recordGroup = nullptr;
    QPushButton *analysisButton = nullptr;
    hx6620fp_analysisWindow *analysisWindow = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *openButton = nullptr;
    QPushButton *imageButton = nullptr;
    QGroupBox *statusGroup = nullptr;
    hx6500fp_led *statusLed = nullptr;
    // Records shown in the current (or last) run; visible while Repeat is checked.
    QLabel *recordCountLabel = nullptr;
    // Elapsed of expected time of a long acquisition; visible while one runs.
    QLabel *progressLabel = nullptr;
    // Visible in demo mode only.
    QLabel *demoLabel = nullptr;
    // Runs every acquisition: the panel's slots drive it, and the panel follows its signals
    // whoever started the acquisition.
    hx6620_acqEngine *engine = nullptr;
    // Name of the opened file shown; empty for an acquired record.
    elidedLabel *fileLabel = nullptr;
    QwtPlot *plot = nullptr;
    QwtPlotCurve *curves[hx6620_CHANNELS] = {};
    QwtPlotZoomer *zoomer = nullptr;
    hx6620fp_feConfigWidget *fePanel = nullptr;
    hx6620fp_daqConfigWidget *daqPanel = nullptr;
    QTimer timer;
    // Axis dialogs have no Qt parent; the panel deletes them.
    axisConfig *yAxisCfg = nullptr;
    axisConfig *xAxisCfg = nullptr;
    double yMin = -hx6620_cardFacts::fullScale;
    double yMax = hx6620_cardFacts::fullScale;
    double unitOffset = 0.0;
    double unitMult = 1.0;
    double xMin = 0.0;
    double xMax = 1.0;
    myQwtPlotPicker *picker = nullptr;
    // Sample record: per enabled channel a block of scans volts; one time per scan.
    // They only grow; reads are bounded by their sizes.
    std::vector<double> daqBuf;
    std::vector<double> timeBuf;
    int bufSize = 0;
    int chanPattern = 0;
    int nChans = 0;
    int scans = 0;
    double baseFreq = 0.0;
    int running = 0;
    double sampleRate = hx6620_cardFacts::demoSampleRate;
    // False from the start of an acquisition until its record has been read: the buffers then
    // hold no record in the layout that scans and chanPattern describe.
    bool recordValid = true;
    // The last read of a single acquisition failed: what the plot shows is no complete record.
    bool readFailed = false;
    // Rate of the demo's records.
    static constexpr double demoSampleRate = hx6620_cardFacts::demoSampleRate;
    // A repeated run is in progress, and the records it has shown so far.
    bool repeating = false;
    int recordCount = 0;
    // Folder of "Save each record"; empty until chosen.
    QString saveFolder;
    // Chooses that folder; an empty result cancels. Unset, the folder dialog is used.
    using FolderChooser = std::function<QString(const QString &caption, const QString &start)>;
    FolderChooser chooseFolder;
    hx6620fp_recordWriter *recordWriter = nullptr;
    hx6620fp_hdf5RunWriter *runFileWriter = nullptr;
    // The HDF5 run file the shown record was opened from and its index there (-1: none).
    QString runFilePath;
    qint64 runFileIndex = -1;
    // Asks which record of a run file of count records to show (1-based; the last proposed);
    // 0 cancels. Unset, an input dialog asks.
    std::function<qint64(qint64 count)> chooseRunRecord;

    // The largest record a card holds per channel, and the largest decimation factor.
    static constexpr int maxCardScans = hx6620_cardFacts::maxScans;
    static constexpr int maxDecim = hx6620_cardFacts::maxDecim;
    // Base sampling frequency assumed when the card cannot tell its own (the standard variant's).
    static constexpr double defaultBaseFreq = hx6620_cardFacts::defaultBaseFreq;
    // True when every time value i / rate of a record of scans scans is finite: the rate is a
    // normal positive number and the last time value does not overflow.
    static bool usableRate(double rate, int scans);

    // True exactly while a complete record is shown.
    bool hasRecord() const;
    // The acquisition settings as the dialogs show them now.
    hx6620_acqSettings acquisitionSettings() const;

    // Chooses the path for Save (save true) or Open; an empty result cancels. Unset, the file
    // dialogs are used (Save's asks before replacing a file).
    using PathChooser = std::function<QString(const QString &caption, const QString &proposal,
                                              const QString &filter, bool save)>;
    PathChooser choosePath;
    // Folder of the last file saved or opened; the documents folder at first.
    QString lastFolder;
    // Asks for a path, starting in lastFolder with the proposed name; a name saved without a
    // suffix gets the chosen filter's suffix, else defaultSuffix. Empty when cancelled. The
    // dialog's parent is parent, else the panel; *selected gets the dialog's chosen filter (left
    // as it is when choosePath answers).
    QString pathFor(const QString &caption, const QString &proposal, const QString &filter, bool save,
                    const QString &defaultSuffix = QString(), QWidget *parent = nullptr,
                    QString *selected = nullptr);
    // "6620_<date>-<time>" of the record shown (else of now), then suffix.
    QString defaultName(const QString &suffix) const;

    // The shown record as the file holds it: values in the value axis's unit. False when no
    // complete record is shown.
    bool currentRecord(hx6620fp_recordFile::Record &record) const;
    // Shows a record read from a file as after an acquisition. False, with nothing changed,
    // when the value axis cannot hold the record's unit.
    bool showRecord(const hx6620fp_recordFile::Record &record, QString *error);
    // Full scale (peak volts, 10.24 V / gain) of channel 0..3 of the shown record: the gain noted
    // at the acquisition's start or read from the opened file's chN_gain line. The front-end
    // dialog's present gain only when the record names no gain the card offers.
    double recordFullScale(int channel) const;

signals:
    // A complete record has just been shown (acquisition, demo record, opened file).
    void recordShown();
    // The shown record was emptied.
    void recordCleared();
    // The value axis's unit may have changed (its dialog was closed).
    void valueUnitChanged();


public slots:
    void updatePlot();
    void pulseTrig();
    void startDaq();
    void timerSlot();
    void asSlot(bool asOn);
    void zoomed(QRectF rect);
    void saveRecord();
    void openRecord();
    void savePlotImage();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

signals:
    // A run's record has just been read and shown (count: records of this run so far).
    void runRecordShown(int count);

private slots:
    void engineStateChanged(hx6620_acqEngine::State state);
    void engineRecordReady(int count);
    void engineCallFailed(const QString &callText, int status);
    void showChannel(int chan, const hx6620_acqSettings::Channel &now);

private:
    void initHardware();
    void setEngineIdentity();
    void syncCardInfo();
    void showSettings(const hx6620_acqSettings &s);
    void clearRecord();
    void prepareAcquisition(bool repeat);
    void acquisitionStarted();
    void readingStarted();
    void acquisitionEnded();
    void updateProgress();
    void fillCurves();
    void setZoomBaseToRecord();
    void showRunRecord();
    void stopRun();
    void endRun(bool stopCard);
    void finishRun();
    void showIdleControls();
    void setRecordCount(int count);
    void buildSaveEach();
    bool chooseSaveFolder();
    void updateSaveEachControls();
    void saveRunRecord();
    void beginRunSaves();
    void endRunSaves();
    void writeFailed(int series, const QString &path, const QString &error);
    void reportWriteFailure();
    // The run writes its records (decided at its start), as this series of the writer.
    bool runSaves = false;
    int runSeries = -1;
    // The run goes into one HDF5 file; its records' starts in seconds since the run's start.
    bool runIntoFile = false;
    QElapsedTimer runClock;
    double recordStartSeconds = 0.0;
    // Messages of the writer not yet shown: a failed file of a series, or a run ended because
    // its records came faster than they were written (series -1: the run has already ended).
    struct WriteReport {
        int series;
        QString text;
    };
    QList<WriteReport> writeReports;
    // A write message is open; the ones that come meanwhile follow it.
    bool reportingWrite = false;

    // startDaq() is starting the engine (else a start comes from another client).
    bool startingHere = false;
    // A single acquisition's record has been shown; it is complete once the acquisition has ended.
    bool recordPending = false;
    // Zoom stack index right after the panel last set the zoom base; above it the user has zoomed.
    int zoomBaseIndex = 0;
    void buildRecordGroup();
    void buildStatusGroup();
    // Names the opened file shown (path), or nothing (empty path).
    void showFileName(const QString &path);
    void updateRecordButtons();
    // Settings of an acquisition being started, for the record's description.
    void noteAcquisitionSettings();
    // The acquisition's record is complete and shown.
    void recordComplete();
    // Draws the plot as shown into data as "png", "svg" or "pdf"; a PNG at scale times the
    // screen's size.
    bool renderPlot(const QString &format, QByteArray &data, QString *error, int scale = 1) const;
    // Reads a record file (CSV, or HDF5 by the filter or the file) for Open Record; false with a
    // message in *error, or with an empty one when the user cancelled.
    bool readRecordFile(const QString &path, bool hdf5, hx6620fp_recordFile::Record &record, QString *error);

    // Describes the shown record: acquisition settings or the opened file's lines.
    QVector<QPair<QString, QString>> recordMeta;
    QDateTime recordTime;
    QString deviceModel;
    QString firmwareRevision;
    QString driverRevision;

    // True while timerSlot() runs: a message box it shows must not let it run again.
    bool polling = false;
};
