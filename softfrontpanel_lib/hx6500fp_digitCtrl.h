// Digit-wise numeric entry field. Floating mode: a double shown through a printf format.
// Integer mode: the value of a signed or unsigned variable of up to 64 bits, held exactly as
// an intXXL and shown in decimal, hexadecimal, octal or binary, chosen with a small button
// inside the field (click: next base; right click: menu of the bases).
#pragma once

#include <QAbstractSpinBox>
#include <QFontMetrics>
#include <QRegExp>
#include <vector>

#include "intXXL.h"

class QAction;
class QActionGroup;
class QMenu;
class QValidator;
class hx6500fp_newlineEdit;

class hx6500fp_digitCtrl : public QAbstractSpinBox
{
    Q_OBJECT
public:
    // Floating mode.
    hx6500fp_digitCtrl(double minimum, double maximum, double step, const char *format,
                       QWidget *parent = nullptr);
    // Floating mode over the whole double range, step 1, format "%3.3f".
    explicit hx6500fp_digitCtrl(QWidget *parent = nullptr);
    // Integer mode for a variable of widthInBits (1..64) bits.
    hx6500fp_digitCtrl(qint64 minimum, qint64 maximum, qint64 step, bool isSigned,
                       int widthInBits, const char *format, QWidget *parent = nullptr);
    ~hx6500fp_digitCtrl() override;

    double value() const;
    intXXL intValue() const { return xValue; }
    intXXL intMinimum() const { return xMinimum; }
    intXXL intMaximum() const { return xMaximum; }
    double minimum() const { return dMinimum; }
    double maximum() const { return dMaximum; }
    bool isIntegerMode() const { return integerMode != 0; }
    int bitWidth() const { return widthInBits; }
    bool isSignedVariable() const { return isSigned; }
    int currentBase() const { return base; }
    // The printf format in use (empty for binary).
    const char *format() const { return formatBuf; }
    // The base button's letter.
    QString baseLetter() const;

    // Parses a printf format and selects the base of its conversion. A format whose width or
    // precision could not fit the text buffer is refused (false) and the last one kept.
    bool setFormat(const char *format);
    void selectBase(int baseIndex);
    void setRange(double a, double b, double step);
    void setRange(intXXL a, intXXL b, intXXL step, int widthInBits);
    void setBitWidth(int widthInBits);
    void setSingleStep(double step);
    void setSingleStep(qint64 step);
    void setUpStep(double step);
    void setUpStep(qint64 step);
    void setDownStep(double step);
    void setDownStep(qint64 step);
    // n is kept from 0 to one less than the bit width (at most 62).
    void setClearedLowBits(int n);
    void setButtonsVisible(bool visible);
    void setBaseButtonVisible(bool visible);

    QSize minimumSizeHint() const override;
    void stepBy(int steps) override;

signals:
    void valueChanged(double value);
    void valueChanged(qint64 value);
    void valueChanged(const QString &valueText);
    void returnPressed();

public slots:
    void setValue(double v);
    void setValue(intXXL v);
    void setValue(qint64 v);
    void slotClear(int);

private slots:
    void updateText();
    void newText();
    void setBase_slot();
    void menuClicked_slot(QAction *action);
    void retPressed_slot();

protected:
    void resizeEvent(QResizeEvent *event) override;
    StepEnabled stepEnabled() const override;

private:
    static const int textSize = 256;

    void commonSetup();
    bool modeCheck(int wantedMode);
    bool offered(int baseIndex) const;
    void rebuildFormat();
    void boundClearedLowBits();
    QString valueText() const;
    intXXL widthMask() const;
    intXXL largestValue() const;
    intXXL smallestValue() const;
    intXXL normalised(const intXXL &v) const;
    int radix() const;

    QMenu *menu = nullptr;
    QFontMetrics fm;
    QActionGroup *actionGroup = nullptr;
    int stepFlags = 0;
    hx6500fp_newlineEdit *editor = nullptr;
    double dValue = 0, dUpStep = 0, dDownStep = 0, dMaximum = 0, dMinimum = 0;
    intXXL xValue, xUpStep, xDownStep, xMaximum, xMinimum;
    char formatBuf[textSize] = {};
    int fieldWidth = -1;
    int precision = -1;
    char flagChar = 0;
    QRegExp pattern;
    QValidator *validator = nullptr;
    int integerMode = 0;
    int widthInBits = 32;
    bool isSigned = true;
    int clearedLowBits = 0;
    intXXL minimumStep;
    int base = 0;
    std::vector<QAction *> actions;
    std::vector<int> menuToBase;
    std::vector<int> baseToMenu;
    int tableSize = 10;
    int menuFlag = 4;
};
