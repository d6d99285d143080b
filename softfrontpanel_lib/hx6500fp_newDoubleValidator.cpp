#include "hx6500fp_newDoubleValidator.h"

hx6500fp_newDoubleValidator::hx6500fp_newDoubleValidator(double bottom, double top, int decimals,
                                                         QObject *parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
}

QValidator::State hx6500fp_newDoubleValidator::validate(QString &input, int &pos) const
{
    const State s = QDoubleValidator::validate(input, pos);
    return s == Intermediate ? Acceptable : s;
}
