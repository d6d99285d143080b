// The Analysis window's "Channel to Channel" tab: phase, delay and gain of each channel against a
// reference channel the user chooses, and the crosstalk between channels carrying tones (see
// channelComparison).
#pragma once

#include <QWidget>

#include "hx6620fp_figureTable.h"

class QComboBox;
class QLabel;
class QPushButton;
class recordFigures;

class hx6620fp_channelsTab : public QWidget
{
    Q_OBJECT
public:
    enum Row { PhaseRow, DelayRow, GainRow, RowCount };

    explicit hx6620fp_channelsTab(QWidget *parent = nullptr);

    // The reference channel chosen, 0..3.
    int reference() const;
    void show(const recordFigures *figures);
    // Both tables, one after the other, tab-separated.
    QString text() const;

    QComboBox *referenceBox = nullptr;
    hx6620fp_figureTable *table = nullptr;
    hx6620fp_figureTable *crosstalkTable = nullptr;
    QPushButton *copyButton = nullptr;
    QLabel *statusLabel = nullptr;

signals:
    void referenceChanged();
};
