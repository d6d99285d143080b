/*
 * Shows the time-domain figures as a table with one row per figure and one column per channel. The
 * constructor fixes the rows; show() rebuilds the columns for the channels it is given, converts
 * amplitudes to the chosen value unit and fills the cells. A channel whose measurement failed
 * keeps its column, and its message goes to the status line instead.
 */
#include "hx6620fp_timeTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "recordFigures.h"

hx6620fp_timeTab::hx6620fp_timeTab(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    table = new hx6620fp_figureTable;
    const QString s = QStringLiteral("s");
    // The order must match the Row enum, because show() writes cells by row index. Rows flagged
    // true carry no unit of their own: their values are the ones converted through the value unit.
    table->setRows({{tr("Mean"), true, QString(), 6},
                    {tr("RMS"), true, QString(), 6},
                    {tr("AC RMS"), true, QString(), 6},
                    {tr("Min"), true, QString(), 6},
                    {tr("Max"), true, QString(), 6},
                    {tr("Peak-to-Peak"), true, QString(), 6},
                    {tr("Top"), true, QString(), 6},
                    {tr("Base"), true, QString(), 6},
                    {tr("Amplitude"), true, QString(), 6},
                    {tr("Frequency"), false, QStringLiteral("Hz"), 9},
                    {tr("Period"), false, s, 9},
                    {tr("Rise Time"), false, s, 6},
                    {tr("Fall Time"), false, s, 6},
                    {tr("Positive Width"), false, s, 6},
                    {tr("Negative Width"), false, s, 6},
                    {tr("Duty Cycle"), false, QStringLiteral("%"), 3},
                    {tr("Overshoot"), false, QStringLiteral("%"), 3}});
    table->setToolTip(tr("Time-domain figures of each channel over the span measured"));
    table->setWhatsThis(tr("Per channel, over the span measured: the statistics; for a pulse-like signal "
                           "(one dwelling at two levels) its top and base (the histogram's two modes), their "
                           "difference and the overshoot above the top; the frequency and period from the "
                           "crossings of the mean level (with 5 % hysteresis, averaged over every full period); "
                           "rise and fall time between 10 % and 90 %; positive and negative width and the duty "
                           "cycle at 50 %. n/a: no crossing, no complete edge, or not a pulse."));
    // Sets statusLabel and copyButton, which show() uses. The lambda asks for the table's text
    // when copying, so it gets the figures shown at that time.
    QHBoxLayout *bottom = hx6620fp_figureTable::statusAndCopy(
        this, tr("Copies this table, tab-separated"),
        tr("Puts the time-domain figures on the clipboard as tab-separated text: one line "
           "per figure, one column per channel, units in the first column."),
        [this] { return table->text(); }, statusLabel, copyButton);
    layout->addWidget(table, 1);
    layout->addLayout(bottom);
}

// Null figures give a table without columns, an empty status line and a disabled copy button. The
// name hides QWidget::show() for calls made through this class.
void hx6620fp_timeTab::show(const recordFigures *figures, const hx6620fp_figureTable::ValueUnit &u)
{
    table->setValueUnit(u);
    QStringList headers, problems;
    if (figures)
        for (const recordFigures::Channel &c : figures->channels)
            headers << tr("Ch %1").arg(c.channel + 1);
    table->setColumns(headers);
    for (int col = 0; figures && col < static_cast<int>(figures->channels.size()); ++col) {
        const recordFigures::Channel &c = figures->channels[static_cast<size_t>(col)];
        // The column stays without values, so the columns still line up with figures->channels.
        if (!c.timeError.empty()) {
            problems << tr("Ch %1: %2").arg(c.channel + 1).arg(QString::fromStdString(c.timeError));
            continue;
        }
        const timeFigures &t = c.time;
        const double nan = std::nan("");
        // A unit that reverses the sign swaps the ends: if min and max convert to 2 and -6, the
        // Min row must show -6 and the Max row 2.
        const double lo = u.level(t.min), hi = u.level(t.max);
        // One value per Row entry, in enum order. Points on the axis go through level(),
        // differences through width(), which needs no offset; rms() also takes the mean, since the
        // effect of an offset on an RMS depends on it. Top and base are NaN when the signal is not
        // pulse-like. Ratios become percent: a duty cycle of 0.25 is shown as 25.
        const double values[RowCount] = {
            u.level(t.mean), u.rms(t.rms, t.mean), u.width(t.acRms), std::min(lo, hi), std::max(lo, hi),
            u.width(t.peakToPeak), t.pulseLike ? u.level(t.top) : nan, t.pulseLike ? u.level(t.base) : nan,
            u.width(t.amplitude), t.frequency, t.period, t.riseTime, t.fallTime, t.positiveWidth, t.negativeWidth,
            100.0 * t.dutyCycle, 100.0 * t.overshoot,
        };
        for (int row = 0; row < RowCount; ++row)
            table->setValue(row, col, values[row]);
    }
    statusLabel->setText(problems.join(QLatin1Char('\n')));
    // Columns alone decide, so copying stays possible even when no channel could be measured.
    copyButton->setEnabled(table->columnCount() > 0);
}
