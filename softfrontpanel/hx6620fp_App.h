// Main panel of the 6620 card: plot, control groups, configuration dialogs, acquisition.
#pragma once

#include <QRectF>
#include <QTimer>
#include <vector>

#include "hx6500fp_AppFC.h"
#include "hx6620_types.h"

class QGroupBox;
class QMouseEvent;
class QPushButton;
class QwtPlot;
class QwtPlotCurve;
class QwtPlotZoomer;
class hx6500fp_led;
class hx6620fp_feConfigWidget;
class hx6620fp_daqConfigWidget;
class hx6620fp_analysisWindow;
class axisConfig;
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
    QGroupBox *recordGroup = nullptr;
    QPushButton *analysisButton = nullptr;
    hx6620fp_analysisWindow *analysisWindow = nullptr;
    QGroupBox *statusGroup = nullptr;
    hx6500fp_led *statusLed = nullptr;
    QwtPlot *plot = nullptr;
    QwtPlotCurve *curves[hx6620_CHANNELS] = {};
    QwtPlotZoomer *zoomer = nullptr;
    hx6620fp_feConfigWidget *fePanel = nullptr;
    hx6620fp_daqConfigWidget *daqPanel = nullptr;
    QTimer timer;
    // Axis dialogs have no Qt parent; the panel deletes them.
    axisConfig *yAxisCfg = nullptr;
    axisConfig *xAxisCfg = nullptr;
    double yMin = -10.24;
    double yMax = 10.24;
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
    double sampleRate = 1000000.0;
    // False from the start of an acquisition until its record has been read: the buffers then
    // hold no record in the layout that scans and chanPattern describe.
    bool recordValid = true;

    // The largest record a card holds per channel, and the largest decimation factor.
    static constexpr int maxCardScans = 65536;
    static constexpr int maxDecim = 10;
    // Base sampling frequency assumed when the card cannot tell its own (the standard variant's).
    static constexpr double defaultBaseFreq = 625000.0;
    // True when every time value i / rate of a record of scans scans is finite: the rate is a
    // normal positive number and the last time value does not overflow.
    static bool usableRate(double rate, int scans);

    // True exactly while a complete record is shown.
    bool hasRecord() const;

signals:
    // A complete record has just been shown (read, demo record, opened file).
    void recordShown();
    // The shown record was emptied (an acquisition starts or is stopped).
    void recordCleared();

public slots:
    void updatePlot();
    void pulseTrig();
    void startDaq();
    void timerSlot();
    void asSlot(bool asOn);
    void zoomed(QRectF rect);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void initHardware();

    // True while timerSlot() runs: a message box it shows must not let it run again.
    bool polling = false;
};
