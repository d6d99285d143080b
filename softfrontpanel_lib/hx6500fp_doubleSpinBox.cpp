/*
 * Lets a decimal comma pass by turning it into a point before QDoubleSpinBox validates the text.
 */
#include "hx6500fp_doubleSpinBox.h"

#include "hx6500fp_pointNumbers.h"

hx6500fp_doubleSpinBox::hx6500fp_doubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
}

QValidator::State hx6500fp_doubleSpinBox::validate(QString &input, int &pos) const
{
    hx6500fp_commaToPoint(input);
    return QDoubleSpinBox::validate(input, pos);
}
