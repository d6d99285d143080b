/*
 * Shows the two-tone intermodulation figures of each channel and lets the user have the tones
 * found or give their frequencies. A change of that choice, or of a frequency in use, emits
 * tonesChanged(); tones() then tells a listener what to measure with, and show() displays the
 * outcome. Each product takes two table rows, so the rows after the products are computed from
 * productCount, and the constructor and show() must keep to the same layout.
 */
#include "hx6620fp_twoToneTab.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "recordFigures.h"

// Each product has a dBc and a dBFS row, so IMD2 comes after twice productCount rows. With six
// products and FirstProductRow 4 that is row 16.
int hx6620fp_twoToneTab::imd2Row()
{
    return FirstProductRow + 2 * twoToneFigures::productCount;
}

// Directly below IMD2, in the order in which the constructor appends the two rows.
int hx6620fp_twoToneTab::imd3Row()
{
    return imd2Row() + 1;
}

hx6620fp_twoToneTab::hx6620fp_twoToneTab(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *controls = new QHBoxLayout;
    findBox = new QCheckBox(tr("Find Tones"));
    // Checked before toggled is connected, so nothing is emitted during construction.
    findBox->setChecked(true);
    findBox->setToolTip(tr("Takes the two largest peaks as the tones"));
    findBox->setWhatsThis(tr("Checked: in each channel the two largest peaks above DC are the tones. Unchecked: "
                             "the tones are the peaks nearest the two frequencies beside it."));
    auto makeBox = [this](const QString &name) {
        auto *box = new QDoubleSpinBox;
        box->setRange(0.0, 1.0e7);
        box->setDecimals(3);
        box->setSuffix(QStringLiteral(" Hz"));
        box->setPrefix(name + QStringLiteral(" = "));
        // Without tracking, valueChanged waits until the entry is finished; typing 12000 does not
        // set off a measurement for 1, 12, 120 and so on.
        box->setKeyboardTracking(false);
        // Matches findBox, which starts checked; its toggled handler enables the boxes later.
        box->setEnabled(false);
        box->setToolTip(tr("Frequency of tone %1").arg(name));
        box->setWhatsThis(tr("The frequency of tone %1 when the tones are not found; the peak nearest it is "
                             "taken.").arg(name));
        // While the tones are found by search, a frequency has no effect and is not announced.
        // This also keeps the two setValue() calls below silent, as findBox is checked by then.
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
            if (!findBox->isChecked())
                emit tonesChanged();
        });
        return box;
    };
    faBox = makeBox(QStringLiteral("fa"));
    fbBox = makeBox(QStringLiteral("fb"));
    faBox->setValue(10000.0);
    fbBox->setValue(11000.0);
    // Emits in both directions, since either way the tones to measure may differ. The boxes are
    // switched first, so a listener finds the controls already consistent.
    connect(findBox, &QCheckBox::toggled, this, [this](bool on) {
        faBox->setEnabled(!on);
        fbBox->setEnabled(!on);
        emit tonesChanged();
    });
    controls->addWidget(findBox);
    controls->addWidget(faBox);
    controls->addWidget(fbBox);
    controls->addStretch(1);

    table = new hx6620fp_figureTable;
    // These four rows follow the Row enum up to FirstProductRow.
    QVector<hx6620fp_figureTable::Row> rows{{QStringLiteral("fa"), false, QStringLiteral("Hz"), 9},
                                            {QStringLiteral("fb"), false, QStringLiteral("Hz"), 9},
                                            {tr("Level fa"), false, QStringLiteral("dBFS"), 2},
                                            {tr("Level fb"), false, QStringLiteral("dBFS"), 2}};
    // Both rows of a pair have the same name and differ in unit only. dBc must come first, as
    // show() writes it to the even offset and dBFS to the odd one.
    for (int p = 0; p < twoToneFigures::productCount; ++p) {
        rows.push_back({QString::fromLatin1(twoToneFigures::productName(p)), false, QStringLiteral("dBc"), 2});
        rows.push_back({QString::fromLatin1(twoToneFigures::productName(p)), false, QStringLiteral("dBFS"), 2});
    }
    rows.push_back({QStringLiteral("IMD2"), false, QStringLiteral("dBc"), 2});
    rows.push_back({QStringLiteral("IMD3"), false, QStringLiteral("dBc"), 2});
    table->setRows(rows);
    table->setToolTip(tr("Two-tone intermodulation of each channel"));
    table->setWhatsThis(tr("Per channel: the tones fa < fb and their levels; the second-order products fb - fa, "
                           "fa + fb and the third-order ones 2fa - fb, 2fb - fa, 2fa + fb, 2fb + fa (folded at "
                           "half the sampling rate), each in dBc of the stronger tone and in dBFS, measured as "
                           "the harmonics are (lobe power less noise); IMD2 and IMD3 the largest product of "
                           "each order. \"<\": below the noise, the bound given. n/a: no two tones, or a product on a tone "
                           "or DC."));
    // Sets statusLabel and copyButton, which show() needs.
    QHBoxLayout *bottom = hx6620fp_figureTable::statusAndCopy(
        this, tr("Copies this table, tab-separated"),
        tr("Puts the two-tone figures on the clipboard as tab-separated text: one line per "
           "figure, one column per channel, units in the first column."),
        [this] { return table->text(); }, statusLabel, copyButton);
    layout->addLayout(controls);
    layout->addWidget(table, 1);
    layout->addLayout(bottom);
}

// Reads the controls afresh at each call. The values in the boxes are kept while the tones are
// searched for, but zeros are handed out in their place.
void hx6620fp_twoToneTab::tones(double &fa, double &fb) const
{
    const bool given = !findBox->isChecked();
    fa = given ? faBox->value() : 0.0;
    fb = given ? fbBox->value() : 0.0;
}

// Replaces the whole content at each call; null figures leave no columns, clear the status line
// and disable the copy button.
void hx6620fp_twoToneTab::show(const recordFigures *figures)
{
    QStringList headers, problems;
    if (figures)
        for (const recordFigures::Channel &c : figures->channels)
            headers << tr("Ch %1").arg(c.channel + 1);
    table->setColumns(headers);
    for (int col = 0; figures && col < static_cast<int>(figures->channels.size()); ++col) {
        const recordFigures::Channel &c = figures->channels[static_cast<size_t>(col)];
        const twoToneFigures &t = c.twoTone;
        // Without two tones no product has a meaning: the column stays without values and the
        // reason goes to the status line.
        if (!t.hasTones) {
            problems << tr("Ch %1: %2").arg(c.channel + 1).arg(QString::fromStdString(t.error));
            continue;
        }
        table->setValue(FaRow, col, t.fa);
        table->setValue(FbRow, col, t.fb);
        table->setValue(LevelARow, col, t.levelA);
        table->setValue(LevelBRow, col, t.levelB);
        for (int p = 0; p < twoToneFigures::productCount; ++p) {
            // One flag covers both units of a product, because both state the same power against
            // different references. For p = 2 the cells are rows 8 and 9, marked "<" when the
            // figure is only an upper bound.
            const QString bound = t.products[p].belowNoise ? QStringLiteral("<") : QString();
            table->setValue(FirstProductRow + 2 * p, col, t.products[p].dbc, bound);
            table->setValue(FirstProductRow + 2 * p + 1, col, t.products[p].dbfs, bound);
        }
        // The IMD figures have flags of their own, apart from those of the single products.
        table->setValue(imd2Row(), col, t.imd2, t.imd2BelowNoise ? QStringLiteral("<") : QString());
        table->setValue(imd3Row(), col, t.imd3, t.imd3BelowNoise ? QStringLiteral("<") : QString());
    }
    statusLabel->setText(problems.join(QLatin1Char('\n')));
    // Channels without tones count too, as they still have a column.
    copyButton->setEnabled(table->columnCount() > 0);
}
