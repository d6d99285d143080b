// Two-position lever switch: a small vertical slider with a caption beside each end.
#pragma once

#include <QWidget>

class QGridLayout;
class QLabel;
class QSlider;

class hx6500fp_binSwitch : public QWidget
{
    Q_OBJECT
public:
    // Upper position is value 1, lower position value 0. Created without a parent; the
    // owner's layout reparents it.
    hx6500fp_binSwitch(const char *upperText, const char *lowerText, int initValue);

    int value() const;
    void setUpperText(const QString &text);
    void setLowerText(const QString &text);

public slots:
    void setValue(int val);

signals:
    void valueChanged(int val);

private:
    void fixSliderHeight();

    QGridLayout *layout;
    QLabel *upperLabel;
    QLabel *lowerLabel;
    QSlider *slider;
};
