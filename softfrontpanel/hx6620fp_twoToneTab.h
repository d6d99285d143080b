// The Analysis window's "Two-Tone" tab: the tones found (or given) in each channel, their
// intermodulation products in dBc and dBFS, IMD2 and IMD3 (see twoToneFigures).
#pragma once

#include <QWidget>

#include "hx6620fp_figureTable.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class recordFigures;

class hx6620fp_twoToneTab : public QWidget
{
    Q_OBJECT
public:
    // Rows: fa, fb, their levels, then each product in dBc and dBFS, then IMD2, IMD3.
    enum Row { FaRow, FbRow, LevelARow, LevelBRow, FirstProductRow };
    static int imd2Row();
    static int imd3Row();

    explicit hx6620fp_twoToneTab(QWidget *parent = nullptr);

    // The tones given, Hz; both 0 when they are to be found.
    void tones(double &fa, double &fb) const;
    void show(const recordFigures *figures);

    QCheckBox *findBox = nullptr;
    QDoubleSpinBox *faBox = nullptr;
    QDoubleSpinBox *fbBox = nullptr;
    hx6620fp_figureTable *table = nullptr;
    QPushButton *copyButton = nullptr;
    QLabel *statusLabel = nullptr;

signals:
    void tonesChanged();
};
