/*
 * Shows noise histograms worked out elsewhere: one channel as a plot, all channels as a table.
 * show() takes the figures and the value unit, refills the channel list and the table, then calls
 * drawChannel(); choosing another channel calls drawChannel() alone. A change of the bin width
 * only emits binWidthChanged(), and the old histograms stay in view until show() is called with
 * new ones. The tab keeps a bare pointer to the figures between calls, so their owner must keep
 * them alive until the next show().
 */
#include "hx6620fp_histogramTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_histogram.h>
#include <qwt_samples.h>
#include <qwt_text.h>

#include "recordFigures.h"

hx6620fp_histogramTab::hx6620fp_histogramTab(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *controls = new QHBoxLayout;
    auto *channelLabel = new QLabel(tr("Plot:"));
    channelBox = new QComboBox;
    channelBox->setToolTip(tr("Channel whose histogram is drawn"));
    channelBox->setWhatsThis(tr("The channel whose histogram and Gaussian are drawn; the table below lists every "
                                "channel."));
    channelLabel->setBuddy(channelBox);
    autoBox = new QCheckBox(tr("Automatic Bin Width"));
    // Set before toggled is connected, so building the tab emits no binWidthChanged().
    autoBox->setChecked(true);
    autoBox->setToolTip(tr("Bin width by the Freedman-Diaconis rule"));
    autoBox->setWhatsThis(tr("Checked: each channel's bin width is 2 IQR / n^(1/3) (Freedman-Diaconis), IQR "
                             "the spread between its quartiles and n its samples. Unchecked: the width beside it. "
                             "A histogram has at most 4096 bins; a narrower width is widened to fit."));
    widthBox = new QDoubleSpinBox;
    // In microvolts, so 0.001 µV up to 10 V. The lower limit keeps the width above 0, the value by
    // which binWidth() asks for the automatic width.
    widthBox->setRange(0.001, 1.0e7);
    widthBox->setDecimals(3);
    widthBox->setValue(1.0);
    widthBox->setSuffix(QStringLiteral(" \u00b5V"));
    widthBox->setEnabled(false);
    // valueChanged then comes when the entry is finished, not at each key: typing 125 asks for one
    // new set of histograms, not three.
    widthBox->setKeyboardTracking(false);
    widthBox->setToolTip(tr("Bin width of every channel's histogram"));
    widthBox->setWhatsThis(tr("The width of the histogram's bins in microvolts, for every channel, when the "
                              "automatic width is off."));
    connect(autoBox, &QCheckBox::toggled, widthBox, [this](bool on) {
        widthBox->setEnabled(!on);
        emit binWidthChanged();
    });
    connect(widthBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
        // With the automatic width on, this value is not in use, so a change of it calls for no
        // new work.
        if (!autoBox->isChecked())
            emit binWidthChanged();
    });
    connect(channelBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { drawChannel(); });
    controls->addWidget(channelLabel);
    controls->addWidget(channelBox);
    controls->addStretch(1);
    controls->addWidget(autoBox);
    controls->addWidget(widthBox);

    plot = new QwtPlot;
    plot->setCanvasBackground(QBrush(Qt::darkBlue));
    plot->setAxisFont(QwtPlot::yLeft, QFont("courier", 8));
    plot->setAxisFont(QwtPlot::xBottom, QFont("courier", 8));
    plot->setToolTip(tr("Histogram of the channel's samples, with the Gaussian of the same mean and RMS"));
    plot->setWhatsThis(tr("Bars: how many samples fall into each bin of values. Line: the counts a Gaussian of "
                          "the same mean and RMS noise would give; where the bars leave it the noise is not "
                          "Gaussian (steps of the converter, interference, drift)."));
    QwtText yTitle(tr("Samples"));
    yTitle.setFont(QFont("arial", 10, 75));
    plot->setAxisTitle(QwtPlot::yLeft, yTitle);
    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(QPen(Qt::darkGray, 0, Qt::DotLine));
    grid->attach(plot);
    bars = new QwtPlotHistogram(tr("Samples"));
    bars->setBrush(QBrush(QColor(80, 160, 255)));
    bars->setPen(QPen(Qt::NoPen));
    bars->attach(plot);
    gaussian = new QwtPlotCurve(tr("Gaussian"));
    gaussian->setPen(QPen(Qt::yellow, 0));
    gaussian->attach(plot);

    table = new hx6620fp_figureTable;
    // The rows must follow the order of enum Row, by which show() addresses them. true marks
    // figures that take the panel's value unit; the others carry their own unit or none.
    table->setRows({{tr("Bins"), false, QString(), 0},
                    {tr("Bin Width"), true, QString(), 6},
                    {tr("Mean"), true, QString(), 6},
                    {tr("RMS Noise"), true, QString(), 6},
                    {tr("Peak-to-Peak Noise"), true, QString(), 6},
                    {tr("Effective Resolution"), false, QStringLiteral("bits"), 2},
                    {tr("Noise-Free Resolution"), false, QStringLiteral("bits"), 2},
                    {tr("Skewness"), false, QString(), 4},
                    {tr("Excess Kurtosis"), false, QString(), 4}});
    table->setToolTip(tr("Noise figures of each channel's samples"));
    table->setWhatsThis(tr("Per channel: the bins and their width, the mean, the RMS noise (standard deviation) "
                           "and the peak-to-peak noise, the effective resolution log2(2 FS / RMS) and the "
                           "noise-free resolution log2(2 FS / peak-to-peak) in bits (FS the input range), the "
                           "skewness and the excess kurtosis (both 0 for Gaussian noise)."));

    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(plot);
    splitter->addWidget(table);
    // statusAndCopy() creates the label and the button and sets both members through its reference
    // parameters; show() needs them later.
    QHBoxLayout *bottom = hx6620fp_figureTable::statusAndCopy(
        this, tr("Copies this table, tab-separated"),
        tr("Puts the noise figures on the clipboard as tab-separated text: one line per "
           "figure, one column per channel, units in the first column."),
        [this] { return table->text(); }, statusLabel, copyButton);
    layout->addLayout(controls);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
}

double hx6620fp_histogramTab::binWidth() const
{
    // The box holds microvolts and the caller gets volts: 2.5 becomes 2.5e-6.
    return autoBox->isChecked() ? 0.0 : widthBox->value() * 1e-6;
}

// Null figures empty the channel list, the table and the plot.
void hx6620fp_histogramTab::show(const recordFigures *figures, const hx6620fp_figureTable::ValueUnit &u)
{
    shown = figures;
    unit = u;
    // Comes before the new values so that they are written in the new unit. Numbers converted with
    // the old unit are still in the cells here; setColumns() below discards them.
    table->setValueUnit(u);
    QStringList headers, problems;
    // Read before clear(), so that the chosen channel survives a new record. An empty list gives
    // an invalid value, which reads as channel 0.
    const int wanted = channelBox->currentData().toInt();
    // Clearing and refilling the list changes its current index, and each change would draw from a
    // half-filled list. The one draw comes at the end.
    const QSignalBlocker block(channelBox);
    channelBox->clear();
    if (figures) {
        for (const recordFigures::Channel &c : figures->channels) {
            headers << tr("Ch %1").arg(c.channel + 1);
            channelBox->addItem(tr("Ch %1").arg(c.channel + 1), c.channel);
        }
    }
    const int at = channelBox->findData(wanted);
    // A channel that is not in the new record gives way to the first one listed.
    channelBox->setCurrentIndex(at >= 0 ? at : 0);
    // Sets every cell to n/a, which is what a channel skipped below for its error goes on showing.
    table->setColumns(headers);
    for (int col = 0; figures && col < static_cast<int>(figures->channels.size()); ++col) {
        const recordFigures::Channel &c = figures->channels[static_cast<size_t>(col)];
        if (!c.histogramError.empty()) {
            problems << tr("Ch %1: %2").arg(c.channel + 1).arg(QString::fromStdString(c.histogramError));
            continue;
        }
        const noiseHistogram &h = c.histogram;
        // Unlike an error this is only a note; the channel's figures are still filled in.
        if (h.widened)
            problems << tr("Ch %1: the bin width was widened to %2 bins.").arg(c.channel + 1).arg(noiseHistogram::maxBins);
        table->setValue(BinsRow, col, static_cast<double>(h.counts.size()));
        // Widths take only the size of the multiplier, levels the offset too: with offset 1 V and
        // multiplier 100, a mean of 1.02 V shows as 2 and a bin width of 0.001 V as 0.1.
        table->setValue(BinWidthRow, col, u.width(h.binWidth));
        table->setValue(MeanRow, col, u.level(h.mean));
        table->setValue(RmsRow, col, u.width(h.rmsNoise));
        table->setValue(PeakToPeakRow, col, u.width(h.peakToPeak));
        table->setValue(EffectiveBitsRow, col, h.effectiveBits);
        table->setValue(NoiseFreeBitsRow, col, h.noiseFreeBits);
        table->setValue(SkewnessRow, col, h.skewness);
        table->setValue(KurtosisRow, col, h.excessKurtosis);
    }
    statusLabel->setText(problems.join(QLatin1Char('\n')));
    // One column is enough, even if all its cells read n/a.
    copyButton->setEnabled(table->columnCount() > 0);
    drawChannel();
}

// Without a histogram for the chosen channel both sample lists stay empty, and setting them clears
// what was drawn before.
void hx6620fp_histogramTab::drawChannel()
{
    QVector<QwtIntervalSample> samples;
    QVector<QPointF> curve;
    const int chan = channelBox->currentData().toInt();
    const noiseHistogram *h = nullptr;
    if (shown)
        for (const recordFigures::Channel &c : shown->channels)
            if (c.channel == chan && c.histogramError.empty())
                h = &c.histogram;
    if (h) {
        for (size_t i = 0; i < h->counts.size(); ++i) {
            // Edges come from the bin's index, not from a running sum, so each right edge equals
            // the next left one and rounding does not build up.
            const double a = unit.level(h->lower + static_cast<double>(i) * h->binWidth);
            const double b = unit.level(h->lower + static_cast<double>(i + 1) * h->binWidth);
            // A negative multiplier swaps the edges: with -1 and no offset, the bin from 0.1 to
            // 0.2 V becomes -0.1 to -0.2 and is stored as -0.2 to -0.1.
            samples << QwtIntervalSample(h->counts[i], std::min(a, b), std::max(a, b));
            curve << QPointF(unit.level(h->centre(i)), h->gaussianCount(i));
        }
        // A negative multiplier also runs the points from right to left; sorting puts them back in
        // ascending x.
        std::sort(curve.begin(), curve.end(), [](const QPointF &p, const QPointF &q) { return p.x() < q.x(); });
    }
    QwtText xTitle(tr("Value (%1)").arg(unit.unit));
    xTitle.setFont(QFont("arial", 10, 75));
    plot->setAxisTitle(QwtPlot::xBottom, xTitle);
    bars->setSamples(samples);
    gaussian->setSamples(curve);
    // Both axes fit the channel now drawn, whatever scale the one before it had.
    plot->setAxisAutoScale(QwtPlot::xBottom);
    plot->setAxisAutoScale(QwtPlot::yLeft);
    plot->replot();
}
