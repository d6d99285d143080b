/*
 * Measures the panel's current record on worker threads and shows each channel's spectrum, noise
 * floor and table of figures. Changes of the record, window, span or averaging start a
 * zero-interval timer; refresh() then copies the samples into one task per recorded channel, and
 * finished() gathers the results on the GUI thread until the last one is in and showResults() can
 * draw them together. A generation number and a shared cancel flag separate the current batch from
 * superseded ones. Curves hold raw pointers into the results and the shared frequency axis, so
 * they are detached before either is replaced or freed. Results stay in volts; only the table
 * converts them to the panel's unit, and Copy and Save read the unrounded values back from it.
 */
#include "hx6620fp_analysisWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <sched.h>

#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include "axisConfig.h"
#include "besidePlacement.h"
#include "hx6500fp_messages.h"
#include "hx6620_cardFacts.h"
#include "hx6620fp_App.h"
#include "hx6620fp_fastCurve.h"
#include "hx6620fp_hdf5File.h"
#include "hx6620fp_frequencyScaleDraw.h"
#include "hx6620fp_measureTabs.h"
#include "hx6620fp_spectrumPicker.h"
#include "hx6620fp_tables.h"

namespace {

// Stands in as full scale in refresh() for a channel whose recorded full scale is not above zero.
const double kInputRange = hx6620_cardFacts::fullScale;

// What a row holds: a value in the panel's unit, bits, a frequency, dB, degrees, where the tone's
// figures come from.
enum Kind { Value, Bits, Hertz, Decibel, Degrees, Source };

// An empty unit on a Value row is filled in at display time, since it depends on the panel's unit
// settings.
struct RowInfo {
    const char *label;
    Kind kind;
    const char *unit;  // for dB rows: dB, dBc, dBFS
};

// Indexed by the row enumerators, so the order here must match both that enum and the values array
// in formatTable(). A row inserted in one place alone would put figures under the wrong labels.
const RowInfo kRows[hx6620fp_analysisWindow::RowCount] = {
    {"Mean", Value, ""},
    {"RMS", Value, ""},
    {"AC RMS", Value, ""},
    {"Min", Value, ""},
    {"Max", Value, ""},
    {"Peak-to-Peak", Value, ""},
    {"Effective Resolution", Bits, "bits"},
    {"Noise-Free Resolution", Bits, "bits"},
    {"Fundamental", Hertz, "Hz"},
    {"Amplitude", Value, ""},
    {"Amplitude", Decibel, "dBFS"},
    {"Phase", Degrees, "deg"},
    {"Offset", Value, ""},
    {"SNR", Decibel, "dB"},
    {"THD", Decibel, "dBc"},
    {"SINAD", Decibel, "dB"},
    {"SFDR", Decibel, "dBc"},
    {"ENOB", Bits, "bits"},
    {"Noise Floor per Bin", Decibel, "dBFS"},
    {"Tone Figures From", Source, ""},
};

// Rows the sine fit gives when the spectrum cannot resolve the tone.
bool fromFitRow(int row)
{
    // SNR, THD and SFDR are left out because the fit gives none of them. The mark "(fit)" in the
    // table depends on this list.
    switch (row) {
    case hx6620fp_analysisWindow::FrequencyRow:
    case hx6620fp_analysisWindow::AmplitudeRow:
    case hx6620fp_analysisWindow::AmplitudeDbfsRow:
    case hx6620fp_analysisWindow::PhaseRow:
    case hx6620fp_analysisWindow::OffsetRow:
    case hx6620fp_analysisWindow::SinadRow:
    case hx6620fp_analysisWindow::EnobRow:
        return true;
    default:
        return false;
    }
}

QString naText()
{
    return QStringLiteral("n/a");
}

// A number with true minus signs, in front and in an exponent.
QString withMinus(QString t)
{
    // Replaces every hyphen, so it is meant for number text alone: -1.5e-07 gets two true minus
    // signs, while a unit containing a hyphen must be appended afterwards.
    return t.replace(QLatin1Char('-'), QChar(0x2212));
}

// Hertz with six significant digits or more: "1.000000 kHz", "250.500 Hz", "0.0123457 Hz".
QString hertzText(double v)
{
    // The magnitude picks the form: 1234.5 gives "1.234500 kHz" and 250.5 gives "250.500 Hz".
    if (std::fabs(v) >= 1000.0)
        return QString::number(v / 1000.0, 'f', 6) + QStringLiteral(" kHz");
    // Zero is taken here too, so it reads "0.000 Hz" and does not fall to the general format meant
    // for small values.
    if (std::fabs(v) >= 1.0 || v == 0.0)
        return QString::number(v, 'f', 3) + QStringLiteral(" Hz");
    return withMinus(QString::number(v, 'g', 6)) + QStringLiteral(" Hz");
}

} // namespace

// Picks the largest prefix that leaves at least one unit before the decimal point: 0.0025 fails
// against 1 V, passes against 1 mV, and is printed as "2.5 mV".
QString hx6620fp_analysisWindow::voltsText(double v)
{
    const double a = std::fabs(v);
    struct Prefix {
        double scale;
        const char *name;
    };
    static const Prefix prefixes[] = {{1.0, "V"}, {1e-3, "mV"}, {1e-6, "\u00b5V"}, {1e-9, "nV"}};
    // Below 1 nV no prefix fits, so the value is given in plain volts with an exponent: 5e-10
    // becomes "5.00000e-10 V".
    if (a > 0.0 && a < prefixes[3].scale) {
        return withMinus(QString::number(v, 'e', 5)) + QStringLiteral(" V");
    }
    // Zero keeps this first entry and reads "0 V".
    const Prefix *p = &prefixes[0];
    if (a > 0.0) {
        // The scales must stay in falling order, as the search stops at the first one not above
        // the magnitude. Values under the last scale have already returned, so a positive value
        // finds its prefix here.
        for (const Prefix &q : prefixes) {
            p = &q;
            if (a >= q.scale)
                break;
        }
    }
    // The micro sign is not ASCII, hence the UTF-8 conversion of the prefix name.
    return withMinus(QString::number(v / p->scale, 'g', 6)) + QLatin1Char(' ') + QString::fromUtf8(p->name);
}

// Processors this process may run on, less the one the GUI thread keeps.
static int taskThreads()
{
    // The ideal count is the fallback. When the affinity mask can be read, its count wins, so a
    // process bound to 4 processors of a larger machine gets 3 tasks at a time, and one bound to a
    // single processor still gets 1.
    int cpus = QThread::idealThreadCount();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cpus = CPU_COUNT(&set);
    return std::max(1, cpus - 1);
}

// Builds the widgets first and connects their signals last, so setting the starting values
// triggers no computation. The panel is the Qt parent and so owns the window, although Qt::Window
// makes it a top-level one.
hx6620fp_analysisWindow::hx6620fp_analysisWindow(hx6620fp_App *panel) : QWidget(panel, Qt::Window), panel(panel)
{
    setWindowTitle(tr("Korvid 6620 SFP Analysis"));
    // Tasks beside the GUI thread, not against it: it keeps a processor to itself where it can.
    pool.setMaxThreadCount(taskThreads());
    auto *layout = new QVBoxLayout(this);

    plot = new QwtPlot;
    plot->setFrameStyle(QFrame::NoFrame);
    plot->setCanvasBackground(QBrush(Qt::darkBlue));
    plot->setAxisFont(QwtPlot::yLeft, QFont("courier", 8));
    plot->setAxisFont(QwtPlot::xBottom, QFont("courier", 8));
    // The plot takes ownership of the scale draw, and likewise deletes the items attached to it
    // below.
    plot->setAxisScaleDraw(QwtPlot::xBottom, new hx6620fp_frequencyScaleDraw);
    QwtText xTitle(tr("Frequency (Hz)")), yTitle(tr("dBFS"));
    xTitle.setFont(QFont("arial", 10, 75));
    yTitle.setFont(QFont("arial", 10, 75));
    plot->setAxisTitle(QwtPlot::xBottom, xTitle);
    plot->setAxisTitle(QwtPlot::yLeft, yTitle);
    plot->setAxisScale(QwtPlot::xBottom, 0.0, 500000.0);
    plot->setAxisScale(QwtPlot::yLeft, -200.0, 10.0);
    plot->setAxisMaxMajor(QwtPlot::xBottom, 6);
    plot->setToolTip(tr("Spectrum of each channel in dBFS (0 dBFS: a sine of the input range's peak); the "
                        "dashed line is the table's noise floor per bin. Drag to zoom, right-click to zoom out."));
    plot->setWhatsThis(tr("The amplitude spectrum of the record, per channel in its panel colour, in dBFS: "
                          "0 dBFS is a sine whose peak is the channel's input range. A tone reads its "
                          "amplitude at its peak. The dashed line in the channel's colour is the table's "
                          "noise floor per bin (the noise power of one bin); the noise of the curve stands "
                          "10 log10(ENBW) above it, ENBW being the window's noise bandwidth in bins (4.2 dB "
                          "for Blackman-Harris 7-Term). Drag a rectangle to zoom in, right-click to go back."));
    // Curve, marker and check box of a channel share one index, which is also the index into
    // results and the bit number in the panel's channel pattern.
    for (int i = 0; i < hx6620_CHANNELS; ++i) {
        curves[i] = new hx6620fp_fastCurve(tr("Ch %1").arg(i + 1));
        curves[i]->setPen(QPen(chanColor[i], 0, Qt::SolidLine));
        curves[i]->attach(plot);
        floorLines[i] = new QwtPlotMarker(tr("Ch %1 noise floor per bin").arg(i + 1));
        floorLines[i]->setLineStyle(QwtPlotMarker::HLine);
        floorLines[i]->setLinePen(QPen(chanColor[i], 0, Qt::DashLine));
        // Stays hidden until a result with a finite noise floor gives the line a position.
        floorLines[i]->setVisible(false);
        floorLines[i]->attach(plot);
    }
    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(QPen(Qt::darkGray, 0, Qt::DotLine));
    grid->attach(plot);
    picker = new hx6620fp_spectrumPicker(plot->canvas());
    zoomer = new QwtPlotZoomer(QwtPlot::xBottom, QwtPlot::yLeft, plot->canvas(), true);
    zoomer->setRubberBandPen(QPen(Qt::white));
    zoomer->setTrackerMode(QwtPicker::AlwaysOff);

    auto *controls = new QHBoxLayout;
    for (int i = 0; i < hx6620_CHANNELS; ++i) {
        showBox[i] = new QCheckBox(tr("Ch %1").arg(i + 1));
        showBox[i]->setChecked(true);
        showBox[i]->setToolTip(tr("Shows the spectrum of channel %1").arg(i + 1));
        showBox[i]->setWhatsThis(tr("Shows or hides the spectrum of channel %1 in the plot; its figures stay in "
                                    "the table.").arg(i + 1));
        // showFloorLines() sets the visibility of the curve as well as of its line but does not
        // redraw, hence the replot. Nothing is measured again.
        connect(showBox[i], &QCheckBox::toggled, this, [this, i] {
            showFloorLines();
            plot->replot();
        });
        controls->addWidget(showBox[i]);
    }
    controls->addStretch(1);
    auto *windowLabel = new QLabel(tr("Window:"));
    windowBox = new QComboBox;
    // Items are added in the order of the enum because refresh() casts the combo box index
    // straight back to a window kind.
    for (int k = 0; k < spectralWindow::kindCount; ++k)
        windowBox->addItem(QString::fromLatin1(spectralWindow::name(spectralWindow::Kind(k))));
    windowBox->setCurrentIndex(spectralWindow::defaultKind);
    windowBox->setToolTip(tr("Window applied to the record before its spectrum"));
    windowBox->setWhatsThis(tr("The window the record is multiplied by before the transform. Blackman-Harris "
                               "7-Term keeps leakage near -180 dB for records of high resolution; Flat-Top "
                               "reads a tone's amplitude best between bins; Rectangular suits tones that fit "
                               "the record exactly."));
    windowLabel->setBuddy(windowBox);
    auto *spanLabel = new QLabel(tr("Span:"));
    spanBox = new QComboBox;
    // The order matters: refresh() compares the current index with VisibleSpan.
    spanBox->addItem(tr("whole record"));
    spanBox->addItem(tr("visible time span"));
    spanBox->setToolTip(tr("Measures the whole record or the time span the panel's plot shows"));
    spanBox->setWhatsThis(tr("Whole record: every scan is measured. Visible time span: only the scans within the "
                             "panel's time axis, following its zoom."));
    spanLabel->setBuddy(spanBox);
    controls->addWidget(windowLabel);
    controls->addWidget(windowBox);
    controls->addWidget(spanLabel);
    controls->addWidget(spanBox);
    averageBox = new QSpinBox;
    // A length of 1 means no averaging: each record's own spectrum is shown as it is.
    averageBox->setRange(1, spectrumAverage::maxLength);
    averageBox->setValue(1);
    averageBox->setPrefix(tr("Average: "));
    averageBox->setSuffix(tr(" record"));
    averageBox->setToolTip(tr("Averages the spectra of the last records of a repeated run"));
    averageBox->setWhatsThis(tr("The spectrum shown, and the figures worked out from it, are the power average of "
                                "the last N records' spectra of a repeated run (\"Repeat\" in the panel); the "
                                "statistics stay those of the last record. A new run, a record outside a run, "
                                "or a change of the window, the span or N starts the average again. Beside it: "
                                "the records averaged so far and N."));
    averageLabel = new QLabel;
    averageLabel->setToolTip(tr("Records in the average so far / records to average"));
    averageLabel->setWhatsThis(averageBox->whatsThis());

    // Starts without columns; formatTable() adds one for each channel that has a result.
    table = new QTableWidget(RowCount, 0);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setToolTip(tr("Figures of each channel of the record"));
    table->setWhatsThis(tr("Per channel: statistics of the samples in the panel's value unit, the effective "
                           "(from AC RMS) and noise-free (from peak-to-peak) resolution in bits, and with a "
                           "tone the fundamental, its amplitude, phase (of a cosine, at the span's first scan) "
                           "and offset, SNR, THD (harmonics 2 to 6), SINAD, SFDR, ENOB referred to full scale, "
                           "and the mean noise power of one bin (the dashed line in the plot). A tone closer to "
                           "DC or fs/2 than the window's main lobe is measured by a sine fit over the span "
                           "instead: its figures are marked (fit), and SNR, THD and SFDR are n/a. "
                           "n/a: not applicable."));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto *buttons = new QHBoxLayout;
    statusLabel = new QLabel(tr("No record."));
    statusLabel->setWordWrap(true);
    copyButton = new QPushButton(tr("Copy"));
    copyButton->setToolTip(tr("Copies the table, tab-separated, for a spreadsheet"));
    copyButton->setWhatsThis(tr("Puts the figures table on the clipboard as tab-separated text: one line per "
                                "figure, one column per channel, units in the first column."));
    saveButton = new QPushButton(tr("Save\u2026"));
    saveButton->setToolTip(tr("Saves the table and the spectrum as a CSV file"));
    saveButton->setWhatsThis(tr("Writes the figures table and the spectrum (frequency and dBFS of every bin, per "
                                "channel) into one CSV file, after '#' lines naming the window, the span and the averaging. The file "
                                "is replaced only when it was written whole; a name without a suffix gets .csv."));
    // Both buttons stay off until showResults() has put at least one column into the table, and go
    // off again in clearShown().
    copyButton->setEnabled(false);
    saveButton->setEnabled(false);
    connect(copyButton, &QPushButton::clicked, this, &hx6620fp_analysisWindow::copyTable);
    connect(saveButton, &QPushButton::clicked, this, &hx6620fp_analysisWindow::saveAs);
    // Beside the status: the row of controls above has no room to spare.
    buttons->addWidget(averageBox);
    buttons->addWidget(averageLabel);
    buttons->addWidget(statusLabel, 1);
    buttons->addWidget(copyButton);
    buttons->addWidget(saveButton);

    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(plot);
    splitter->addWidget(table);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addLayout(controls);
    tabs = new QTabWidget;
    tabs->addTab(splitter, tr("Spectrum"));
    measureTabs = new hx6620fp_measureTabs(panel, tabs, this);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons);
    resize(720, 760);

    QStringList labels;
    // Two rows are both labelled "Amplitude", so the dBFS one gets its unit here to tell them
    // apart. tableText() does not need this, as it adds units to the labels itself.
    for (int row = 0; row < RowCount; ++row)
        labels << (row == AmplitudeDbfsRow ? tr("Amplitude (dBFS)") : QString::fromLatin1(kRows[row].label));
    table->setVerticalHeaderLabels(labels);

    // Changes of the record, span, window or unit; a burst of them gives one computation.
    refreshTimer.setSingleShot(true);
    // With no delay the timer fires once control is back in the event loop. Starting it again
    // before that only restarts it, which is what joins a burst of changes into one refresh().
    refreshTimer.setInterval(0);
    connect(&refreshTimer, &QTimer::timeout, this, &hx6620fp_analysisWindow::refresh);
    connect(panel, &hx6620fp_App::recordShown, this, &hx6620fp_analysisWindow::panelRecordShown);
    connect(panel, &hx6620fp_App::recordCleared, this, &hx6620fp_analysisWindow::panelRecordCleared);
    // Window and span changes need no explicit restart of the average: refresh() notices them
    // through averageKey().
    connect(windowBox, QOverload<int>::of(&QComboBox::currentIndexChanged), &refreshTimer,
            QOverload<>::of(&QTimer::start));
    connect(spanBox, QOverload<int>::of(&QComboBox::currentIndexChanged), &refreshTimer,
            QOverload<>::of(&QTimer::start));
    // The average is restarted at once, not left to refresh(), so the count beside the box is
    // right even while the window is hidden or the panel has no record.
    connect(averageBox, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int n) {
        averageBox->setSuffix(n == 1 ? tr(" record") : tr(" records"));
        restartAverage();
        refreshTimer.start();
    });
    showAverageCount();
    // Zooming the panel's time axis changes the measured scans only when the visible span is
    // selected; otherwise a new computation would give the same result.
    connect(panel->plot->axisWidget(QwtPlot::xBottom), &QwtScaleWidget::scaleDivChanged, this, [this] {
        if (spanBox->currentIndex() == VisibleSpan)
            refreshTimer.start();
    });
    // The unit is set together with the value axis; read it once the panel is done.
    connect(panel->plot->axisWidget(QwtPlot::yLeft), &QwtScaleWidget::scaleDivChanged, this,
            &hx6620fp_analysisWindow::formatTable, Qt::QueuedConnection);
    connect(panel, &hx6620fp_App::valueUnitChanged, this, &hx6620fp_analysisWindow::formatTable);
}

hx6620fp_analysisWindow::~hx6620fp_analysisWindow()
{
    // Raises the cancel flag first so that running tasks can stop early, then waits for them, so
    // none is still at work when the pool and the watchers are destroyed.
    cancelRunning();
    for (QFutureWatcher<recordAnalysis> *w : watchers)
        w->waitForFinished();
    // The results and frequencies are members and die before QWidget deletes the child plot.
    // Without this the curves would be left pointing at freed arrays in between.
    for (hx6620fp_fastCurve *c : curves)
        c->setRecord(nullptr, nullptr, 0);
}

// Returns null for a channel number out of range or a channel without a result. The pointer lasts
// only until the results are cleared or the next batch replaces them, so callers should not keep
// it.
const recordAnalysis *hx6620fp_analysisWindow::result(int chan) const
{
    return chan >= 0 && chan < hx6620_CHANNELS ? results[chan].get() : nullptr;
}

void hx6620fp_analysisWindow::showBesidePanel()
{
    // The window is placed on its first showing only; later calls leave it where the user has put
    // it.
    if (!positioned) {
        positioned = true;
        // The screen is the one under the panel's centre. If the centre lies off every screen the
        // primary one is used, and with no screen at all the panel's own frame serves as the
        // available area.
        const QRect frame = panel->frameGeometry();
        QScreen *screen = QGuiApplication::screenAt(frame.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // Not shown yet, the window has no frame of its own: it gets one like the panel's.
        const QSize decoration = frame.size() - panel->geometry().size();
        // The search works on outer sizes, frame included. If the panel's frame is 808 by 630
        // around an area of 800 by 600, the decoration is 8 by 30: it is added to the sizes here
        // and taken off again for resize(), which sets the inner size. move() already counts from
        // the frame's corner.
        const besidePlacement at = besidePlacement::find(frame, size() + decoration, minimumSizeHint() + decoration,
                                                          screen ? screen->availableGeometry() : frame);
        // The placement may ask for the panel itself to be moved to make room.
        if (!at.panelShift.isNull())
            panel->move(panel->pos() + at.panelShift);
        move(at.window.topLeft());
        resize(at.window.size() - decoration);
    }
    show();
    raise();
    activateWindow();
}

void hx6620fp_analysisWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // refresh() does no work for a hidden window and only sets this flag, so the missed
    // computation is made up for here.
    if (stale)
        refreshTimer.start();
}

// Records from a run file are averaged inside the tasks and counted in fileAveraged, which
// therefore comes first. Otherwise the largest count is taken, as channels outside the record or
// without a spectrum stay at zero.
int hx6620fp_analysisWindow::averaged() const
{
    if (fileAveraged > 0)
        return fileAveraged;
    int n = 0;
    for (const spectrumAverage &a : averages)
        n = std::max(n, a.count());
    return n;
}

void hx6620fp_analysisWindow::restartAverage()
{
    for (spectrumAverage &a : averages) {
        a.clear();
        a.setLength(averageBox->value());
    }
    // Matches no record's serial, so the next result is added to the empty average instead of
    // replacing a newest entry that does not exist.
    averagedSerial = -1;
    showAverageCount();
}

void hx6620fp_analysisWindow::showAverageCount()
{
    averageLabel->setText(tr("%1 / %2").arg(averaged()).arg(averageBox->value()));
}

// What a spectrum depends on besides the record: a change starts the average again.
QString hx6620fp_analysisWindow::averageKey() const
{
    // Reads spanFirst and spanLast, so refresh() must set both before it asks for the key.
    // Seventeen digits tell any two different doubles apart, so even a tiny change of the sample
    // rate counts.
    QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                      .arg(panel->chanPattern)
                      .arg(windowBox->currentIndex())
                      .arg(spanBox->currentIndex())
                      .arg(spanFirst)
                      .arg(spanLast)
                      .arg(panel->sampleRate, 0, 'g', 17)
                      .arg(averageBox->value());
    // Spectra are in dB relative to full scale, so records taken with different input ranges must
    // not be averaged together.
    for (double fs : fullScale)
        key += QStringLiteral(" %1").arg(fs, 0, 'g', 17);
    return key;
}

// Prepares for a new record but measures nothing itself; that is left to the timer. The full
// scales are read here, before refresh() uses them in the key and in the jobs.
void hx6620fp_analysisWindow::panelRecordShown()
{
    // The serial lets finished() tell a new record from the same one measured again.
    ++recordSerial;
    // Only the record's channels are offered.
    for (int c = 0; c < hx6620_CHANNELS; ++c)
        showBox[c]->setVisible(panel->chanPattern & (1 << c));
    // Only the records of one repeated run are averaged together.
    if (!panel->repeating)
        restartAverage();
    // The input range of each channel as the record was taken.
    for (int c = 0; c < hx6620_CHANNELS; ++c)
        fullScale[c] = panel->recordFullScale(c);
    // Tasks still running belong to the previous record, and their results must no longer be
    // accepted.
    cancelRunning();
    // In a repeated run the figures shown stay until the next record's replace them.
    if (!panel->repeating)
        clearShown();
    refreshTimer.start();
}

void hx6620fp_analysisWindow::panelRecordCleared()
{
    // The timer is stopped and the stale flag dropped so that neither a queued refresh nor the
    // next showing of the window starts work for a record that is gone.
    restartAverage();
    refreshTimer.stop();
    cancelRunning();
    clearShown();
    stale = false;
}

// Can be called at any time, also with nothing running. It does not wait: old tasks end in their
// own time, and finished() drops what they deliver.
void hx6620fp_analysisWindow::cancelRunning()
{
    // A task that was already done cannot be stopped by the flag, but its result carries the old
    // number and is rejected.
    ++generation;
    if (cancel)
        cancel->store(true);
    // Only this window's reference is given up. Running tasks hold their own shared pointer to the
    // flag and can go on reading it.
    cancel.reset();
    pending = 0;
    // Channels of the batch that had already arrived are discarded too, so a later batch cannot be
    // mixed with them.
    for (auto &r : incoming)
        r.reset();
}

void hx6620fp_analysisWindow::clearShown()
{
    // Must come before the results and frequencies are cleared, because the curves point into
    // both.
    for (hx6620fp_fastCurve *c : curves)
        c->setRecord(nullptr, nullptr, 0);
    for (auto &r : results)
        r.reset();
    for (QwtPlotMarker *m : floorLines)
        m->setVisible(false);
    frequencies.clear();
    measureTabs->clear();
    table->setColumnCount(0);
    copyButton->setEnabled(false);
    saveButton->setEnabled(false);
    statusLabel->setText(panel->hasRecord() ? tr("Working\u2026") : tr("No record."));
    plot->replot();
}

// Starts one batch: it settles the span, restarts the average if its conditions changed, then
// launches one task per recorded channel. Each early return comes after cancelRunning(), so no
// older batch can deliver afterwards.
void hx6620fp_analysisWindow::refresh()
{
    cancelRunning();
    if (!panel->repeating || !panel->hasRecord())
        clearShown();
    if (!panel->hasRecord())
        return;
    if (!isVisible()) {
        stale = true;
        return;
    }
    stale = false;

    const std::vector<double> &times = panel->timeBuf;
    const size_t scans = static_cast<size_t>(std::max(0, panel->scans));
    // Limits the scan count to the times actually present, which keeps the searches and copies
    // below inside the time buffer.
    const size_t held = std::min(scans, times.size());
    // The span is half open: first is included, last is not.
    size_t first = 0, last = held;
    // Both searches need times in rising order. With scans at 0, 1, 2, 3 and 4 s and an axis from
    // 1 to 3 s, first is 1 and last is 4: scans lying exactly on either edge are measured.
    if (spanBox->currentIndex() == VisibleSpan) {
        const QwtScaleDiv &x = panel->plot->axisScaleDiv(QwtPlot::xBottom);
        // An inverted axis has its bounds swapped, so they are sorted before the search.
        const double lo = std::min(x.lowerBound(), x.upperBound()), hi = std::max(x.lowerBound(), x.upperBound());
        first = static_cast<size_t>(std::lower_bound(times.begin(), times.begin() + held, lo) - times.begin());
        last = static_cast<size_t>(std::upper_bound(times.begin(), times.begin() + held, hi) - times.begin());
    }
    if (last <= first) {
        statusLabel->setText(tr("The visible time span holds no scan."));
        return;
    }
    spanFirst = first;
    spanLast = last;
    const QString key = averageKey();
    // A changed key means earlier spectra no longer fit the new one, for instance because another
    // span gives other bins.
    if (key != averagedKey) {
        restartAverage();
        averagedKey = key;
    }
    // Remembers which record this batch measures; finished() compares it with the record averaged
    // last.
    measuredSerial = recordSerial;
    // Also sets fileAveraged, on which averaged() and finished() depend, so it must run for every
    // batch even when it returns nothing. The file is read here on the GUI thread.
    const std::vector<hx6620fp_recordFile::Record> earlier = runFileRecords();

    const auto kind = static_cast<spectralWindow::Kind>(std::max(0, windowBox->currentIndex()));
    // Each batch gets a new flag. Reusing the old one would cancel this batch together with the
    // one before it.
    cancel = std::make_shared<std::atomic<bool>>(false);
    const int gen = generation;
    int block = 0;
    for (int c = 0; c < hx6620_CHANNELS; ++c) {
        if (!(panel->chanPattern & (1 << c)))
            continue;
        // The buffer holds only the recorded channels, one block of scans after another. The block
        // number therefore rises per recorded channel, not per channel number: with Ch 1 off and
        // Ch 2 on, Ch 2 starts at 0.
        const size_t start = static_cast<size_t>(block++) * scans;
        // The job takes copies of samples and times, so the panel may refill its buffers while the
        // tasks are running.
        Job job;
        job.chan = c;
        job.samples.assign(panel->daqBuf.begin() + static_cast<std::ptrdiff_t>(start + first),
                           panel->daqBuf.begin() + static_cast<std::ptrdiff_t>(start + last));
        job.times.assign(times.begin() + static_cast<std::ptrdiff_t>(first),
                         times.begin() + static_cast<std::ptrdiff_t>(last));
        job.firstScan = first;
        job.rate = panel->sampleRate;
        job.fullScale = fullScale[c] > 0.0 ? fullScale[c] : kInputRange;
        job.kind = kind;
        // runFileRecords() lets through only records with the same channels and scan count, so the
        // offsets of the shown record hold for these as well.
        for (const hx6620fp_recordFile::Record &rec : earlier) {
            const double *from = rec.values.data() + (start + first);
            job.earlier.emplace_back(from, from + (last - first));
        }
        auto *watcher = new QFutureWatcher<recordAnalysis>(this);
        watchers.push_back(watcher);
        // Connected before the future is set, so that a task finishing at once is not missed. The
        // generation is captured by value to identify the batch later.
        connect(watcher, &QFutureWatcher<recordAnalysis>::finished, this,
                [this, gen, c, watcher] { finished(gen, c, watcher); });
        std::shared_ptr<std::atomic<bool>> flag = cancel;
        ++pending;
        // The closure owns its job and its share of the flag and uses nothing of the window, so it
        // needs no locking. The window's own pool limits how many tasks run at a time.
        watcher->setFuture(QtConcurrent::run(&pool, [job = std::move(job), flag]() {
            recordAnalysis r = recordAnalysis::run(job.samples.data(), job.samples.size(), job.rate, job.fullScale,
                                                   job.kind, flag.get(), job.times.data(), job.firstScan);
            if (job.earlier.empty() || !r.hasSpectrum)
                return r;
            // A record of a run file: averaged with the file's records before it.
            spectrumAverage average;
            // Room for the earlier records plus the shown one, so none drops out. They are added
            // oldest first, with the shown record as the newest.
            average.setLength(static_cast<int>(job.earlier.size()) + 1);
            for (const std::vector<double> &samples : job.earlier) {
                // The same flag is passed on, so a cancel also takes effect while the earlier
                // records are being worked through.
                const recordAnalysis e = recordAnalysis::run(samples.data(), samples.size(), job.rate,
                                                             job.fullScale, job.kind, flag.get());
                if (e.hasSpectrum)
                    average.add(e.spectrum);
            }
            average.add(r.spectrum);
            r.useAverage(average.average());
            return r;
        }));
    }
}

// Runs on the GUI thread, once per task. Results are collected in incoming and shown only when the
// whole batch is there, so the plot and table never mix two batches.
void hx6620fp_analysisWindow::finished(int gen, int chan, QFutureWatcher<recordAnalysis> *watcher)
{
    // Done for superseded tasks too: the destructor waits on every watcher in this list, so it
    // must not keep one that is about to be deleted.
    watchers.erase(std::remove(watchers.begin(), watchers.end(), watcher), watchers.end());
    watcher->deleteLater();
    if (gen != generation)
        return;  // superseded
    incoming[chan] = std::make_unique<recordAnalysis>(watcher->result());
    // With two channels the first arrival takes the count from 2 to 1 and returns; the second
    // takes it to 0 and goes on.
    if (--pending > 0)
        return;
    // The curves may still show the results replaced here.
    for (hx6620fp_fastCurve *curve : curves)
        curve->setRecord(nullptr, nullptr, 0);
    for (int c = 0; c < hx6620_CHANNELS; ++c) {
        // A channel that was not part of the batch has nothing in incoming, so its old result is
        // replaced by null.
        results[c] = std::move(incoming[c]);
        recordAnalysis *r = results[c].get();
        // With fileAveraged set, the task has already averaged the file's records; adding the
        // spectrum here would average it a second time.
        if (!r || !r->hasSpectrum || fileAveraged > 0)
            continue;
        // The record measured again (window shown, span redrawn) takes its own place.
        if (measuredSerial == averagedSerial)
            averages[c].replaceNewest(r->spectrum);
        else
            averages[c].add(r->spectrum);
        // At a length of 1 the result keeps its own spectrum and figures.
        if (averages[c].length() > 1)
            r->useAverage(averages[c].average());
    }
    averagedSerial = measuredSerial;
    showAverageCount();
    showResults();
}

// Works in two passes. The first may resize the frequency axis, which can move its memory, so the
// curves get their pointers only in the second.
void hx6620fp_analysisWindow::showResults()
{
    QStringList problems;
    double lowest = 0.0, top = 10.0, nyquist = 0.0;
    bool any = false;
    for (int c = 0; c < hx6620_CHANNELS; ++c) {
        const recordAnalysis *r = results[c].get();
        if (!r)
            continue;
        if (!r->error.empty())
            problems << tr("Ch %1: %2").arg(c + 1).arg(QString::fromStdString(r->error));
        if (!r->notice.empty())
            problems << tr("Ch %1: %2").arg(c + 1).arg(QString::fromStdString(r->notice));
        if (!r->hasSpectrum)
            continue;
        const powerSpectrum &s = r->spectrum;
        // One frequency axis serves all channels, with bin k at k times the bin width: at 0.5 Hz
        // per bin, bin 3 lies at 1.5 Hz.
        if (frequencies.size() != s.dbfs.size()) {
            frequencies.resize(s.dbfs.size());
            for (size_t k = 0; k < frequencies.size(); ++k)
                frequencies[k] = static_cast<double>(k) * s.binWidth();
        }
        nyquist = frequencies.empty() ? 0.0 : frequencies.back();
        // Bins at the floor value are passed over, as they would otherwise pull the lower end of
        // the axis down with them.
        for (double v : s.dbfs)
            if (v > powerSpectrum::floorDbfs)
                lowest = std::min(lowest, v);
        any = true;
    }
    for (int c = 0; c < hx6620_CHANNELS; ++c) {
        const recordAnalysis *r = results[c].get();
        // A spectrum with another number of bins is not drawn, since the curve reads both arrays
        // with the same length.
        if (r && r->hasSpectrum && r->spectrum.dbfs.size() == frequencies.size())
            curves[c]->setRecord(frequencies.data(), r->spectrum.dbfs.data(), static_cast<int>(frequencies.size()));
    }
    showFloorLines();
    if (any) {
        // Rounds down to a multiple of 20 dB, but not below -300: a lowest bin of -143.2 gives
        // -7.16, floored to -8, so the axis starts at -160.
        const double bottom = std::max(-300.0, 20.0 * std::floor(lowest / 20.0));
        plot->setAxisScale(QwtPlot::xBottom, 0.0, nyquist > 0.0 ? nyquist : 1.0);
        plot->setAxisScale(QwtPlot::yLeft, bottom, top);
        // The fully zoomed-out view follows the new axis ranges; without this, zooming out would
        // lead back to those of an earlier record.
        zoomer->setZoomBase(QRectF(QPointF(0.0, bottom), QPointF(nyquist > 0.0 ? nyquist : 1.0, top)));
    }
    plot->replot();
    formatTable();
    std::array<const recordAnalysis *, hx6620_CHANNELS> shown{};
    for (int c = 0; c < hx6620_CHANNELS; ++c)
        shown[static_cast<size_t>(c)] = results[c].get();
    // Channels without a result are passed as null. The indices are those the batch was measured
    // with, not a fresh reading of the panel's axis.
    measureTabs->measure(shown, spanFirst, spanLast);
    statusLabel->setText(problems.isEmpty() ? QString() : problems.join(QLatin1Char('\n')));
    copyButton->setEnabled(table->columnCount() > 0);
    saveButton->setEnabled(table->columnCount() > 0);
    // Sent last, when results, plot and table agree with each other.
    emit updated();
}

// Sets the visibility of the curves along with their floor lines, and leaves the replot to the
// caller. A line needs both a checked box and a finite noise floor, and its position is changed
// only when there is one.
void hx6620fp_analysisWindow::showFloorLines()
{
    for (int c = 0; c < hx6620_CHANNELS; ++c) {
        const recordAnalysis *r = results[c].get();
        const bool shown = showBox[c]->isChecked();
        const bool floor = r && r->hasSpectrum && std::isfinite(r->tone.noiseFloorDbfs);
        curves[c]->setVisible(shown);
        if (floor)
            floorLines[c]->setYValue(r->tone.noiseFloorDbfs);
        floorLines[c]->setVisible(shown && floor);
    }
}

// Rebuilds the whole table from the stored results. A change of unit therefore needs only this
// call and no new computation.
void hx6620fp_analysisWindow::formatTable()
{
    const bool custom = panel->yAxisCfg && panel->yAxisCfg->unitGroup->isChecked();
    // A value in volts is shown as (v - off) * mult. With an offset of 1 and a factor of 10, 1.5 V
    // becomes 5. Without a custom unit, 0 and 1 leave it unchanged.
    const double off = custom ? panel->unitOffset : 0.0, mult = custom ? panel->unitMult : 1.0;
    const QString unit = custom ? panel->yAxisCfg->unitEdit->text() : QStringLiteral("V");
    std::vector<int> chans;
    // Columns are packed: they number the channels that have results, and chans leads from a
    // column back to its channel.
    for (int c = 0; c < hx6620_CHANNELS; ++c)
        if (results[c])
            chans.push_back(c);
    table->setColumnCount(static_cast<int>(chans.size()));
    QStringList headers;
    for (int c : chans)
        headers << tr("Ch %1").arg(c + 1);
    table->setHorizontalHeaderLabels(headers);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int col = 0; col < static_cast<int>(chans.size()); ++col) {
        const recordAnalysis &r = *results[chans[static_cast<size_t>(col)]];
        const bool stats = r.statistics.count > 0;
        const blockStatistics &s = r.statistics;
        const toneFigures &t = r.tone;
        const bool tone = r.hasSpectrum && t.hasTone;
        // Values in the panel's unit: offsets move, widths scale.
        const double lo = (s.min - off) * mult, hi = (s.max - off) * mult;
        // The RMS about the offset follows from RMS and mean without going back to the samples.
        // For samples 1 and 3 the squared RMS is 5 and the mean 2; with an offset of 1 this gives
        // 5 - 4 + 1 = 2, the mean square of 0 and 2. The maximum keeps rounding from putting a
        // negative number under the root.
        const double rmsConverted =
            std::fabs(mult) * std::sqrt(std::max(0.0, s.rms * s.rms - 2.0 * off * s.mean + off * off));
        // One entry per row, in the order of kRows. NaN stands for "not applicable" and is shown
        // as n/a. Levels are shifted by the offset, while widths and amplitudes only take the
        // factor's magnitude.
        const double values[RowCount] = {
            stats ? (s.mean - off) * mult : nan,
            stats ? rmsConverted : nan,
            stats ? std::fabs(mult) * s.acRms : nan,
            stats ? std::min(lo, hi) : nan,
            stats ? std::max(lo, hi) : nan,
            stats ? std::fabs(mult) * s.peakToPeak : nan,
            stats ? s.effectiveBits : nan,
            stats ? s.noiseFreeBits : nan,
            tone ? t.frequency : nan,
            tone ? std::fabs(mult) * t.amplitude : nan,
            tone ? t.amplitudeDbfs : nan,
            tone ? t.phase : nan,
            tone ? (t.offset - off) * mult : nan,
            tone ? t.snr : nan,
            tone ? t.thd : nan,
            tone ? t.sinad : nan,
            tone ? t.sfdr : nan,
            tone ? t.enob : nan,
            r.hasSpectrum ? t.noiseFloorDbfs : nan,
            nan,
        };
        for (int row = 0; row < RowCount; ++row) {
            const double v = values[row];
            QString text;
            // Tested before the finite check, because this row holds text and its number is always
            // NaN.
            if (kRows[row].kind == Source) {
                text = !tone ? naText() : t.fromFit ? tr("sine fit") : tr("spectrum");
            } else if (!std::isfinite(v)) {
                text = naText();
            } else {
                switch (kRows[row].kind) {
                case Value:
                    text = custom ? withMinus(QString::number(v, 'g', 6)) + QLatin1Char(' ') + unit : voltsText(v);
                    break;
                case Bits:
                    text = QString::number(v, 'f', 2) + QStringLiteral(" bits");
                    break;
                case Hertz:
                    text = hertzText(v);
                    break;
                case Decibel:
                    text = withMinus(QString::number(v, 'f', 2)) + QLatin1Char(' ') + QLatin1String(kRows[row].unit);
                    break;
                case Degrees:
                    text = withMinus(QString::number(v, 'f', 2)) + QChar(0x00b0);
                    break;
                case Source:
                    break;
                }
            }
            const bool fitted = tone && t.fromFit && fromFitRow(row) && std::isfinite(v);
            if (fitted)
                text += tr(" (fit)");
            auto *item = new QTableWidgetItem(text);
            if (fitted)
                item->setToolTip(tr("From the four-parameter sine fit over the span"));
            // Keeps the unrounded number in the item, so tableText() need not parse the displayed
            // text with its prefixes and true minus signs.
            item->setData(Qt::UserRole, v);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns its items and deletes the one replaced here.
            table->setItem(row, col, item);
        }
    }
    // Unit of the value rows in their labels, for Copy and Save.
    table->setProperty("valueUnit", unit);
}

// Gives plain numbers where the table shows prefixes: a cell reading "2.5 mV" comes out as 0.0025,
// with V in the row's label. Spreadsheets can then read the column as numbers.
QString hx6620fp_analysisWindow::tableText() const
{
    const QString unit = table->property("valueUnit").toString();
    QStringList lines;
    QStringList header{QStringLiteral("Figure")};
    for (int col = 0; col < table->columnCount(); ++col)
        header << table->horizontalHeaderItem(col)->text();
    lines << header.join(QLatin1Char('\t'));
    for (int row = 0; row < RowCount; ++row) {
        const RowInfo &info = kRows[row];
        const QString u = info.kind == Value ? unit : QString::fromLatin1(info.unit);
        QStringList cells{u.isEmpty() ? QString::fromLatin1(info.label)
                                      : QStringLiteral("%1 (%2)").arg(QString::fromLatin1(info.label), u)};
        for (int col = 0; col < table->columnCount(); ++col) {
            const QTableWidgetItem *item = table->item(row, col);
            if (info.kind == Source) {
                cells << (item ? item->text() : naText());
                continue;
            }
            // A missing item counts as NaN, so it reads n/a like a figure that does not apply.
            const double v = item ? item->data(Qt::UserRole).toDouble() : std::nan("");
            cells << (std::isfinite(v) ? QString::number(v, 'g', 10) : naText());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void hx6620fp_analysisWindow::copyTable()
{
    QApplication::clipboard()->setText(tableText());
}

// Joins two tables with a blank line between them: the figures, converted from the tab-separated
// text, and then one line per frequency bin.
QString hx6620fp_analysisWindow::csvText() const
{
    // Quotes a cell only if it holds a comma or a quote mark, doubling the marks inside: 5"
    // becomes "5""". A unit typed by the user can contain either.
    auto quoted = [](QString cell) {
        if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"'))) {
            cell.replace(QLatin1String("\""), QLatin1String("\"\""));
            cell = QLatin1Char('"') + cell + QLatin1Char('"');
        }
        return cell;
    };
    QString out;
    // Empty parts are skipped because the text ends in a line break, which would otherwise give an
    // extra blank row.
    for (const QString &line : tableText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList cells = line.split(QLatin1Char('\t'));
        for (QString &c : cells)
            c = quoted(c);
        out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    out += QLatin1Char('\n');
    QStringList header{QStringLiteral("Frequency (Hz)")};
    std::vector<const powerSpectrum *> spectra;
    for (int c = 0; c < hx6620_CHANNELS; ++c) {
        const recordAnalysis *r = results[c].get();
        // The loop below indexes every spectrum by the length of the frequency axis, so one of
        // another length must be left out here.
        if (r && r->hasSpectrum && r->spectrum.dbfs.size() == frequencies.size()) {
            header << tr("Ch %1 (dBFS)").arg(c + 1);
            spectra.push_back(&r->spectrum);
        }
    }
    out += header.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (size_t k = 0; k < frequencies.size(); ++k) {
        out += QString::number(frequencies[k], 'g', 12);
        for (const powerSpectrum *s : spectra) {
            out += QLatin1Char(',');
            out += QString::number(s->dbfs[k], 'f', 3);
        }
        out += QLatin1Char('\n');
    }
    return out;
}

// The "# key: value" lines that say what the figures were worked out from.
QString hx6620fp_analysisWindow::fileNotes() const
{
    const std::vector<double> &times = panel->timeBuf;
    QString span = spanBox->currentText();
    // The panel's times are read now, not when the span was measured, so the indices are checked
    // before use. Scans are counted from 1 in the text: indices 0 up to but not including 1000
    // read "scans 1 to 1000", with the times of entries 0 and 999.
    if (spanLast > spanFirst && spanLast <= times.size())
        span += tr(", scans %1 to %2 (%3 s to %4 s)")
                    .arg(spanFirst + 1)
                    .arg(spanLast)
                    .arg(times[spanFirst], 0, 'g', 10)
                    .arg(times[spanLast - 1], 0, 'g', 10);
    const int n = averageBox->value();
    const QString averaging = n == 1 ? tr("none (1 record)") : tr("%1 of %2 records").arg(averaged()).arg(n);
    return QStringLiteral("# window: %1\n# span: %2\n# averaging: %3\n")
        .arg(windowBox->currentText(), span, averaging);
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves an
// existing file as it was. Returns false after telling the user the reason.
bool hx6620fp_analysisWindow::saveTo(const QString &path)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (ok) {
        const QByteArray bytes = (fileNotes() + csvText()).toUtf8();
        // A short write counts as a failure, and the commit is then not attempted.
        ok = file.write(bytes) == bytes.size();
        ok = ok && file.commit();
    }
    if (!ok) {
        // The reason is fetched before the write is cancelled, so it still describes the step that
        // failed.
        const QString reason = file.errorString();
        file.cancelWriting();
        QMessageBox::warning(this, tr("Korvid 6620 SFP Analysis"),
                             tr("The analysis could not be saved to %1:\n%2").arg(QDir::toNativeSeparators(path), reason));
    }
    return ok;
}

void hx6620fp_analysisWindow::saveAs()
{
    // The panel's last folder and its file names, the analysis marked as such.
    const QString path = panel->pathFor(tr("Korvid %1 SFP Save Analysis").arg(hx6500fp_modelText().trimmed()),
                                        panel->defaultName(QStringLiteral("_analysis.csv")),
                                        tr("CSV files (*.csv);;All Files (*)"), true, QStringLiteral("csv"), this);
    if (!path.isEmpty())
        saveTo(path);
}

// Reads up to N - 1 records that come before the shown one in the run file, and sets fileAveraged
// as it goes. Zero there means that averaging is left to finished(), as in a repeated run or with
// N at 1.
std::vector<hx6620fp_recordFile::Record> hx6620fp_analysisWindow::runFileRecords()
{
    std::vector<hx6620fp_recordFile::Record> out;
    fileAveraged = 0;
    const qint64 shown = panel->runFileIndex;
    if (panel->repeating || panel->runFilePath.isEmpty() || shown < 0 || averageBox->value() <= 1)
        return out;
    // With record 5 shown and N at 4 this reads records 2, 3 and 4. Near the start of the file it
    // takes what there is: for record 1 only record 0.
    for (qint64 i = std::max<qint64>(0, shown - (averageBox->value() - 1)); i < shown; ++i) {
        hx6620fp_recordFile::Record rec;
        QString error;
        // Only records shaped like the one shown; one that cannot be read is left out.
        if (!hx6620fp_hdf5File::read(panel->runFilePath, rec, &error, i) || rec.chanPattern != panel->chanPattern ||
            rec.scans() != panel->scans)
            continue;
        // Turns values stored in a custom unit back into volts, the inverse of the table's
        // conversion: with a factor of 10 and an offset of 1, 5 becomes 1.5.
        if (rec.customUnit)
            for (size_t k = 0; k < rec.values.size(); ++k)
                rec.values[k] = rec.values[k] / rec.unitMult + rec.unitOffset;
        out.push_back(std::move(rec));
    }
    // Counts the shown record as well, so the value is at least 1 even if no earlier record could
    // be used, and finished() then leaves the running averages alone.
    fileAveraged = static_cast<int>(out.size()) + 1;
    return out;
}
