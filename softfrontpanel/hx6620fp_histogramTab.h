// The Analysis window's "Histogram" tab: the histogram of one channel's samples with the Gaussian
// of the same mean and rms drawn over it, the bin width (automatic or set), and the noise figures
// of every channel in a table.
#pragma once

#include <QWidget>

#include "hx6620fp_figureTable.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QwtPlot;
class QwtPlotCurve;
class QwtPlotHistogram;
class recordFigures;

class hx6620fp_histogramTab : public QWidget
{
    Q_OBJECT
public:
    enum Row { BinsRow, BinWidthRow, MeanRow, RmsRow, PeakToPeakRow, EffectiveBitsRow, NoiseFreeBitsRow,
               SkewnessRow, KurtosisRow, RowCount };

    explicit hx6620fp_histogramTab(QWidget *parent = nullptr);

    // Bin width asked for, V; 0: automatic.
    double binWidth() const;
    // Shows the figures (null: none) in the value unit.
    void show(const recordFigures *figures, const hx6620fp_figureTable::ValueUnit &unit);

    QwtPlot *plot = nullptr;
    QwtPlotHistogram *bars = nullptr;
    QwtPlotCurve *gaussian = nullptr;
    QComboBox *channelBox = nullptr;
    QCheckBox *autoBox = nullptr;
    QDoubleSpinBox *widthBox = nullptr;
    hx6620fp_figureTable *table = nullptr;
    QPushButton *copyButton = nullptr;
    QLabel *statusLabel = nullptr;

signals:
    // The bin width asked for changed: the histograms are to be worked out again.
    void binWidthChanged();

private:
    void drawChannel();
    const recordFigures *shown = nullptr;
    hx6620fp_figureTable::ValueUnit unit;
};
