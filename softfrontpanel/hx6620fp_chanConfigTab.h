// One input channel's page of the front-end dialog: source, gain, offset, coupling, termination.
#pragma once

#include <QWidget>

#include "visa_types.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class hx6500fp_binSwitch;
class hx6620fp_App;

class hx6620fp_chanConfigTab : public QWidget
{
    Q_OBJECT
public:
    hx6620fp_chanConfigTab(ViUInt16 chan, hx6620fp_App *app, QWidget *parent = nullptr);

    QDoubleSpinBox *offset = nullptr;
    QLabel *offsetLabel = nullptr;
    QComboBox *source = nullptr;
    QLabel *sourceLabel = nullptr;
    QComboBox *gain = nullptr;
    QLabel *gainLabel = nullptr;
    QCheckBox *enabled = nullptr;
    hx6500fp_binSwitch *coup = nullptr;
    QLabel *coupLabel = nullptr;
    hx6500fp_binSwitch *term = nullptr;
    QLabel *termLabel = nullptr;
    ViUInt16 chan = 1;
    int demo = 1;
    ViSession d_vi = 0;

public slots:
    // Writes all settings to the card, then reads them back.
    void setHwConfig();
    // Reads the settings back into the controls.
    void getHwConfig();
    // Shows the card's settings in the controls and writes nothing.
    void showCardSettings();

private:
    void readBack(bool mayWriteAgain);

    // Read-back in progress: control changes only note that the card differs.
    bool applying = false;
    bool echoPending = false;
    // The one further write a read-back may cause is running.
    bool followUp = false;
};
