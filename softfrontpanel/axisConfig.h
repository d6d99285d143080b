// Dialog for one plot axis: a custom range and, for the value axis, a custom linear unit.
#pragma once

#include <QDialog>

class QAbstractButton;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class hx6500fp_digitCtrl;

class axisConfig : public QDialog
{
    Q_OBJECT
public:
    // mainPanel gives the window icon; autoscaleButton is the panel's Autoscale switch, set on OK
    // when the range group is checkable. The unit section is shown only when customUnit is true.
    axisConfig(QWidget *mainPanel, QAbstractButton *autoscaleButton, bool customUnit);

    QDoubleSpinBox *lowerLimit;
    QDoubleSpinBox *upperLimit;
    QGroupBox *unitGroup;
    QLineEdit *unitEdit;
    QDoubleSpinBox *offsetBox;
    hx6500fp_digitCtrl *multiplier;
    QLabel *rangeLabel;
    QGroupBox *rangeGroup;
    QWidget *mainPanel;
    QAbstractButton *autoscaleButton;

public slots:
    void checkValuesAndAccept();
    void updateLimits();
};
