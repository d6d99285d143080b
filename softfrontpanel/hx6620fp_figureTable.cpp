/*
 * Shows measured figures in a table that keeps each cell's number apart from the text made from
 * it. Callers give the rows first, then the columns, then the values; setColumns() fills only the
 * rows already there. A new value or a new unit goes through showCell(), which formats the number
 * by its row's description. text() goes back to the numbers held, so the rounding and SI prefixes
 * on screen do not reach the clipboard. Numbers arrive already converted: ValueUnit does that for
 * the callers, and the table itself uses only the unit's name and whether it is custom.
 */
#include "hx6620fp_figureTable.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "axisConfig.h"
#include "hx6620fp_App.h"

namespace {

// The number and its prefix stay with the cell's item, so a new unit can rewrite the text and
// text() need not parse it.
const int kValueRole = Qt::UserRole;
const int kPrefixRole = Qt::UserRole + 1;

// A number with a true minus sign.
QString withMinus(QString t)
{
    if (t.startsWith(QLatin1Char('-')))
        t.replace(0, 1, QChar(0x2212));
    return t;
}

// A value with an SI prefix on its unit: "12.3456 µV", "2.5 ms".
QString prefixed(double v, const QString &unit, int digits)
{
    struct Prefix {
        double scale;
        const char *name;
    };
    static const Prefix prefixes[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1.0, ""},
                                      {1e-3, "m"}, {1e-6, "\u00b5"}, {1e-9, "n"}, {1e-12, "p"}};
    // The prefix of the value as rounded: 0.9999999 V reads 1 V, not 1000 mV.
    const double a = std::fabs(QString::number(v, 'g', digits).toDouble());
    const bool hertz = unit == QLatin1String("Hz");
    const Prefix *p = &prefixes[3];
    if (a > 0.0) {
        // The scales fall from 1e9, and the first one not above the value is taken: 0.0000123456 V
        // passes 1e-3 and stops at 1e-6, giving 12.3456 µV. A value under 1e-12 keeps the last
        // prefix, p; zero skips the loop and has none.
        for (const Prefix &q : prefixes) {
            if (hertz && q.scale < 1.0)
                break;  // no millihertz
            p = &q;
            if (a >= q.scale)
                break;
        }
    }
    return withMinus(QString::number(v / p->scale, 'g', digits)) + QLatin1Char(' ') + QString::fromUtf8(p->name) +
           unit;
}

} // namespace

hx6620fp_figureTable::hx6620fp_figureTable(QWidget *parent) : QTableWidget(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void hx6620fp_figureTable::setRows(const QVector<Row> &rows)
{
    rowInfo = rows;
    setRowCount(rows.size());
    // A label met twice (a figure in two units) shows its unit.
    QStringList labels;
    for (const Row &r : rows) {
        const bool twice = std::count_if(rows.begin(), rows.end(), [&r](const Row &o) { return o.label == r.label; }) > 1;
        labels << (twice && !r.unit.isEmpty() ? QStringLiteral("%1 (%2)").arg(r.label, r.unit) : r.label);
    }
    setVerticalHeaderLabels(labels);
}

void hx6620fp_figureTable::setColumns(const QStringList &headers)
{
    clearContents();
    setColumnCount(headers.size());
    setHorizontalHeaderLabels(headers);
    for (int row = 0; row < rowCount(); ++row)
        for (int col = 0; col < columnCount(); ++col)
            setValue(row, col, std::nan(""));
}

void hx6620fp_figureTable::setValue(int row, int col, double v, const QString &prefix)
{
    // A new item each time: setItem() hands it to the table, which deletes the one it replaces.
    auto *item = new QTableWidgetItem;
    item->setData(kValueRole, v);
    item->setData(kPrefixRole, prefix);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setItem(row, col, item);
    showCell(row, col);
}

double hx6620fp_figureTable::ValueUnit::width(double v) const
{
    // An offset cancels in a difference, so only the size of the multiplier counts; a negative one
    // must not make a width negative.
    return std::fabs(mult) * v;
}

double hx6620fp_figureTable::ValueUnit::rms(double r, double mean) const
{
    // The mean of (v - offset)² is r² - 2 offset mean + offset². With r 5, mean 3 and offset 3
    // that is 25 - 18 + 9 = 16, so the result is 4 |mult|. Rounding can take the sum just below
    // zero, where the root would be NaN; max() prevents that.
    return std::fabs(mult) * std::sqrt(std::max(0.0, r * r - 2.0 * offset * mean + offset * offset));
}

hx6620fp_figureTable::ValueUnit hx6620fp_figureTable::unitOf(const hx6620fp_App *panel)
{
    ValueUnit u;
    // Without a panel, or with the unit group unchecked, the defaults stand: volts, offset 0,
    // multiplier 1.
    if (panel && panel->yAxisCfg && panel->yAxisCfg->unitGroup->isChecked()) {
        u.custom = true;
        u.offset = panel->unitOffset;
        u.mult = panel->unitMult;
        u.unit = panel->yAxisCfg->unitEdit->text();
    }
    return u;
}

// Only the text follows the new unit; the numbers held are not converted. After a change of offset
// or multiplier the caller has to set the values again.
void hx6620fp_figureTable::setValueUnit(const ValueUnit &u)
{
    valueUnit = u;
    for (int row = 0; row < rowCount(); ++row)
        for (int col = 0; col < columnCount(); ++col)
            showCell(row, col);
}

double hx6620fp_figureTable::value(int row, int col) const
{
    const QTableWidgetItem *it = item(row, col);
    return it ? it->data(kValueRole).toDouble() : std::nan("");
}

QString hx6620fp_figureTable::unitOfRow(int row) const
{
    // An index outside the rows gives a default Row, and so no unit, instead of a read past the
    // end.
    return rowInfo.value(row).value ? valueUnit.unit : rowInfo.value(row).unit;
}

void hx6620fp_figureTable::showCell(int row, int col)
{
    QTableWidgetItem *it = item(row, col);
    if (!it)
        return;
    const double v = it->data(kValueRole).toDouble();
    const Row info = rowInfo.value(row);
    QString text;
    if (!std::isfinite(v)) {
        text = QStringLiteral("n/a");
    } else if (info.value && valueUnit.custom) {
        text = withMinus(QString::number(v, 'g', info.digits)) + QLatin1Char(' ') + valueUnit.unit;
    } else if (info.value || info.unit == QLatin1String("s") || info.unit == QLatin1String("Hz")) {
        text = prefixed(v, unitOfRow(row), info.digits);
    } else {
        // Here digits counts decimals: 12.3456 dB with 2 digits reads 12.35 dB.
        text = withMinus(QString::number(v, 'f', info.digits));
        if (!info.unit.isEmpty())
            text += (info.unit == QString::fromUtf8("\u00b0") ? QString() : QStringLiteral(" ")) + info.unit;
    }
    it->setText(it->data(kPrefixRole).toString() + text);
}

QString hx6620fp_figureTable::text() const
{
    QStringList lines;
    QStringList header{QStringLiteral("Figure")};
    for (int col = 0; col < columnCount(); ++col)
        header << (horizontalHeaderItem(col) ? horizontalHeaderItem(col)->text() : QString());
    lines << header.join(QLatin1Char('\t'));
    for (int row = 0; row < rowCount(); ++row) {
        const QString u = unitOfRow(row);
        QStringList cells{u.isEmpty() ? rowInfo.value(row).label : QStringLiteral("%1 (%2)").arg(rowInfo.value(row).label, u)};
        for (int col = 0; col < columnCount(); ++col) {
            const QTableWidgetItem *it = item(row, col);
            // A cell without an item counts as NaN, so the test below does not reach it->data() on
            // a null pointer.
            const double v = it ? it->data(kValueRole).toDouble() : std::nan("");
            cells << (std::isfinite(v) ? it->data(kPrefixRole).toString() + QString::number(v, 'g', 10)
                                       : QStringLiteral("n/a"));
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QHBoxLayout *hx6620fp_figureTable::statusAndCopy(QWidget *owner, const QString &toolTip, const QString &whatsThis,
                                                 std::function<QString()> text, QLabel *&status, QPushButton *&copy)
{
    copy = new QPushButton(tr("Copy"));
    copy->setToolTip(toolTip);
    copy->setWhatsThis(whatsThis);
    copy->setEnabled(false);
    // text runs at each click and so gives the table as it is then. With owner as the context, the
    // connection ends when owner is destroyed.
    connect(copy, &QPushButton::clicked, owner, [text] { QApplication::clipboard()->setText(text()); });
    status = new QLabel;
    status->setWordWrap(true);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(status, 1);
    bottom->addWidget(copy);
    return bottom;
}
