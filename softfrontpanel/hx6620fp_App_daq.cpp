// Acquisition, plot and axis interaction of the main panel.
#include "hx6620fp_App.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStack>
#include <algorithm>
#include <cmath>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include "axisConfig.h"
#include "hx6500fp_digitCtrl.h"
#include "hx6500fp_led.h"
#include "hx6500fp_messages.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_fastCurve.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_recordWriter.h"
#include "hx6620fp_tables.h"
#include "hx_api.h"
#include "myQwtPlotPicker.h"

namespace {

const double kPi = 3.141592653589793;
const double kFullScale = 10.24;
// The largest record a card holds per channel; what a read may deliver is bounded by it.
const int kMaxCardScans = hx6620fp_App::maxCardScans;
// Lamp text while the card's state is not known (failed poll or a state outside 0..5).
const char *const kUnknownState = " Unknown";

QwtText axisTitle(const QString &text)
{
    QwtText title(text);
    title.setFont(QFont("arial", 10, 75));
    return title;
}

// Empties a curve; the panel's own curves keep their storage for the next record. The panel's
// curves refer to its buffers, so they are emptied before the buffers grow or are read into.
void clearCurve(QwtPlotCurve *curve)
{
    if (auto *fast = dynamic_cast<hx6620fp_fastCurve *>(curve))
        fast->setRecord(nullptr, nullptr, 0);
    else
        curve->setSamples(QVector<QPointF>());
}

// Scans per channel that both buffers hold: never more than the filled time values.
int heldScans(int scans, const std::vector<double> &timeBuf)
{
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(0, scans)), timeBuf.size()));
}

// Last time value of the record, or one sample period when fewer than two scans are held,
// so that the time axis always has a width.
double timeAxisEnd(int held, const std::vector<double> &timeBuf, double sampleRate)
{
    if (held >= 2)
        return timeBuf[static_cast<size_t>(held) - 1];
    return 1.0 / sampleRate;
}

// The zoom base: the time axis as it stands, the card's full input range in the value unit.
QRectF fullRange(QwtPlot *plot, axisConfig *yAxisCfg, double unitOffset, double unitMult)
{
    const QwtScaleDiv &x = plot->axisScaleDiv(QwtPlot::xBottom);
    double yLo = -kFullScale, yHi = kFullScale;
    if (yAxisCfg && yAxisCfg->unitGroup->isChecked()) {
        yLo = (-kFullScale - unitOffset) * unitMult;
        yHi = (kFullScale - unitOffset) * unitMult;
    }
    return QRectF(QPointF(x.lowerBound(), yLo), QPointF(x.upperBound(), yHi));
}

// The picker chooses its units from the axes as they stand now.
void recordPickerBounds(QwtPlot *plot, myQwtPlotPicker *picker)
{
    if (!picker)
        return;
    picker->xLow = plot->axisScaleDiv(QwtPlot::xBottom).lowerBound();
    picker->xHigh = plot->axisScaleDiv(QwtPlot::xBottom).upperBound();
    picker->yLow = plot->axisScaleDiv(QwtPlot::yLeft).lowerBound();
    picker->yHigh = plot->axisScaleDiv(QwtPlot::yLeft).upperBound();
}

} // namespace

bool hx6620fp_App::usableRate(double rate, int scans)
{
    if (!std::isnormal(rate) || rate < 0.0)
        return false;
    return std::isfinite(static_cast<double>(std::max(1, scans) - 1) / rate);
}

void hx6620fp_App::updatePlot()
{
    fillCurves();
    if (recordValid)
        setZoomBaseToRecord();
}

void hx6620fp_App::fillCurves()
{
    if (!recordValid) {
        // Nothing to show until the acquisition's record is read.
        for (QwtPlotCurve *curve : curves)
            clearCurve(curve);
        if (plot->autoReplot())
            plot->replot();
        return;
    }
    const bool customUnit = yAxisCfg && yAxisCfg->unitGroup->isChecked();
    // Blocks are laid out with a stride of the scans read; each block is cut to what the
    // buffers hold.
    const size_t stride = static_cast<size_t>(std::max(0, scans));
    const size_t held = static_cast<size_t>(heldScans(scans, timeBuf));
    // One replot for the whole record, not one per curve.
    const bool autoReplot = plot->autoReplot();
    plot->setAutoReplot(false);
    size_t k = 0;
    for (int i = 0; i < hx6620_CHANNELS; ++i) {
        if (!(chanPattern & (1 << i))) {
            clearCurve(curves[i]);
            continue;
        }
        const size_t start = k * stride;
        const size_t n = start < daqBuf.size() ? std::min(held, daqBuf.size() - start) : 0;
        if (auto *fast = dynamic_cast<hx6620fp_fastCurve *>(curves[i])) {
            // Refers to the buffers; values in a custom unit are converted into the curve.
            fast->setRecord(timeBuf.data(), n ? daqBuf.data() + start : nullptr, static_cast<int>(n), customUnit,
                            unitOffset, unitMult);
        } else {
            std::vector<double> values(n, 0.0);
            for (size_t j = 0; j < n; ++j) {
                const double v = daqBuf[start + j];
                values[j] = customUnit ? (v - unitOffset) * unitMult : v;
            }
            curves[i]->setSamples(timeBuf.data(), values.data(), static_cast<int>(n));
        }
        ++k;
    }
    plot->setAutoReplot(autoReplot);
    if (autoReplot)
        plot->replot();
}

void hx6620fp_App::setZoomBaseToRecord()
{
    if (!zoomer)
        return;
    zoomer->setZoomBase(fullRange(plot, yAxisCfg, unitOffset, unitMult));
    zoomBaseIndex = static_cast<int>(zoomer->zoomRectIndex());
}

void hx6620fp_App::pulseTrig()
{
    if (demo)
        return;
    checkDriverStatus(hx6620_pulseITRI(d_vi, 2), "hx6620_pulseITRI(d_vi, 2)");
}

void hx6620fp_App::writeDemoRecord()
{
    const size_t need = static_cast<size_t>(nChans) * static_cast<size_t>(std::max(0, scans));
    if (daqBuf.size() < need) {
        daqBuf.resize(need);
        bufSize = static_cast<int>(need);
    }
    int k = 0;
    for (int c = 0; c < hx6620_CHANNELS; ++c) {
        if (!(chanPattern & (1 << c)))
            continue;
        double *block = daqBuf.data() + static_cast<size_t>(k) * static_cast<size_t>(scans);
        for (int j = 0; j < scans; ++j)
            block[j] = (c + 1) * 0.5 * std::sin(2.0 * kPi * j * (c + 1) / scans);
        ++k;
    }
}

// Sends the acquisition settings in order and starts the card. In a repeated run the first call
// that shows a box ends the sequence (false): the run is over, and one box is enough.
bool hx6620fp_App::configureAndStart(int nScans, int pattern)
{
    auto ok = [this](ViStatus status, const char *callText) {
        checkDriverStatus(status, callText);
        return !repeating || status == VI_SUCCESS;
    };
    const int trigIndex = daqPanel->Trig->currentIndex();
    const ViUInt16 trgSrc = static_cast<ViUInt16>(trigIndex == 0 ? 0 : trigIndex + 1);
    hx6620_stopDAQ(d_vi);
    if (!ok(hx6620_setNScans(d_vi, nScans), "hx6620_setNScans(d_vi, scans)"))
        return false;
    if (!ok(hx6620_setChanPattern(d_vi, static_cast<ViUInt16>(pattern)), "hx6620_setChanPattern(d_vi, chanPattern)"))
        return false;
    if (!ok(hx6620_setITRI(d_vi, trgSrc), "hx6620_setITRI(d_vi, trgSrc)"))
        return false;
    if (!ok(hx6620_setSynchSrc(d_vi, daqPanel->Synch->currentIndex()),
            "hx6620_setSynchSrc(d_vi, daqPanel->Synch->currentIndex())"))
        return false;
    if (!ok(hx6620_setClockSrc(d_vi, daqPanel->Clock->currentIndex()),
            "hx6620_setClockSrc(d_vi, daqPanel->Clock->currentIndex())"))
        return false;
    if (!ok(hx6620_setDAQmode(d_vi, daqPanel->Start->currentIndex(), 0, 0),
            "hx6620_setDAQmode(d_vi, daqPanel->Start->currentIndex(), 0, 0)"))
        return false;
    const int decim = daqPanel->Decim->value();
    if (!ok(hx6620_setDecimFactor(d_vi, decim), "hx6620_setDecimFactor(d_vi, daqPanel->Decim->value())"))
        return false;
    // The base frequency was checked against the largest record at start-up; should it
    // still give time values that are not finite, the default one stands in.
    const double rate = baseFreq / std::ldexp(1.0, decim);
    sampleRate = usableRate(rate, nScans) ? rate : defaultBaseFreq / std::ldexp(1.0, decim);
    return ok(hx6620_startDAQ(d_vi), "hx6620_startDAQ(d_vi)");
}

void hx6620fp_App::startDaq()
{
    if (running == 1 && repeating) {
        stopRun();
        return;
    }
    const bool hadRecord = hasRecord();
    for (QwtPlotCurve *curve : curves)
        clearCurve(curve);
    recordValid = false;
    readFailed = false;
    runFilePath.clear();
    runFileIndex = -1;
    if (hadRecord)
        emit recordCleared();
    scans = daqPanel->Scans->value();
    chanPattern = 0;
    nChans = 0;
    for (int i = 0; i < hx6620_CHANNELS; ++i) {
        if (fePanel->chanTabs[i]->enabled->isChecked()) {
            chanPattern |= 1 << i;
            ++nChans;
        }
    }

    if (running == 1) {
        // No poll from here on, also not from within a box that the stop call may show.
        timer.stop();
        feButton->setEnabled(true);
        daqButton->setEnabled(true);
        trigButton->setEnabled(false);
        if (demo) {
            // The record of this acquisition; the buffers were grown for it at the start.
            writeDemoRecord();
            recordValid = true;
            updatePlot();
            // The record ends here, not in a poll: the read-out follows it as after a real one.
            recordPickerBounds(plot, picker);
        } else {
            checkDriverStatus(hx6620_stopDAQ(d_vi), "hx6620_stopDAQ(d_vi)");
        }
        startButton->setText(tr("Start DAQ"));
        timer.stop();
        running = 0;
        statusLed->setValue(0);
        statusLed->setText(QStringLiteral("Stopped"));
        if (repeatBox)
            repeatBox->setEnabled(true);
        updateSaveEachControls();
        if (recordValid)
            recordComplete();
        else
            updateRecordButtons();
        return;
    }

    if (nChans == 0) {
        showInfo(tr("No channel was enabled, cannot start Acquisition"));
        return;
    }

    const size_t need = static_cast<size_t>(nChans) * static_cast<size_t>(std::max(0, scans));
    if (static_cast<size_t>(bufSize) < need || daqBuf.size() < need) {
        daqBuf.resize(std::max(need, daqBuf.size()));
        bufSize = static_cast<int>(daqBuf.size());
    }
    timeBuf.resize(static_cast<size_t>(std::max(0, scans)));

    repeating = repeatBox && repeatBox->isChecked();
    runSaves = false;
    if (repeating) {
        runScans = scans;
        runPattern = chanPattern;
        setRecordCount(0);
        beginRunSaves();
    }
    if (demo) {
        // An opened file may have left its own rate behind.
        sampleRate = demoSampleRate;
    } else if (!configureAndStart(scans, chanPattern)) {
        endRun(false);
        return;
    }

    for (size_t i = 0; i < timeBuf.size(); ++i)
        timeBuf[i] = static_cast<double>(i) / sampleRate;

    plot->setAxisAutoScale(QwtPlot::xBottom, false);
    xMin = 0.0;
    xMax = timeAxisEnd(heldScans(scans, timeBuf), timeBuf, sampleRate);
    plot->setAxisScale(QwtPlot::xBottom, 0.0, xMax);
    if (autoscaleButton->isChecked())
        plot->setAxisAutoScale(QwtPlot::yLeft, true);

    noteAcquisitionSettings();
    startButton->setText(tr("Stop DAQ"));
    running = 1;
    updateRecordButtons();
    timer.start(50);
    feButton->setEnabled(false);
    daqButton->setEnabled(false);
    trigButton->setEnabled(true);
    if (repeatBox)
        repeatBox->setEnabled(false);
    updateSaveEachControls();
}

void hx6620fp_App::timerSlot()
{
    // A message box opened below runs a nested event loop; the poll must not run again inside it.
    if (polling || running != 1)
        return;
    polling = true;
    statusLed->toggleValue();

    if (demo) {
        statusLed->setText(QString::fromLatin1(stateText[hx6620_RUNNING]));
        if (repeating) {
            // Every poll ends one demo record; the run goes on with the next.
            writeDemoRecord();
            recordValid = true;
            showRunRecord();
        } else {
            startDaq();
        }
        polling = false;
        return;
    }

    ViInt16 state = -1;
    ViInt32 err = 0;
    // In a run the scan count keeps describing the record shown until the next one is read.
    ViInt32 polledScans = 0;
    const ViStatus status = hx6620_checkAcquisition(d_vi, &state, &err, repeating ? &polledScans : &scans);
    // A failed call or a state outside the table leaves the card's state unknown: the lamp
    // says so and polling goes on, so that a card that answers again is followed further.
    const bool known = status >= 0 && state >= 0 && state < hx6620fp_STATE_COUNT;
    if (!known)
        statusLed->setText(QString::fromLatin1(kUnknownState));
    if (status != VI_SUCCESS) {
        // No poll while the box is open: one box per failing poll, not one per timer tick.
        timer.stop();
        checkDriverStatus(status, "hx6620_checkAcquisition(d_vi, &state, &err, &scans)");
        if (repeating) {
            // A box ends a run, whatever the answer: no box follows it from the next record.
            endRun(true);
            polling = false;
            return;
        }
        if (status < 0) {
            // The error box was answered "No": the acquisition ends as "Stop DAQ" ends it, so
            // that the user is not met by the same box at every poll. Its state stays unknown.
            if (running == 1) {
                startDaq();
                statusLed->setText(QString::fromLatin1(kUnknownState));
            }
            polling = false;
            return;
        }
        if (running == 1)
            timer.start(50);
    }
    if (!known) {
        polling = false;
        return;
    }
    statusLed->setText(QString::fromLatin1(stateText[state]));
    if (state != hx6620_IDLE && state != hx6620_STOPPED) {
        polling = false;
        return;
    }
    if (repeating) {
        readRunRecord();
        polling = false;
        return;
    }

    running = 0;
    startButton->setText(tr("Start DAQ"));
    timer.stop();

    for (QwtPlotCurve *curve : curves)
        clearCurve(curve);
    // The read has no length argument and writes the record the card holds, whatever this
    // acquisition set or the poll reported (a card may have refused the scan count or the
    // pattern): the buffer holds the largest record a card can deliver, for every read.
    const size_t room = static_cast<size_t>(hx6620_CHANNELS) * static_cast<size_t>(kMaxCardScans);
    if (daqBuf.size() < room) {
        daqBuf.resize(room);
        bufSize = static_cast<int>(room);
    }
    const ViStatus readStatus = hx6620_readAcquisition(d_vi, hx6620_FLUSH_EMPTY, -1, 0, NULL, &scans, daqBuf.data());
    checkDriverStatus(readStatus, "hx6620_readAcquisition(d_vi, hx6620_FLUSH_EMPTY, -1, 0,NULL, &scans, daqBuf)");
    // Only what the read reports is used, and never more than the buffer can hold.
    scans = std::max(0, std::min(scans, kMaxCardScans));
    // The plot shows what the buffer holds, but a failed read is no record to save or measure.
    readFailed = readStatus < 0;

    recordValid = true;
    updatePlot();
    setZoomBaseToRecord();
    recordPickerBounds(plot, picker);
    statusLed->setValue(0);
    showIdleControls();
    recordComplete();
    polling = false;
}

// Shows the record a run has just read. A view the user has zoomed stays where it is and only the
// zoom base follows the record; otherwise the record is shown as at the end of a single
// acquisition, with autoscale applied when it is on.
void hx6620fp_App::showRunRecord()
{
    const bool userZoomed = zoomer && static_cast<int>(zoomer->zoomRectIndex()) > zoomBaseIndex;
    if (!userZoomed) {
        if (autoscaleButton->isChecked())
            plot->setAxisAutoScale(QwtPlot::yLeft, true);
        updatePlot();
    } else {
        // updatePlot() would take the zoomed time axis for the base and drop the zoom.
        const bool autoReplot = plot->autoReplot();
        plot->setAutoReplot(false);
        fillCurves();
        plot->setAutoReplot(autoReplot);
        QStack<QRectF> stack = zoomer->zoomStack();
        const int index = static_cast<int>(zoomer->zoomRectIndex());
        const QRectF range = fullRange(plot, yAxisCfg, unitOffset, unitMult);
        const double end = timeAxisEnd(heldScans(scans, timeBuf), timeBuf, sampleRate);
        stack[0] = QRectF(QPointF(0.0, range.top()), QPointF(end, range.bottom()));
        zoomer->setZoomStack(stack, index);
        plot->replot();
    }
    recordPickerBounds(plot, picker);
    setRecordCount(recordCount + 1);
    recordComplete();
    saveRunRecord();
    emit runRecordShown(recordCount);
}

// The end of one acquisition of a run: read, show, start the next one at once. A box (failed
// read, or one from the next start) ends the run with the last complete record shown.
void hx6620fp_App::readRunRecord()
{
    // The read has no length argument: room for the largest record a card can deliver.
    const size_t room = static_cast<size_t>(hx6620_CHANNELS) * static_cast<size_t>(kMaxCardScans);
    if (readBuf.size() < room)
        readBuf.resize(room);
    ViInt32 readScans = 0;
    const ViStatus status =
        hx6620_readAcquisition(d_vi, hx6620_FLUSH_EMPTY, -1, 0, NULL, &readScans, readBuf.data());
    const char *callText = "hx6620_readAcquisition(d_vi, hx6620_FLUSH_EMPTY, -1, 0,NULL, &scans, daqBuf)";
    if (status < 0) {
        timer.stop();
        checkDriverStatus(status, callText);
        endRun(false);
        return;
    }
    // No event is handled between the swap and the plot, so the curves never see the old storage.
    daqBuf.swap(readBuf);
    bufSize = static_cast<int>(daqBuf.size());
    scans = std::max(0, std::min<int>(readScans, kMaxCardScans));
    recordValid = true;
    showRunRecord();
    if (status != VI_SUCCESS) {
        timer.stop();
        checkDriverStatus(status, callText);
        endRun(false);
        return;
    }
    // The record could not be queued for writing: the run has ended.
    if (running != 1)
        return;
    startNextRecord();
}

void hx6620fp_App::startNextRecord()
{
    // The timer keeps its period: the next poll comes one period after the last one.
    recordStartSeconds = static_cast<double>(runClock.nsecsElapsed()) * 1e-9;
    if (!configureAndStart(runScans, runPattern))
        endRun(false);
}

// "Stop DAQ" during a run: the acquisition in progress is stopped and nothing of it is read; the
// last complete record of the run stays shown.
void hx6620fp_App::stopRun()
{
    timer.stop();
    // A demo run stopped before its first record ends as a single demo acquisition does.
    const bool demoRecord = demo && recordCount == 0;
    if (demoRecord) {
        writeDemoRecord();
        recordValid = true;
        updatePlot();
        recordPickerBounds(plot, picker);
    } else if (!demo) {
        checkDriverStatus(hx6620_stopDAQ(d_vi), "hx6620_stopDAQ(d_vi)");
    }
    finishRun();
    if (demoRecord)
        recordComplete();
}

// A run ended by a box: the card is stopped without a further box, the last record stays.
void hx6620fp_App::endRun(bool stopCard)
{
    timer.stop();
    if (stopCard && !demo)
        hx6620_stopDAQ(d_vi);
    finishRun();
}

void hx6620fp_App::finishRun()
{
    timer.stop();
    running = 0;
    repeating = false;
    endRunSaves();
    startButton->setText(tr("Start DAQ"));
    statusLed->setValue(0);
    statusLed->setText(QStringLiteral("Stopped"));
    showIdleControls();
    updateRecordButtons();
}

// With no acquisition running: the settings can be changed again and no trigger sent.
void hx6620fp_App::showIdleControls()
{
    feButton->setEnabled(true);
    daqButton->setEnabled(true);
    trigButton->setEnabled(false);
    if (repeatBox)
        repeatBox->setEnabled(true);
    updateSaveEachControls();
}

void hx6620fp_App::setRecordCount(int count)
{
    recordCount = count;
    if (recordCountLabel)
        recordCountLabel->setText(tr("Records: %1").arg(count));
}

void hx6620fp_App::asSlot(bool asOn)
{
    const int held = heldScans(scans, timeBuf);
    if (held > 0) {
        if (asOn) {
            xMin = 0.0;
            xMax = timeAxisEnd(held, timeBuf, sampleRate);
            plot->setAxisScale(QwtPlot::xBottom, 0.0, xMax);
        } else {
            plot->setAxisAutoScale(QwtPlot::xBottom, false);
        }
    }
    plot->setAxisAutoScale(QwtPlot::yLeft, asOn);
}

void hx6620fp_App::zoomed(QRectF rect)
{
    (void)rect;
    recordPickerBounds(plot, picker);
}

void hx6620fp_App::mouseReleaseEvent(QMouseEvent *event)
{
    (void)event;
    if (!yAxisCfg || !xAxisCfg)
        return;
    if (plot->axisWidget(QwtPlot::yLeft)->underMouse()) {
        axisConfig *d = yAxisCfg;
        const QwtScaleDiv &axis = plot->axisScaleDiv(QwtPlot::yLeft);
        if (d->unitGroup->isChecked()) {
            const double offset = d->offsetBox->value();
            const double mult = d->multiplier->value();
            yMin = offset + axis.lowerBound() / mult;
            yMax = offset + axis.upperBound() / mult;
        } else {
            yMin = axis.lowerBound();
            yMax = axis.upperBound();
        }
        d->lowerLimit->setValue(yMin);
        d->upperLimit->setValue(yMax);
        d->rangeGroup->setChecked(!autoscaleButton->isChecked());
        if (d->exec() == QDialog::Accepted) {
            if (d->rangeGroup->isChecked()) {
                yMin = d->lowerLimit->value();
                yMax = d->upperLimit->value();
            }
            double lo = yMin, hi = yMax;
            if (d->unitGroup->isChecked()) {
                unitOffset = d->offsetBox->value();
                unitMult = d->multiplier->value();
                lo = (yMin - unitOffset) * unitMult;
                hi = (yMax - unitOffset) * unitMult;
            }
            plot->setAxisScale(QwtPlot::yLeft, lo, hi);
            if (picker) {
                picker->yLow = lo;
                picker->yHigh = hi;
            }
            updatePlot();
        }
        const bool custom = d->unitGroup->isChecked();
        plot->setAxisTitle(QwtPlot::yLeft, axisTitle(custom ? d->unitEdit->text() : QStringLiteral("Volts")));
        if (picker)
            picker->unitName = custom ? d->unitEdit->text() : QString();
        emit valueUnitChanged();
    } else if (plot->axisWidget(QwtPlot::xBottom)->underMouse()) {
        axisConfig *d = xAxisCfg;
        const QwtScaleDiv &axis = plot->axisScaleDiv(QwtPlot::xBottom);
        const int held = heldScans(scans, timeBuf);
        const double lo = held > 0 ? timeBuf[0] : axis.lowerBound();
        const double hi = held > 0 ? timeBuf[static_cast<size_t>(held) - 1] : axis.upperBound();
        d->lowerLimit->setRange(lo, hi);
        d->upperLimit->setRange(lo, hi);
        xMin = axis.lowerBound();
        xMax = axis.upperBound();
        d->lowerLimit->setValue(xMin);
        d->upperLimit->setValue(xMax);
        if (d->exec() == QDialog::Accepted) {
            xMin = d->lowerLimit->value();
            xMax = d->upperLimit->value();
            plot->setAxisScale(QwtPlot::xBottom, xMin, xMax);
            if (picker) {
                picker->xLow = xMin;
                picker->xHigh = xMax;
            }
            updatePlot();
        }
    }
}
