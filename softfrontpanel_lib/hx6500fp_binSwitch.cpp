/*
 * Drives a two-position choice with a vertical slider limited to 0 and 1. The slider itself holds
 * the state: value() and setValue() go straight to it, and its change signal is passed on as the
 * widget's own. Changing a caption refits the slider's height.
 */
#include "hx6500fp_binSwitch.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

hx6500fp_binSwitch::hx6500fp_binSwitch(const char *upperText, const char *lowerText, int initValue)
    : QWidget(nullptr)
{
    layout = new QGridLayout;
    setLayout(layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    upperLabel = new QLabel;
    upperLabel->setText(QString::fromLocal8Bit(upperText ? upperText : ""));
    // Gives the label its real height now, because fixSliderHeight() reads it before the layout
    // has run.
    upperLabel->adjustSize();
    layout->addWidget(upperLabel, 0, 1, 1, 1, Qt::AlignLeft | Qt::AlignTop);

    lowerLabel = new QLabel;
    lowerLabel->setText(QString::fromLocal8Bit(lowerText ? lowerText : ""));
    lowerLabel->adjustSize();
    layout->addWidget(lowerLabel, 1, 1, 1, 1, Qt::AlignLeft | Qt::AlignBottom);

    slider = new QSlider(Qt::Vertical, this);
    slider->setMaximum(1);
    slider->setFocusPolicy(Qt::StrongFocus);
    // The slider's minimum stays at its default 0, so any other value is brought to the nearer
    // end: 5 becomes 1.
    slider->setValue(initValue);

    fixSliderHeight();
    layout->addWidget(slider, 0, 0, 2, 1, Qt::AlignRight | Qt::AlignVCenter);

    // Connected after the initial value so construction emits nothing.
    connect(slider, &QSlider::valueChanged, this, &hx6500fp_binSwitch::valueChanged);
}

int hx6500fp_binSwitch::value() const
{
    return slider->value();
}

void hx6500fp_binSwitch::setValue(int val)
{
    slider->setValue(val);
}

void hx6500fp_binSwitch::setUpperText(const QString &text)
{
    upperLabel->setText(text);
    fixSliderHeight();
}

void hx6500fp_binSwitch::setLowerText(const QString &text)
{
    lowerLabel->setText(text);
    fixSliderHeight();
}

void hx6500fp_binSwitch::fixSliderHeight()
{
    // The lever's travel spans exactly the two captions.
    slider->setFixedHeight(upperLabel->height() + lowerLabel->height() + layout->verticalSpacing());
}
