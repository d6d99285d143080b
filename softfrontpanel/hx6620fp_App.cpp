/*
 * Builds the main panel of the 6620 card and wires its plot, buttons, dialogs and analysis window
 * around one acquisition engine. The order in the constructor matters: the engine gets the session
 * first, initHardware() then fills in gains, base frequency and card identity, and the
 * configuration dialogs that read them are created after that. The buttons lead to the panel's
 * slots, while the engine reports states and records back through signals. Demo mode takes the
 * same path with fixed card data and without querying a card.
 */
#include "hx6620fp_App.h"
#include "hx6620fp_plotCanvas.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPen>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <qwt_global.h>
#include <qwt_legend.h>
#include <qwt_legend_data.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include "axisConfig.h"
#include "hx6500fp_About.h"
#include "hx6500fp_digitCtrl.h"
#include "hx6500fp_led.h"
#include "hx6500fp_messages.h"
#include "hx6500fp_pointNumbers.h"
#include "hx6620fp_analysisWindow.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_fastCurve.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_hdf5File.h"
#include "hx6620fp_tables.h"
#include "hx_api.h"
#include "myQwtPlotPicker.h"

namespace {

// The font travels with the text, so it applies to the title alone; the tick labels take theirs
// from setAxisFont().
QwtText axisTitle(const QString &text)
{
    QwtText title(text);
    title.setFont(QFont("arial", 10, 75));
    return title;
}

} // namespace

// The base constructor receives the connection request. The body relies on what it leaves behind,
// such as demo, d_vi and aboutDialog, so none of these may be settled later than that.
hx6620fp_App::hx6620fp_App(hx6500fp_genFC *fc, const hx6500fp_connectRequest &request)
    : hx6500fp_AppFC(fc, 0, false, QWT_VERSION_STR, true, request)
{
    // The records' HDF5 files: the library as loaded.
    if (auto *about = qobject_cast<hx6500fp_About *>(aboutDialog))
        about->addHdf5Library(hx6620fp_hdf5File::libraryVersion());
    auto *vLayout = new QVBoxLayout;
    setContentLayout(vLayout);

    daqBuf.clear();
    timeBuf.clear();
    bufSize = 0;
    scans = 0;
    running = 0;
    sampleRate = hx6620_cardFacts::demoSampleRate;

    plot = new QwtPlot;
    // setCanvas() deletes the canvas it replaces. It must therefore come before the picker and the
    // zoomer, which are built on plot->canvas() and would lose their canvas otherwise.
    plot->setCanvas(new hx6620fp_plotCanvas);
    vLayout->addWidget(plot);
    plot->setFrameStyle(QFrame::NoFrame);
    plot->setAxisFont(QwtPlot::yLeft, QFont("courier", 8));
    plot->setAxisFont(QwtPlot::xBottom, QFont("courier", 8));
    plot->setAxisTitle(QwtPlot::yLeft, axisTitle(QStringLiteral("Volts")));
    plot->setAxisTitle(QwtPlot::xBottom, axisTitle(QStringLiteral("Seconds")));
    plot->setAxisMaxMajor(QwtPlot::xBottom, 5);
    plot->setAxisScale(QwtPlot::xBottom, 0.0, 1.0);
    plot->setAxisScale(QwtPlot::yLeft, -hx6620_cardFacts::fullScale, hx6620_cardFacts::fullScale);
    // From here on, changes to axes and attached items redraw the plot without an explicit
    // replot().
    plot->setAutoReplot(true);

    auto *legend = new QwtLegend;
    legend->setFrameStyle(QFrame::Box | QFrame::Sunken);
    legend->setDefaultItemMode(QwtLegendData::Clickable);
    // A ratio of zero or less makes Qwt use its default limit for the legend's share of the plot.
    plot->insertLegend(legend, QwtPlot::BottomLegend, -1);

    // The plot deletes its attached items itself, as QwtPlotDict does by default, so neither the
    // curves nor the grid appear in the destructor. Index 0 is labelled "Ch 1". A pen width of 0
    // draws a line one pixel wide at any scale.
    for (int i = 0; i < hx6620_CHANNELS; ++i) {
        curves[i] = new hx6620fp_fastCurve(tr("Ch %1").arg(i + 1, 0, 10));
        curves[i]->setPen(QPen(chanColor[i], 0, Qt::SolidLine));
        curves[i]->attach(plot);
    }

    plot->setCanvasBackground(QBrush(Qt::darkBlue));

    auto *grid = new QwtPlotGrid;
    grid->enableXMin(true);
    grid->setMajorPen(QPen(Qt::darkGray, 0, Qt::DotLine));
    grid->setMinorPen(QPen(QColor(Qt::darkGray).darker(200), 0, Qt::DotLine));
    grid->attach(plot);

    auto *hLayout = new QHBoxLayout;
    vLayout->addLayout(hLayout);

    configGroup = new QGroupBox(tr("Config"));
    auto *configLayout = new QHBoxLayout(configGroup);
    feButton = new QPushButton(tr("Front-End..."));
    feButton->setWhatsThis(tr("Displays Front-End Configuration panel"));
    feButton->setToolTip(feButton->whatsThis());
    daqButton = new QPushButton(tr("DAQ..."));
    daqButton->setWhatsThis(tr("Displays DAQ Configuration panel"));
    daqButton->setToolTip(daqButton->whatsThis());
    configLayout->addWidget(feButton);
    configLayout->addWidget(daqButton);
    hLayout->addWidget(configGroup);

    ctrlGroup = new QGroupBox(tr("DAQ Control"));
    auto *ctrlLayout = new QGridLayout(ctrlGroup);
    startButton = new QPushButton(tr("Start DAQ"));
    startButton->setWhatsThis(tr("Starts/Stops Data Acquisition"));
    startButton->setToolTip(startButton->whatsThis());
    connect(startButton, &QPushButton::clicked, this, &hx6620fp_App::startDaq);
    trigButton = new QPushButton(tr("Trigger"));
    trigButton->setEnabled(false);
    trigButton->setWhatsThis(tr("Sends a pulse to Input Trigger signal line"));
    trigButton->setToolTip(trigButton->whatsThis());
    connect(trigButton, &QPushButton::clicked, this, &hx6620fp_App::pulseTrig);
    // Under "Start DAQ", so that the row is no wider than without it.
    repeatBox = new QCheckBox(tr("Repeat"));
    repeatBox->setToolTip(tr("Repeats the acquisition until \"Stop DAQ\""));
    repeatBox->setWhatsThis(tr("When checked, \"Start DAQ\" starts a repeated run: as soon as a record has "
                               "been read and shown, the next acquisition starts with the same settings, "
                               "until \"Stop DAQ\".\n\"Stop DAQ\" and any error message end the run; the last "
                               "complete record stays shown."));
    ctrlLayout->addWidget(startButton, 0, 0);
    ctrlLayout->addWidget(trigButton, 0, 1);
    ctrlLayout->addWidget(repeatBox, 1, 0);
    buildSaveEach();
    hLayout->addWidget(ctrlGroup);

    recordGroup = new QGroupBox(tr("Record"));
    // Only an empty layout is installed here, which keeps the group's place in the row.
    // buildRecordGroup() runs at the end of the constructor, after the analysis window has been
    // created.
    new QGridLayout(recordGroup);
    hLayout->addWidget(recordGroup);

    // Needs repeatBox to exist, because it connects that box's toggled signal to the record count
    // label.
    buildStatusGroup();
    hLayout->addWidget(statusGroup);

    engine = new hx6620_acqEngine(this);
    // The panel's timer polls for every client.
    engine->setAutoPoll(false);
    engine->setSession(d_vi, demo);
    // Failures and warnings are connected before initHardware(), so that a card query failing
    // there is reported. The state and record signals follow only after the card's data has been
    // set.
    connect(engine, &hx6620_acqEngine::callFailed, this, &hx6620fp_App::engineCallFailed);
    connect(engine, &hx6620_acqEngine::warning, this, [](const QString &text) { showWarning(text); });

    // Called before autoscaleToggled is connected, so that it cannot run asSlot() while the axis
    // dialogs and the zoomer do not exist yet.
    showAutoscale(true);
    connect(this, &hx6500fp_app::autoscaleToggled, this, &hx6620fp_App::asSlot);

    initHardware();
    // Must follow initHardware(), which sets the model, firmware and driver texts that are copied
    // into the identity.
    setEngineIdentity();
    connect(engine, &hx6620_acqEngine::stateChanged, this, &hx6620fp_App::engineStateChanged);
    connect(engine, &hx6620_acqEngine::recordReady, this, &hx6620fp_App::engineRecordReady);

    // The front-end dialog builds its gain lists from gainArr, the DAQ dialog reads baseFreq.
    fePanel = new hx6620fp_feConfigWidget(this);
    fePanel->setWindowTitle(tr("Korvid 6620 SFP Front-End Configuration"));
    fePanel->setWindowIcon(windowIcon());
    centerOnScreen(fePanel);
    daqPanel = new hx6620fp_daqConfigWidget(this);
    daqPanel->setWindowTitle(tr("Korvid 6620 SFP DAQ Configuration"));
    daqPanel->setWindowIcon(windowIcon());
    centerOnScreen(daqPanel);

    // show() alone does not bring forward a window that is already open behind others, so raise()
    // follows it. Slots run in the order in which they were connected.
    connect(feButton, &QPushButton::clicked, fePanel, &QWidget::show);
    connect(feButton, &QPushButton::clicked, fePanel, &QWidget::raise);
    connect(daqButton, &QPushButton::clicked, daqPanel, &QWidget::show);
    connect(daqButton, &QPushButton::clicked, daqPanel, &QWidget::raise);
    connect(&timer, &QTimer::timeout, this, &hx6620fp_App::timerSlot);
    // After a reset the controls show what the card then holds.
    connect(this, &hx6500fp_AppFC::deviceReset, fePanel, &hx6620fp_feConfigWidget::showCardSettings);
    // A channel set through the engine by another client: its tab shows it.
    connect(engine, &hx6620_acqEngine::channelWritten, this, &hx6620fp_App::showChannel);

    plot->axisWidget(QwtPlot::yLeft)->setCursor(Qt::PointingHandCursor);
    plot->axisWidget(QwtPlot::xBottom)->setCursor(Qt::PointingHandCursor);
    plot->axisWidget(QwtPlot::yLeft)->setToolTip(tr("Click to edit the range and displayed units."));
    plot->axisWidget(QwtPlot::xBottom)->setToolTip(tr("Click to edit the range."));

    // Only the value axis gets the custom unit section; the time axis dialog below passes false.
    yAxisCfg = new axisConfig(this, autoscaleButton, true);
    yAxisCfg->lowerLimit->setSuffix(QStringLiteral(" V "));
    yAxisCfg->upperLimit->setSuffix(QStringLiteral(" V "));
    for (QDoubleSpinBox *box : {yAxisCfg->lowerLimit, yAxisCfg->upperLimit}) {
        box->setRange(-hx6620_cardFacts::fullScale, hx6620_cardFacts::fullScale);
        // Three decimals and a step of 0.001 let the arrows change the last digit shown, one
        // millivolt at a time. The time axis does the same with microseconds.
        box->setDecimals(3);
        box->setSingleStep(0.001);
    }
    // Only this dialog has a checkable range group, so only its OK changes the Autoscale button.
    // The time axis dialog is given the button too but leaves it alone, and its limits must always
    // ascend.
    yAxisCfg->rangeGroup->setCheckable(true);
    xAxisCfg = new axisConfig(this, autoscaleButton, false);
    for (QDoubleSpinBox *box : {xAxisCfg->lowerLimit, xAxisCfg->upperLimit}) {
        box->setSuffix(QStringLiteral(" sec "));
        box->setDecimals(6);
        box->setSingleStep(0.000001);
    }

    // Copied from the dialogs, so that the panel's numbers and the dialogs' fields start out
    // equal. These replace the initial values given in the class.
    yMin = yAxisCfg->lowerLimit->value();
    yMax = yAxisCfg->upperLimit->value();
    unitOffset = yAxisCfg->offsetBox->value();
    unitMult = yAxisCfg->multiplier->value();
    xMin = xAxisCfg->lowerLimit->value();
    xMax = xAxisCfg->upperLimit->value();

    picker = new myQwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand, QwtPicker::AlwaysOn,
                                 plot->canvas());
    picker->setTrackerPen(QPen(Qt::white));

    // The final true makes the zoomer replot before it takes the current scales as its zoom base;
    // scale changes still pending would otherwise be missed.
    zoomer = new QwtPlotZoomer(QwtPlot::xBottom, QwtPlot::yLeft, plot->canvas(), true);
    zoomer->setRubberBandPen(QPen(Qt::white));
    // The picker above already shows the position at the cursor; a second tracker would draw
    // another text there.
    zoomer->setTrackerMode(QwtPicker::AlwaysOff);
    connect(zoomer, QOverload<const QRectF &>::of(&QwtPlotZoomer::zoomed), this, &hx6620fp_App::zoomed);

    analysisWindow = new hx6620fp_analysisWindow(this);
    analysisWindow->setWindowIcon(windowIcon());
    buildRecordGroup();
    // analysisButton is null until buildRecordGroup() has run, so the connection can only be made
    // after it.
    connect(analysisButton, &QPushButton::clicked, analysisWindow, &hx6620fp_analysisWindow::showBesidePanel);
}

// The DAQ Status group: the lamp, the run's record count, the progress of a long acquisition and
// the demo mode's note.
void hx6620fp_App::buildStatusGroup()
{
    statusGroup = new QGroupBox(tr("DAQ Status"));
    auto *statusLayout = new QVBoxLayout(statusGroup);
    statusLed = new hx6500fp_led(QString::fromLatin1(stateText[hx6620_IDLE]), QColor(Qt::green));
    statusLed->setMinimumWidth(100);
    // Room for every text the lamp can show: a state change then changes only the text.
    QStringList lampTexts{QStringLiteral("Stopped"), QStringLiteral(" Unknown")};
    for (const char *t : stateText)
        lampTexts << QString::fromLatin1(t);
    // The reserved texts have to be set before minimumSizeHint() is read below, so that the hint
    // can allow for them. The larger of hint and 100 is used: a hint of 130 gives 130, one of 80
    // gives 100.
    statusLed->setReservedTexts(lampTexts);
    // A fixed minimum width overrides the size hint in layouts: it must hold the longest text too,
    // also when the bottom row has no room to spare.
    statusLed->setMinimumWidth(std::max(100, statusLed->minimumSizeHint().width()));
    statusLed->setToolTip(tr("Shows the current status of the DAQ FSM."));
    statusLed->setWhatsThis(tr("Shows the current status of the DAQ FSM.\nPossible states are:\n"
                               " \"Idle\" -\t DAQ FSM in Idle state\n"
                               " \"Armed\"-\t DAQ is armed and waiting for\n\t\tthe external synchronization pulse\n"
                               " \"Synch\" -\t DAQ is performing the\n\t\tsynchronization cycle\n"
                               " \"Ready\"-\t DAQ ready to start, waiting\n\t\tfor the Input Trigger\n"
                               " \"Running\"-\t DAQ is in the progress\n"
                               " \"Stopped\"-\t DAQ is completed or aborted\n"));
    statusLayout->addWidget(statusLed);
    recordCountLabel = new QLabel;
    recordCountLabel->setToolTip(tr("Records taken in this run"));
    recordCountLabel->setWhatsThis(tr("Number of records read and shown in the current repeated run "
                                      "(or in the last one, once it has ended)."));
    // Matches the unticked Repeat box at the start; from then on the toggled connection below
    // keeps the two in step.
    recordCountLabel->setVisible(false);
    statusLayout->addWidget(recordCountLabel);
    connect(repeatBox, &QCheckBox::toggled, recordCountLabel, &QWidget::setVisible);
    setRecordCount(0);
    progressLabel = new QLabel;
    progressLabel->setToolTip(tr("Time the card has acquired of the time the record takes"));
    progressLabel->setWhatsThis(tr("While an acquisition of a second or more runs: the time since the card began "
                                   "acquiring, of the time the whole record takes at the sampling rate "
                                   "(scans / sampling frequency). Waiting for the synchronisation pulse or "
                                   "the trigger does not count."));
    progressLabel->setVisible(false);
    statusLayout->addWidget(progressLabel);
    demoLabel = new QLabel(tr("Demo Mode"));
    demoLabel->setToolTip(tr("No card is connected: records are synthetic"));
    demoLabel->setWhatsThis(tr("The panel runs in demo mode: no card is connected, and nothing is sent to one. "
                               "An acquisition gives a synthetic record of one to four sine periods per "
                               "channel, at 1 MHz whatever the decimation; its file notes only what the demo "
                               "applied."));
    // demo must already be settled when this group is built, since the label takes its visibility
    // from it here.
    demoLabel->setVisible(demo);
    statusLayout->addWidget(demoLabel);
}

hx6620fp_App::~hx6620fp_App()
{
    // When a writer exists, the before-exit action is replaced by an empty one, so that none is
    // left to run after the panel is gone.
    if (recordWriter)
        hx6500fp_setBeforeExit({});
    // Qt's child cleanup does not reach these two. They hold plain pointers to the panel and its
    // Autoscale button, and are deleted here while both still exist.
    delete yAxisCfg;
    delete xAxisCfg;
}

void hx6620fp_App::initHardware()
{
    // Works on a local CardInfo, which goes to the engine and then into the panel's members. In
    // demo mode driverRevision is not set, and setEngineIdentity() uses the word "demo" in its
    // place.
    hx6620_acqEngine::CardInfo info;
    if (demo) {
        info.firmwareRevision = QStringLiteral("1.0.1.0 (DEMO)");
        info.model = QStringLiteral("6620-AA");
        info.baseFreq = hx6620_cardFacts::defaultBaseFreq;
        std::copy(gainArr, gainArr + hx6620_GAIN_COUNT, info.gains);
        engine->setCardInfo(info);
    } else {
        // A failing query leaves the table as it was.
        std::copy(gainArr, gainArr + hx6620_GAIN_COUNT, info.gains);
        // The engine is given the present gains before readCard(), and cardInfo() then returns
        // them with whatever the card supplied.
        engine->setCardInfo(info);
        engine->readCard();
        info = engine->cardInfo();
        // gainArr is not local to this method: the values written here are the ones the front-end
        // dialog builds its lists from, so this must happen before that dialog is created.
        std::copy(info.gains, info.gains + hx6620_GAIN_COUNT, gainArr);
        driverRevision = info.driverRevision;
    }
    baseFreq = info.baseFreq;
    deviceModel = info.model;
    firmwareRevision = info.firmwareRevision;
    // qobject_cast gives null for a null pointer or a dialog of another class; the hardware
    // details are then left out.
    if (auto *about = qobject_cast<hx6500fp_About *>(aboutDialog))
        about->addHardwareInfo(QStringLiteral("Not Available"), firmwareRevision, deviceModel, QString(), QString());
}

// What a record's description names of the card: in demo mode "demo" for all but the model.
void hx6620fp_App::setEngineIdentity()
{
    hx6620_acqEngine::Identity id;
    const QString demoText = QStringLiteral("demo");
    id.model = hx6500fp_modelText().trimmed();
    id.variant = deviceModel;
    id.resource = demo ? demoText : descriptor;
    // One number is enough to name the card, as hx6620_fc also opens its session with the first
    // entry alone.
    id.card = demo ? demoText : QString::number(fcNumbers[0]);
    id.firmware = demo ? demoText : firmwareRevision;
    id.driver = demo ? demoText : driverRevision;
    // id is a snapshot of the members. A later change to deviceModel, firmwareRevision or
    // driverRevision reaches the engine only through another call of this method.
    engine->setIdentity(id);
}
