// Floating-point spin box that takes a typed or pasted decimal comma as the point.
#pragma once

#include <QDoubleSpinBox>

class hx6500fp_doubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit hx6500fp_doubleSpinBox(QWidget *parent = nullptr);

    // The field shows the point in place of a comma, then validates as a QDoubleSpinBox.
    QValidator::State validate(QString &input, int &pos) const override;
};
