// Front-end dialog: channel tabs, clock and synch inputs, voltage reference, calibration.
#pragma once

#include <QDialog>

#include "hx6620_types.h"
#include "visa_types.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class hx6620fp_App;
class hx6620fp_chanConfigTab;
class hx6620fp_clockConfigTab;

#define hx6620fp_MAX_VREFS 20

class hx6620fp_feConfigWidget : public QDialog
{
    Q_OBJECT
public:
    explicit hx6620fp_feConfigWidget(hx6620fp_App *parent);

    QTabWidget *tabs = nullptr;
    hx6620fp_chanConfigTab *chanTabs[hx6620_CHANNELS] = {};
    hx6620fp_clockConfigTab *TabClock = nullptr;
    hx6620fp_clockConfigTab *TabSynch = nullptr;
    int demo = 1;
    ViSession d_vi = 0;
    double vRefs[hx6620fp_MAX_VREFS] = {};
    int nVRefs = 0;
    QComboBox *vRefCombo = nullptr;
    QLabel *vRefLabel = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *calibrateButton = nullptr;

public slots:
    // Writes the clock and synch input settings, then reads them back.
    void setHwConfig();
    // Reads the clock and synch input settings back into the tabs.
    void getHwConfig();
    void setVref(int idx);
    void calibrate();
    // Shows what the card holds for every channel and both inputs; writes nothing.
    void showCardSettings();

private:
    void readBack(bool mayWriteAgain);

    // The driver's instrument environment, or null when it cannot be had.
    hx6620_instEnv *instrumentEnv();

    bool applying = false;
    bool echoPending = false;
    bool followUp = false;
};
