/*
 * Shows how the channels of a record relate to each other, in one table of phase, delay and gain
 * and one matrix of crosstalk. The calculation is done elsewhere: show() takes finished
 * recordFigures, lays out both tables for the channels in the record and fills the cells that have
 * a value. The user's choice of reference goes out as referenceChanged(), and nothing is
 * recalculated here; new figures have to come in through another show().
 */
#include "hx6620fp_channelsTab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>

#include "hx6620_types.h"
#include "recordFigures.h"

hx6620fp_channelsTab::hx6620fp_channelsTab(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *controls = new QHBoxLayout;
    auto *label = new QLabel(tr("Reference:"));
    referenceBox = new QComboBox;
    // The label counts from 1 and the item data from 0: "Ch 1" carries 0.
    for (int c = 0; c < hx6620_CHANNELS; ++c)
        referenceBox->addItem(tr("Ch %1").arg(c + 1), c);
    referenceBox->setToolTip(tr("Channel the others are compared with"));
    referenceBox->setWhatsThis(tr("The channel whose fundamental sets the frequency at which every channel's "
                                  "phase and amplitude are taken, and against which phase, delay and gain are "
                                  "given."));
    label->setBuddy(referenceBox);
    // Connected after the items are in, because adding the first one already changes the current
    // index and would emit referenceChanged() during construction.
    connect(referenceBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &hx6620fp_channelsTab::referenceChanged);
    controls->addWidget(label);
    controls->addWidget(referenceBox);
    controls->addStretch(1);

    table = new hx6620fp_figureTable;
    // The rows must stay in the order of the enum Row, by which show() addresses them.
    table->setRows({{tr("Phase"), false, QString::fromUtf8("\u00b0"), 4},
                    {tr("Delay"), false, QStringLiteral("s"), 6},
                    {tr("Gain Ratio"), false, QStringLiteral("dB"), 4}});
    table->setToolTip(tr("Phase, delay and gain of each channel against the reference"));
    table->setWhatsThis(tr("At the reference's fundamental f, for each channel with its fundamental there: the "
                           "phase difference channel minus reference in degrees, wrapped into (-180, 180] "
                           "(positive: the channel leads); the delay -phase / (360 f) (positive: the channel "
                           "lags; ambiguous by whole periods); the gain ratio 20 log10(A / A ref). n/a: no tone "
                           "at that frequency."));
    crosstalkTable = new hx6620fp_figureTable;
    crosstalkTable->setToolTip(tr("Crosstalk from each channel with a tone into the others, dBc"));
    crosstalkTable->setWhatsThis(tr("Row: the channel with a tone (the aggressor); column: the channel it leaks "
                                    "into. The level at the aggressor's frequency in the other channel, in dBc of "
                                    "the aggressor, measured as the harmonics are (lobe power less noise). "
                                    "\"<\": below the noise, the bound given. Drive one channel at a time, or "
                                    "several at different frequencies."));

    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(table);
    splitter->addWidget(crosstalkTable);
    // The lambda asks text() when it is called, so the copy has the tables' contents of that
    // moment. show() needs the label and the button passed here.
    QHBoxLayout *bottom = hx6620fp_figureTable::statusAndCopy(
        this, tr("Copies both tables, tab-separated"),
        tr("Puts the phase, delay and gain table and then the crosstalk matrix on the "
           "clipboard as tab-separated text, units in the first column."),
        [this] { return text(); }, statusLabel, copyButton);
    layout->addLayout(controls);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
}

// A channel number, not a column: the reference may be missing from the record shown.
int hx6620fp_channelsTab::reference() const
{
    return referenceBox->currentData().toInt();
}

// Null figures leave both tables without columns, the matrix without rows, the status empty and
// the copy button disabled.
void hx6620fp_channelsTab::show(const recordFigures *figures)
{
    QStringList headers, into;
    QVector<hx6620fp_figureTable::Row> rows;
    if (figures) {
        for (const recordFigures::Channel &c : figures->channels) {
            // Columns follow the position in the record, not the channel number: a record of
            // channels 0 and 2 gets column 0 headed "Ch 1" and column 1 headed "Ch 3".
            headers << tr("Ch %1").arg(c.channel + 1);
            into << tr("Into Ch %1").arg(c.channel + 1);
            rows.push_back({tr("From Ch %1").arg(c.channel + 1), false, QStringLiteral("dBc"), 2});
        }
    }
    table->setColumns(headers);
    crosstalkTable->setRows(rows);
    crosstalkTable->setColumns(into);
    const size_t n = figures ? figures->channels.size() : 0;
    for (size_t i = 0; i < n && i < figures->relations.size(); ++i) {
        const channelComparison::Relation &r = figures->relations[i];
        const int col = static_cast<int>(i);
        // No value is set for a channel without a valid comparison; its column stays in place, so
        // the others keep their positions.
        if (!r.valid)
            continue;
        table->setValue(PhaseRow, col, r.phaseDeg);
        table->setValue(DelayRow, col, r.delay);
        table->setValue(GainRow, col, r.gainDb);
    }
    // a is the row, the channel with the tone, and v the column it leaks into. Each row of
    // crosstalk must have an entry for all n channels, since only the number of rows is checked
    // here.
    for (size_t a = 0; a < n && a < figures->crosstalk.size(); ++a) {
        for (size_t v = 0; v < n; ++v) {
            const channelComparison::Leak &l = figures->crosstalk[a][v];
            // Unmeasured pairs get no value. With upperBound set, dbc is the limit itself, so -120
            // is marked "<" and means at most -120 dBc.
            if (l.measured)
                crosstalkTable->setValue(static_cast<int>(a), static_cast<int>(v), l.dbc,
                                         l.upperBound ? QStringLiteral("<") : QString());
        }
    }
    QString status;
    // A missing reference tone is reported first, so a record with a single channel and no tone
    // gets this message and not the one about the number of channels.
    if (figures && figures->reference < 0)
        status = tr("Ch %1 carries no tone to compare with.").arg(reference() + 1);
    else if (n < 2 && figures)
        status = tr("Channels are compared when two or more are in the record.");
    statusLabel->setText(status);
    copyButton->setEnabled(n > 0);
}

QString hx6620fp_channelsTab::text() const
{
    return table->text() + QLatin1Char('\n') + crosstalkTable->text();
}
