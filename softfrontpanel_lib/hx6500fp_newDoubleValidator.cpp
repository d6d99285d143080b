/*
 * Rewrites commas in the field's own text, then lets QDoubleValidator judge the result.
 */
#include "hx6500fp_newDoubleValidator.h"

#include "hx6500fp_pointNumbers.h"

hx6500fp_newDoubleValidator::hx6500fp_newDoubleValidator(double bottom, double top, int decimals,
                                                         QObject *parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
}

QValidator::State hx6500fp_newDoubleValidator::validate(QString &input, int &pos) const
{
    hx6500fp_commaToPoint(input);
    const State s = QDoubleValidator::validate(input, pos);
    // Empty input is Intermediate in Qt and passes too, so code reading the field must cope with
    // it.
    return s == Intermediate ? Acceptable : s;
}
