/*
 * Lays out a threshold box and a termination switch side by side for one input. It connects no
 * signals and calls no driver; the controls are public members, to be read and connected from
 * outside.
 */
#include "hx6620fp_clockConfigTab.h"

#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include "hx6500fp_binSwitch.h"
#include "hx6500fp_doubleSpinBox.h"
#include "hx6620fp_App.h"

hx6620fp_clockConfigTab::hx6620fp_clockConfigTab(hx6620fp_App *app, QWidget *parent) : QWidget(parent)
{
    // Without a panel, demo keeps its default of 1.
    if (app)
        demo = app->demo;

    auto *layout = new QHBoxLayout(this);

    offsetLabel = new QLabel(tr("Threshold"));
    offsetLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    offset = new hx6500fp_doubleSpinBox;
    offset->setRange(-2.0, 3.5);
    offset->setSingleStep(0.09765625);
    offset->setDecimals(3);
    // Sent once committed, not per keystroke.
    offset->setKeyboardTracking(false);
    offset->setValue(0.0);
    offset->setToolTip(tr("Selects the threshold for the input comarator"));

    termLabel = new QLabel(tr("Termination"));
    termLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    term = new hx6500fp_binSwitch("1 Mohm", "50 Ohm", 0);
    term->setToolTip(tr("Selects 1 Mohm or 50 Ohm Front-End termination"));
    offset->setWhatsThis(offset->toolTip());
    term->setWhatsThis(term->toolTip());

    layout->addWidget(offsetLabel);
    layout->addWidget(offset);
    // The gap is one line of text high, so it grows with the font.
    layout->addSpacing(QFontMetrics(font()).height());
    layout->addStretch();
    layout->addWidget(termLabel);
    layout->addWidget(term);

    // The switch starts at 1, not at the 0 given to its constructor.
    term->setValue(1);
}
