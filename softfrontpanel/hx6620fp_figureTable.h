// A table of figures: one row per figure, one column per channel (or per pair of channels), as
// the Analysis window's tabs show them. Values are held as numbers and shown with their unit;
// rows of values take the panel's value unit (volts with an SI prefix, or the user's unit).
// text() gives the table for the clipboard: tab-separated, a header line, then one line per row
// with the unit in the label and the numbers in full ("n/a" where a figure has no meaning).
#pragma once

#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QVector>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

class hx6620fp_App;

class hx6620fp_figureTable : public QTableWidget
{
    Q_OBJECT
public:
    struct Row {
        QString label;
        bool value = false;  // in the panel's value unit
        QString unit;        // of other rows: "Hz", "s", "dB", "dBc", "dBFS", "bits", "%", "°", ""
        int digits = 6;      // significant digits (Hz, s, values) or decimals (others)
    };
    // The panel's value unit: levels shown as (v - offset) * mult, widths as |mult| * v.
    struct ValueUnit {
        bool custom = false;
        double offset = 0.0;
        double mult = 1.0;
        QString unit = QStringLiteral("V");
        double level(double v) const { return (v - offset) * mult; }
        double width(double v) const;
        // RMS of the values converted, from the RMS and the mean in volts.
        double rms(double rms, double mean) const;
    };
    // The value unit the panel shows now.
    static ValueUnit unitOf(const hx6620fp_App *panel);

    explicit hx6620fp_figureTable(QWidget *parent = nullptr);

    void setRows(const QVector<Row> &rows);
    // Columns and their headers; every cell reads n/a until set.
    void setColumns(const QStringList &headers);
    // A value as shown (converted by the caller); NaN or infinite shows n/a. prefix ("<") goes
    // before the number in the cell and in text().
    void setValue(int row, int col, double value, const QString &prefix = QString());
    void setValueUnit(const ValueUnit &unit);
    double value(int row, int col) const;

    QString text() const;

    // A tab's bottom row: a status line and its "Copy" button (disabled until there is something
    // to copy), which puts text() on the clipboard. toolTip and whatsThis describe what it copies.
    static QHBoxLayout *statusAndCopy(QWidget *owner, const QString &toolTip, const QString &whatsThis,
                                      std::function<QString()> text, QLabel *&status, QPushButton *&copy);

private:
    void showCell(int row, int col);
    QString unitOfRow(int row) const;

    QVector<Row> rowInfo;
    ValueUnit valueUnit;
};
