/*
 * Builds a modal dialog that edits the two limits of a plot axis and, on request, an offset, a
 * multiplier and a unit name for a linear conversion of volts. Each edit runs updateLimits(),
 * which rewrites a preview line with the converted range. OK runs checkValuesAndAccept(), which
 * closes the dialog only for ascending limits or a switched-off range group, and passes that
 * group's state on to the Autoscale button. The entered values stay in the public widgets, where
 * the owner reads them.
 */
#include "axisConfig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

#include "hx6500fp_digitCtrl.h"
#include "hx6500fp_messages.h"
#include "hx6500fp_pointNumbers.h"
#include "hx6620_cardFacts.h"

// mainPanel_ is used for its icon and is not the Qt parent, so whoever creates the dialog must
// also delete it. Both pointers may be null: each is tested before use.
axisConfig::axisConfig(QWidget *mainPanel_, QAbstractButton *autoscaleButton_, bool customUnit)
    : QDialog(nullptr), mainPanel(mainPanel_), autoscaleButton(autoscaleButton_)
{
    if (mainPanel)
        setWindowIcon(mainPanel->windowIcon());
    setWindowTitle(tr("Axis Configuration"));
    // Child widgets without a locale of their own inherit this one, so the spin boxes format and
    // parse numbers by it.
    setLocale(hx6500fp_pointLocale());
    setModal(true);
    auto *layout = new QVBoxLayout(this);

    rangeGroup = new QGroupBox(tr("Custom Range"), this);
    auto *rangeLayout = new QHBoxLayout(rangeGroup);
    lowerLimit = new QDoubleSpinBox(rangeGroup);
    upperLimit = new QDoubleSpinBox(rangeGroup);
    rangeLayout->addWidget(new QLabel(tr("Lower Limit"), rangeGroup));
    rangeLayout->addWidget(lowerLimit);
    rangeLayout->addSpacing(10);
    rangeLayout->addWidget(new QLabel(tr("Upper Limit"), rangeGroup));
    rangeLayout->addWidget(upperLimit);
    layout->addWidget(rangeGroup);

    unitGroup = new QGroupBox(tr("Custom Unit Display"), this);
    // While a checkable group box is unchecked, Qt disables its children: name, offset and
    // multiplier can be edited only after the box is ticked.
    unitGroup->setCheckable(true);
    unitGroup->setChecked(false);
    unitGroup->setToolTip(tr("<html>Allows conversion from measured voltage to any arbitrary units. Linear "
                             "conversion is assumed, therefore only the voltage offset and multiplication "
                             "factor are required.</html>"));
    auto *unitLayout = new QVBoxLayout(unitGroup);
    auto *nameRow = new QHBoxLayout;
    unitEdit = new QLineEdit(unitGroup);
    nameRow->addWidget(new QLabel(tr("Unit Name"), unitGroup));
    nameRow->addWidget(unitEdit);
    unitLayout->addLayout(nameRow);

    auto *valueRow = new QHBoxLayout;
    offsetBox = new QDoubleSpinBox(unitGroup);
    offsetBox->setSuffix(" V");
    offsetBox->setRange(-hx6620_cardFacts::fullScale, hx6620_cardFacts::fullScale);
    // A QDoubleSpinBox rounds its value to its decimals. Nine places keep nanovolt offsets, which
    // the default two would round away.
    offsetBox->setDecimals(9);
    offsetBox->setSingleStep(0.000000001);
    offsetBox->setToolTip(tr("The offset voltage value is subtracted from the measured values.<br><b>Result = "
                             "(Measured-Offset)*Multiplier</b></hmtl>"));
    multiplier = new hx6500fp_digitCtrl(-1e12, 1e12, 1e-12, "%g", nullptr);
    multiplier->setParent(unitGroup);
    multiplier->setMinimumWidth(120);
    // With a factor of 1 and the spin box's initial offset of 0, converted values equal the
    // measured volts.
    multiplier->setValue(1.0);
    multiplier->setToolTip(tr("<html>{unit}/V<br><b>Result = (Measured-Offset)*Multiplier</b></hmtl>"));
    valueRow->addWidget(new QLabel(tr("Offset"), unitGroup));
    valueRow->addWidget(offsetBox);
    valueRow->addSpacing(10);
    valueRow->addWidget(new QLabel(tr("Multiplier"), unitGroup));
    valueRow->addWidget(multiplier);
    unitLayout->addLayout(valueRow);

    rangeLabel = new QLabel(unitGroup);
    QFont bold = font();
    bold.setWeight(75);
    rangeLabel->setFont(bold);
    // updateLimits() shows the label when the group is toggled, and keeps its text current even
    // while it is hidden.
    rangeLabel->hide();
    unitLayout->addWidget(rangeLabel);

    // These connections come after all the controls exist, because updateLimits() reads every one
    // of them on each call.
    connect(unitEdit, &QLineEdit::textChanged, this, &axisConfig::updateLimits);
    connect(lowerLimit, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &axisConfig::updateLimits);
    connect(upperLimit, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &axisConfig::updateLimits);
    connect(offsetBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &axisConfig::updateLimits);
    connect(multiplier, QOverload<double>::of(&hx6500fp_digitCtrl::valueChanged), this, &axisConfig::updateLimits);
    connect(unitGroup, &QGroupBox::toggled, this, &axisConfig::updateLimits);

    // Without a custom unit the group stays a hidden child outside the layout. Its widgets still
    // exist, so updateLimits() can read them.
    if (customUnit)
        layout->addWidget(unitGroup);
    else
        unitGroup->hide();

    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(tr("OK"), this);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &axisConfig::checkValuesAndAccept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void axisConfig::updateLimits()
{
    // Limits of -2 V and 3 V with offset 1 V and multiplier 10 give (-2-1)*10 = -30 and (3-1)*10 =
    // 20. A negative multiplier puts the larger number first; the two are not swapped.
    const double m = multiplier->value();
    const double lo = (lowerLimit->value() - offsetBox->value()) * m;
    const double hi = (upperLimit->value() - offsetBox->value()) * m;
    // Room for two numbers of any magnitude in %f and a long unit name.
    const QByteArray unit = unitEdit->text().toLocal8Bit();
    // The largest double has 309 digits before the point; sign, point and six decimals make 317
    // characters, so 330 per number is enough. The 32 cover the fixed text and the terminating
    // zero.
    std::vector<char> text(2 * 330 + 32 + unit.size());
    hx6500fp_snprintf(text.data(), text.size(), "Range:  %.6lf .. %.6lf  %s", lo, hi, unit.constData());
    rangeLabel->setText(QString::fromLocal8Bit(text.data()));
    // Only the group's own toggle changes the visibility. Edits arrive through the same slot and
    // leave it as it is.
    if (sender() == unitGroup)
        rangeLabel->setVisible(unitGroup->isChecked());
}

void axisConfig::checkValuesAndAccept()
{
    // A group that is not checkable always counts as in use, so its limits must ascend. Equal
    // limits are refused as well.
    const bool rangeUnused = rangeGroup->isCheckable() && !rangeGroup->isChecked();
    if (lowerLimit->value() < upperLimit->value() || rangeUnused) {
        // A ticked custom range turns Autoscale off, an unticked one turns it on. This comes
        // before accept(), so the button has its new state when the dialog closes.
        if (rangeGroup->isCheckable() && autoscaleButton)
            autoscaleButton->setChecked(!rangeGroup->isChecked());
        accept();
        return;
    }
    QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Korvid %1 SFP").arg(hx6500fp_modelText()),
                         tr("The lower limit must be below the upper limit."), QMessageBox::Ok);
}
