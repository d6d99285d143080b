// The Analysis window's "Time Domain" tab: an oscilloscope's figures of every channel over the
// span measured (see timeFigures).
#pragma once

#include <QWidget>

#include "hx6620fp_figureTable.h"

class QLabel;
class QPushButton;
class recordFigures;

class hx6620fp_timeTab : public QWidget
{
    Q_OBJECT
public:
    enum Row { MeanRow, RmsRow, AcRmsRow, MinRow, MaxRow, PeakToPeakRow, TopRow, BaseRow, AmplitudeRow,
               FrequencyRow, PeriodRow, RiseRow, FallRow, PositiveWidthRow, NegativeWidthRow, DutyRow,
               OvershootRow, RowCount };

    explicit hx6620fp_timeTab(QWidget *parent = nullptr);

    void show(const recordFigures *figures, const hx6620fp_figureTable::ValueUnit &unit);

    hx6620fp_figureTable *table = nullptr;
    QPushButton *copyButton = nullptr;
    QLabel *statusLabel = nullptr;
};
