// Page of the front-end dialog for the clock or the synchronisation input.
#pragma once

#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class hx6500fp_binSwitch;
class hx6620fp_App;

class hx6620fp_clockConfigTab : public QWidget
{
    Q_OBJECT
public:
    explicit hx6620fp_clockConfigTab(hx6620fp_App *app, QWidget *parent = nullptr);

    QDoubleSpinBox *offset = nullptr;
    QLabel *offsetLabel = nullptr;
    hx6500fp_binSwitch *term = nullptr;
    QLabel *termLabel = nullptr;
    int demo = 1;
};
