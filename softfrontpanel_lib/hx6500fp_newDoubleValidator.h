// Double validator that lets incomplete numbers through while typing and takes a comma as the point.
#pragma once

#include <QDoubleValidator>

class hx6500fp_newDoubleValidator : public QDoubleValidator
{
    Q_OBJECT
public:
    hx6500fp_newDoubleValidator(double bottom, double top, int decimals, QObject *parent = nullptr);

    // A comma becomes the point; Intermediate counts as Acceptable; Invalid stays Invalid.
    State validate(QString &input, int &pos) const override;
};
