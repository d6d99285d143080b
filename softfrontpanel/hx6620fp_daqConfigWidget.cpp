/*
 * Builds the acquisition settings dialog and keeps its sampling rate line in step with the
 * controls. The constructor creates and lays out the controls, gives them their help texts and
 * connects decimation and clock source to updateSamplingFreq, which works out the rate from the
 * application's base frequency. The chosen values live in the public controls: nothing here sends
 * them to the card, and OK just hides the dialog, so they are still there when it is shown again.
 */
#include "hx6620fp_daqConfigWidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "hx6500fp_pointNumbers.h"
#include "hx6620_cardFacts.h"
#include "hx6620fp_App.h"

// parent serves twice: as the Qt parent that owns the dialog, and as app, where updateSamplingFreq
// finds baseFreq. With a null parent the rate reads 0.000 kHz.
hx6620fp_daqConfigWidget::hx6620fp_daqConfigWidget(hx6620fp_App *parent) : QDialog(parent), app(parent)
{
    auto *mainLayout = new QVBoxLayout(this);
    setModal(true);
    setLocale(hx6500fp_pointLocale());

    // Widgets are created without a parent here; the layouts they are added to hand them to the
    // group or the dialog, which then deletes them.
    auto *group = new QGroupBox;
    auto *grid = new QGridLayout(group);
    mainLayout->addWidget(group);

    clockLabel = new QLabel(tr("Clock"));
    scansLabel = new QLabel(tr("Scans to Collect"));
    startLabel = new QLabel(tr("Start"));
    synchLabel = new QLabel(tr("Synchro"));
    decimLabel = new QLabel(tr("Decimation"));
    sampFreqLabel = new QLabel;
    sampFreqLabel->setTextFormat(Qt::RichText);
    trigLabel = new QLabel(tr("Trigger"));

    Scans = new QSpinBox;
    // The range has to come before the value: a new QSpinBox stops at 99, so setValue(100) would
    // be cut to 99.
    Scans->setRange(0, hx6620_cardFacts::maxScanSetting);
    Scans->setSingleStep(2);
    Scans->setValue(100);

    Decim = new QSpinBox;
    // The value is an exponent, not a divisor: 3 divides the rate by 8.
    Decim->setRange(hx6620_cardFacts::minDecim, hx6620_cardFacts::maxDecim);
    Decim->setValue(0);

    // updateSamplingFreq takes index 0 of Clock to mean the internal clock, so the order of these
    // two entries matters.
    Clock = new QComboBox;
    Clock->addItems({tr("Internal"), tr("External")});
    Synch = new QComboBox;
    Synch->addItems({tr("Internal"), tr("External")});
    Start = new QComboBox;
    Start->addItems({tr("Immediately"), tr("By trigger")});
    Trig = new QComboBox;
    Trig->addItems({tr("None"), tr("External High"), tr("External Low"), tr("Motherboard")});

    grid->addWidget(scansLabel, 0, 0);
    grid->addWidget(Scans, 0, 1);
    grid->addWidget(trigLabel, 0, 3);
    grid->addWidget(Trig, 0, 4);
    grid->addWidget(decimLabel, 1, 0);
    grid->addWidget(Decim, 1, 1);
    grid->addWidget(startLabel, 1, 3);
    grid->addWidget(Start, 1, 4);
    grid->addWidget(synchLabel, 2, 3);
    grid->addWidget(Synch, 2, 4);
    grid->addWidget(clockLabel, 3, 3);
    grid->addWidget(Clock, 3, 4);
    // The empty column 2 takes up spare width and keeps the two groups of label and control apart.
    grid->setColumnStretch(2, 1);

    // The tooltips must be set before the loop below, which copies them as they are at that
    // moment.
    Scans->setToolTip(tr("Specifies the number of scans to be collected\nfrom each channel.\n"
                         "Possible values are even numbers from 0 to 63534."));
    Decim->setToolTip(tr("Sets the value for the decimation factor.\nPossible values are from 0 to 10.\n"
                         "If the decimation factor equals N\nthe decimation will be N power of 2."));
    Trig->setToolTip(tr("Selects the source of the Input Trigger line.\nPossible values are:\n"
                        "\"None\" -\t Input trigger signal will bi issued by software\n"
                        "\"External High\" -\t Input Trigger will be taken from\n\t\tfront panel, acvtive level high\n"
                        "\"External Low\" -\t Input Trigger will be taken from\n\t\tfront panel, acvtive level low\n"
                        "\"Motherboard\" -\t Input Trigger will be taken from\n\t\tthe Korvid Motherboard line"));
    Start->setToolTip(tr("Selects the way how the Data Acquisition starts.\nPossible values are:\n"
                         "\"Immediately\" -\t DAQ starts immediately\n\t\tafter synchronisation completed.\n"
                         "\"By trigger\" -\t DAQ starts when input trigger\n\t\tgoes active (edge sensitive)."));
    Synch->setToolTip(tr("Sets the source for the synchronisation pulse.\nPossible values are:\n"
                         "\"Internal\" - Internally generated pulse (Default)\n"
                         "\"External\" - External signal applied to FP connector"));
    Clock->setToolTip(tr("Sets the source for the sampling clock signal.\nPossible values are:\n"
                         "\"Internal\" - Internally generated clock (Default)\n"
                         "\"External\" - External clock applied to FP connector"));
    sampFreqLabel->setToolTip(tr("Shows the actual sampling rate, taking decimation\ninto account."));
    // The help texts of What's This mode are the tooltips.
    for (QWidget *w : std::initializer_list<QWidget *>{Scans, Decim, Trig, Start, Synch, Clock, sampFreqLabel})
        w->setWhatsThis(w->toolTip());

    auto *bottom = new QHBoxLayout;
    okButton = new QPushButton(tr("OK"));
    bottom->addWidget(sampFreqLabel);
    bottom->addStretch();
    bottom->addWidget(okButton);
    mainLayout->addLayout(bottom);

    // Hiding does not go through accept(), so code showing this dialog should not wait for an
    // accepted result.
    connect(okButton, &QPushButton::clicked, this, &QDialog::hide);
    connect(Decim, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &hx6620fp_daqConfigWidget::updateSamplingFreq);
    connect(Clock, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &hx6620fp_daqConfigWidget::updateSamplingFreq);

    // The first call comes after the label has joined the dialog's layout; setVisible(true) on a
    // label without a parent would open it as a window of its own. It also comes before
    // adjustSize, so that the size allows for the text.
    updateSamplingFreq();
    adjustSize();
}

void hx6620fp_daqConfigWidget::updateSamplingFreq()
{
    // With an external clock the base frequency says nothing about the real rate, so the line is
    // hidden, though its text is still updated.
    sampFreqLabel->setVisible(Clock->currentIndex() == 0);
    // Read afresh on each call; after baseFreq changes, this slot must run again for the label to
    // follow.
    const double base = app ? app->baseFreq : 0.0;
    // Hz to kHz after division by 2 to the power Decim: a base of 200000 with Decim 3 gives 200000
    // / 8 / 1000 = 25, shown as 25.000; with Decim 0 it gives 200.00.
    const double f = base / std::ldexp(1.0, Decim->value()) / 1000.0;
    const QString number = QString::number(f, 'f', f < 100.0 ? 3 : 2);
    sampFreqLabel->setText(QStringLiteral("Sampling Frequency: <b>") + number + QStringLiteral(" kHz</b>"));
}
