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
#include "hx6500fp_binSwitch.h"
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

const double kFullScale = hx6620_cardFacts::fullScale;
// Lamp text while the card's state is not known (failed poll or a state outside 0..5).
const char *const kUnknownState = " Unknown";

// Acquisitions that take at least this long (seconds) show their progress.
const double kLongAcquisition = 1.0;

// "12.3 s" below a minute, "1 min 47 s" from there on.
QString durationText(double seconds)
{
    if (seconds < 59.95)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
    const long total = std::lround(seconds);
    return QStringLiteral("%1 min %2 s").arg(total / 60).arg(total % 60);
}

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
    return hx6620_acqEngine::usableRate(rate, scans);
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
    engine->pulseTrigger();
}

// The acquisition settings as the dialogs show them now.
hx6620_acqSettings hx6620fp_App::acquisitionSettings() const
{
    hx6620_acqSettings s;
    s.scans = daqPanel->Scans->value();
    s.decimation = daqPanel->Decim->value();
    s.clock = daqPanel->Clock->currentIndex();
    s.synch = daqPanel->Synch->currentIndex();
    s.trigger = daqPanel->Trig->currentIndex();
    s.start = daqPanel->Start->currentIndex();
    for (int i = 0; i < hx6620_CHANNELS; ++i) {
        const hx6620fp_chanConfigTab *tab = fePanel->chanTabs[i];
        hx6620_acqSettings::Channel &c = s.channel[i];
        c.enabled = tab->enabled->isChecked();
        c.source = tab->source->currentIndex();
        c.coupling = tab->coup->value();
        // An empty gain list leaves the box without a current item: the table's first entry.
        const int gainIdx = tab->gain->currentIndex();
        c.gain = gainArr[gainIdx >= 0 && gainIdx < hx6620_GAIN_COUNT ? gainIdx : 0];
        c.offset = tab->offset->value();
        c.termination = tab->term->value();
    }
    return s;
}

// Shows the run settings of an acquisition started elsewhere in the DAQ dialog and the channel
// tabs' enabled boxes (neither writes to the card). The front end is the card's already.
void hx6620fp_App::showSettings(const hx6620_acqSettings &s)
{
    daqPanel->Scans->setValue(s.scans);
    daqPanel->Decim->setValue(s.decimation);
    daqPanel->Clock->setCurrentIndex(s.clock);
    daqPanel->Synch->setCurrentIndex(s.synch);
    daqPanel->Trig->setCurrentIndex(s.trigger);
    daqPanel->Start->setCurrentIndex(s.start);
    for (int i = 0; i < hx6620_CHANNELS; ++i)
        fePanel->chanTabs[i]->enabled->setChecked(s.channel[i].enabled);
}

// A channel written through the engine: the card's tab reads it back (writing nothing); in demo
// mode it takes the values themselves.
void hx6620fp_App::showChannel(int chan, const hx6620_acqSettings::Channel &now)
{
    if (chan < 1 || chan > hx6620_CHANNELS)
        return;
    hx6620fp_chanConfigTab *tab = fePanel->chanTabs[chan - 1];
    if (!demo) {
        tab->showCardSettings();
        return;
    }
    tab->source->setCurrentIndex(now.source);
    tab->coup->setValue(now.coupling);
    tab->term->setValue(now.termination);
    tab->offset->setValue(now.offset);
    for (int i = 0; i < tab->gain->count(); ++i)
        if (gainArr[i] == now.gain)
            tab->gain->setCurrentIndex(i);
}

// The engine computes with the base frequency the panel holds now.
void hx6620fp_App::syncCardInfo()
{
    hx6620_acqEngine::CardInfo info = engine->cardInfo();
    info.baseFreq = baseFreq;
    std::copy(gainArr, gainArr + hx6620_GAIN_COUNT, info.gains);
    engine->setCardInfo(info);
}

// The record is emptied, the settings read, and the engine started, or stopped when it runs.
void hx6620fp_App::startDaq()
{
    if (running == 1 && repeating) {
        stopRun();
        return;
    }
    clearRecord();
    const hx6620_acqSettings settings = acquisitionSettings();
    scans = settings.scans;
    chanPattern = settings.chanPattern();
    nChans = settings.enabledChannels();

    if (running == 1) {
        // No poll from here on, also not from within a box that the stop call may show.
        timer.stop();
        feButton->setEnabled(true);
        daqButton->setEnabled(true);
        trigButton->setEnabled(false);
        // The demo's record of this acquisition, then the end: both follow from the engine.
        engine->stop();
        return;
    }

    if (nChans == 0) {
        showInfo(tr("No channel was enabled, cannot start Acquisition"));
        return;
    }
    const bool repeat = repeatBox && repeatBox->isChecked();
    prepareAcquisition(repeat);
    syncCardInfo();
    startingHere = true;
    const QString refused = engine->start(settings, repeat ? 0 : 1);
    startingHere = false;
    if (!refused.isEmpty())
        finishRun(); // the run's first failing call has been shown
}

// Empties the shown record: the curves first, since they refer to the buffers.
void hx6620fp_App::clearRecord()
{
    const bool hadRecord = hasRecord();
    for (QwtPlotCurve *curve : curves)
        clearCurve(curve);
    recordValid = false;
    readFailed = false;
    runFilePath.clear();
    runFileIndex = -1;
    if (hadRecord)
        emit recordCleared();
}

// Grows the buffers for scans and nChans; a run counts its records from 0 and decides whether
// it saves them.
void hx6620fp_App::prepareAcquisition(bool repeat)
{
    const size_t need = static_cast<size_t>(nChans) * static_cast<size_t>(std::max(0, scans));
    if (static_cast<size_t>(bufSize) < need || daqBuf.size() < need) {
        daqBuf.resize(std::max(need, daqBuf.size()));
        bufSize = static_cast<int>(daqBuf.size());
    }
    timeBuf.resize(static_cast<size_t>(std::max(0, scans)));
    runSaves = false;
    if (!repeat)
        return;
    setRecordCount(0);
    beginRunSaves();
}

void hx6620fp_App::timerSlot()
{
    // A message box opened below runs a nested event loop; the poll must not run again inside it.
    if (polling || running != 1)
        return;
    polling = true;
    statusLed->toggleValue();
    engine->poll();
    updateProgress();
    polling = false;
}

// Every state of the engine, whoever started the acquisition (this panel or a remote client).
void hx6620fp_App::engineStateChanged(hx6620_acqEngine::State state)
{
    switch (state) {
    case hx6620_acqEngine::Started:
        acquisitionStarted();
        break;
    case hx6620_acqEngine::Armed:
    case hx6620_acqEngine::Synch:
    case hx6620_acqEngine::Ready:
    case hx6620_acqEngine::Running:
        statusLed->setText(QString::fromLatin1(stateText[engine->cardState()]));
        break;
    case hx6620_acqEngine::CardUnknown:
        statusLed->setText(QString::fromLatin1(kUnknownState));
        break;
    case hx6620_acqEngine::Reading:
        readingStarted();
        break;
    case hx6620_acqEngine::Stopped:
        acquisitionEnded();
        break;
    case hx6620_acqEngine::Idle:
        break;
    }
}

// The card has been started. A run's later records only go on polling.
void hx6620fp_App::acquisitionStarted()
{
    // Each record of a run starts here; a run file notes when.
    recordStartSeconds = runClock.isValid() ? static_cast<double>(runClock.nsecsElapsed()) * 1e-9 : 0.0;
    if (running == 1)
        return;
    if (!startingHere) {
        // Started by another client: the panel shows it as its own.
        clearRecord();
        showSettings(engine->settings());
        const hx6620_acqSettings &s = engine->settings();
        scans = s.scans;
        chanPattern = s.chanPattern();
        nChans = s.enabledChannels();
        prepareAcquisition(engine->isRun());
    }
    sampleRate = engine->sampleRate();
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
    repeating = engine->isRun();
    updateRecordButtons();
    timer.start(hx6620_cardFacts::pollIntervalMs);
    feButton->setEnabled(false);
    daqButton->setEnabled(false);
    trigButton->setEnabled(true);
    if (repeatBox)
        repeatBox->setEnabled(false);
    updateSaveEachControls();
    updateProgress();
}

// A single acquisition has ended on the card: its record is read next.
void hx6620fp_App::readingStarted()
{
    const int card = engine->cardState();
    if (card >= 0 && card < hx6620fp_STATE_COUNT)
        statusLed->setText(QString::fromLatin1(stateText[card]));
    if (repeating)
        return;
    running = 0;
    startButton->setText(tr("Start DAQ"));
    timer.stop();
    for (QwtPlotCurve *curve : curves)
        clearCurve(curve);
}

// A record is in the engine's buffer: it becomes the panel's (a swap; the curves are emptied
// first, and no event is handled between the swap and the plot).
void hx6620fp_App::engineRecordReady(int count)
{
    for (QwtPlotCurve *curve : curves)
        clearCurve(curve);
    engine->swapValues(daqBuf);
    bufSize = static_cast<int>(daqBuf.size());
    scans = engine->recordScans();
    chanPattern = engine->recordPattern();
    recordValid = true;
    if (count > 0) {
        showRunRecord();
        return;
    }
    // The plot shows what the buffer holds, but a failed read is no record to save or measure.
    readFailed = engine->readFailed();
    updatePlot();
    setZoomBaseToRecord();
    recordPickerBounds(plot, picker);
    recordPending = true;
}

// The acquisition or run has ended, however.
void hx6620fp_App::acquisitionEnded()
{
    const bool wasRun = repeating;
    timer.stop();
    running = 0;
    repeating = false;
    startButton->setText(tr("Start DAQ"));
    statusLed->setValue(0);
    // A completed acquisition keeps the card's last state on the lamp; an error of the poll
    // leaves it unknown.
    const hx6620_acqEngine::EndReason reason = engine->endReason();
    if (reason != hx6620_acqEngine::Completed || engine->isDemo())
        statusLed->setText(QStringLiteral("Stopped"));
    if (reason == hx6620_acqEngine::Failed && !wasRun && engine->cardState() < 0)
        statusLed->setText(QString::fromLatin1(kUnknownState));
    endRunSaves();
    showIdleControls();
    updateProgress();
    if (recordPending) {
        recordPending = false;
        recordComplete();
    } else {
        updateRecordButtons();
    }
}

// A failed call of the engine: its box, with no poll while it is open.
void hx6620fp_App::engineCallFailed(const QString &callText, int status)
{
    const bool polls = timer.isActive();
    timer.stop();
    checkDriverStatus(status, callText.toLatin1().constData());
    if (polls && running == 1 && engine->isRunning())
        timer.start(hx6620_cardFacts::pollIntervalMs);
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

// "Stop DAQ" during a run: the acquisition in progress is stopped and nothing of it is read; the
// last complete record of the run stays shown. A demo run stopped before its first record ends
// as a single demo acquisition does.
void hx6620fp_App::stopRun()
{
    timer.stop();
    engine->stop();
}

// A run ended by a box: the card is stopped without a further box, the last record stays.
void hx6620fp_App::endRun(bool stopCard)
{
    timer.stop();
    if (engine->isRunning())
        engine->abort(stopCard);
    else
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

// A long acquisition shows how far the card has come: elapsed of expected time, while it runs.
void hx6620fp_App::updateProgress()
{
    if (!progressLabel)
        return;
    const double expected = engine->expectedSeconds();
    const bool show = running == 1 && engine->isRunning() && expected >= kLongAcquisition;
    if (show)
        progressLabel->setText(tr("%1 of %2").arg(durationText(std::min(engine->runningSeconds(), expected)),
                                                  durationText(expected)));
    progressLabel->setVisible(show);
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
