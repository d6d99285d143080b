// Acquisition settings dialog: scans, decimation, trigger, start, synchro and clock.
#pragma once

#include <QDialog>

// Only pointers are used below, so declarations are enough.
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class hx6620fp_App;

class hx6620fp_daqConfigWidget : public QDialog
{
    Q_OBJECT
public:
    explicit hx6620fp_daqConfigWidget(hx6620fp_App *parent);

    // Created in the constructor and owned through Qt's parent chain; do not delete them
    // separately.
    QLabel *clockLabel = nullptr;
    QLabel *scansLabel = nullptr;
    QLabel *startLabel = nullptr;
    QLabel *synchLabel = nullptr;
    QLabel *decimLabel = nullptr;
    QLabel *sampFreqLabel = nullptr;
    QLabel *trigLabel = nullptr;
    QSpinBox *Scans = nullptr;
    QSpinBox *Decim = nullptr;
    QComboBox *Clock = nullptr;
    QComboBox *Synch = nullptr;
    QComboBox *Start = nullptr;
    QComboBox *Trig = nullptr;
    QPushButton *okButton = nullptr;
    // Not owned, and may be null.
    hx6620fp_App *app = nullptr;

public slots:
    // Recomputes the rate text from Decim and app, and shows it only for the internal clock.
    void updateSamplingFreq();
};
