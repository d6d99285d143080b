/*
 * Edits one number in a spin box, a double or an integer of up to 64 bits; the constructor fixes
 * which. Typed text enters through newText() and steps through stepBy(), and both end in
 * setValue(), which limits the value, works out the allowed steps, rewrites the text and then
 * signals a change. A format or base change runs from setFormat() or the base menu through
 * selectBase() to rebuildFormat(), which prepares the output format and the input pattern. Both
 * paths share the current base, so text has to be read before the base is switched.
 */
#include "hx6500fp_digitCtrl.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QRegExpValidator>
#include <QResizeEvent>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "hx6500fp_newDoubleValidator.h"
#include "hx6500fp_newPushButton.h"
#include "hx6500fp_newlineEdit.h"
#include "hx6500fp_pointNumbers.h"

namespace {

// One way of showing the value. The mask bits are 1 for signed, 2 for unsigned and 4 for floating,
// so 3 suits both kinds of integer. A radix of 0 marks the floating rows. Row indices are what
// base and menuToBase hold.
struct BaseRow {
    const char *menuText;
    int radix;
    char conversion; // 0: none
    const char *letter;
    int mask;
};

const BaseRow baseTable[10] = {
    {"decimal", 10, 'd', "d", 1},
    {"unsigned decimal", 10, 'u', "d", 2},
    {"hexadecimal", 16, 'x', "h", 3},
    {"hexadecimal upper", 16, 'X', "H", 3},
    {"octal", 8, 'o', "o", 3},
    {"binary", 2, 0, "b", 3},
    {"float", 0, 'f', "f", 4},
    {"general", 0, 'g', "g", 4},
    {"exponent", 0, 'e', "e", 4},
    {"Exponent", 0, 'E', "E", 4},
};

const int floatMode = 0;
const int intMode = 1;

// Reads a decimal integer the way a "%d%n" scan does (leading blanks, optional sign, digits).
// Leaves p unchanged and returns false when there is none. Large magnitudes saturate well
// above anything a format may use, so no overflow can happen.
bool readInt(const char *&p, long long &out)
{
    const char *q = p;
    while (*q && std::isspace(static_cast<unsigned char>(*q)))
        ++q;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*q)))
        return false;
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
        // Once v has reached 1000000000 further digits are read but no longer added, so v ends at
        // 9999999999 at most while p still moves past the whole number.
        if (v < 1000000000LL)
            v = v * 10 + (*q - '0');
        ++q;
    }
    out = negative ? -v : v;
    p = q;
    return true;
}

// Hands over four 16-bit pieces, highest first, below a zero top piece. That keeps a number with
// bit 63 set positive, where a conversion to qint64 would make it negative.
intXXL fromUInt64(quint64 u)
{
    return intXXL(0, quint16(u >> 48), quint16(u >> 32), quint16(u >> 16), quint16(u));
}

void info(const QString &text)
{
    QMessageBox::information(QApplication::activeWindow(), QString(), text);
}

} // namespace

hx6500fp_digitCtrl::hx6500fp_digitCtrl(double minimum, double maximum, double step,
                                       const char *format, QWidget *parent)
    : QAbstractSpinBox(parent), fm(font())
{
    integerMode = floatMode;
    dValue = 0;
    isSigned = true;
    widthInBits = 32;
    // Must be set before commonSetup(), which builds the menu from the table rows that fit this
    // flag.
    menuFlag = 4;
    dMinimum = minimum;
    dMaximum = maximum;
    dUpStep = dDownStep = step;
    const double inf = std::numeric_limits<double>::infinity();
    validator = new hx6500fp_newDoubleValidator(-inf, inf, 3, this);
    // Typed as shown: with the point, whatever the locale.
    validator->setLocale(hx6500fp_pointLocale());
    commonSetup();
    // A refused format falls back to none at all, which cannot be refused: it has no width or
    // precision and selects the general form.
    if (!setFormat(format))
        setFormat(nullptr);
    // Also brings the starting value 0 into the range, so limits of 5 and 10 start the control at
    // 5.
    setRange(minimum, maximum, step);
    setButtonSymbols(UpDownArrows);
    setReadOnly(false);
}

hx6500fp_digitCtrl::hx6500fp_digitCtrl(QWidget *parent)
    : hx6500fp_digitCtrl(-std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity(), 1.0, "%3.3f", parent)
{
}

hx6500fp_digitCtrl::hx6500fp_digitCtrl(qint64 minimum, qint64 maximum, qint64 step, bool isSigned_,
                                       int widthInBits_, const char *format, QWidget *parent)
    : QAbstractSpinBox(parent), fm(font())
{
    // The mode, width, signedness, menu flag and validator all have to be in place before
    // commonSetup() and setFormat() use them.
    integerMode = intMode;
    widthInBits = qBound(1, widthInBits_, 64);
    isSigned = isSigned_;
    menuFlag = isSigned ? 1 : 2;
    xValue = intXXL(0);
    xMinimum = intXXL(minimum);
    xMaximum = intXXL(maximum);
    xUpStep = xDownStep = intXXL(step);
    validator = new QRegExpValidator(this);
    commonSetup();
    if (!setFormat(format))
        setFormat(nullptr);
    // The width 0 keeps widthInBits. Limits are fitted to the variable, so a maximum of -1 for an
    // unsigned 8-bit one becomes 255.
    setRange(intXXL(minimum), intXXL(maximum), intXXL(step), 0);
    setButtonSymbols(UpDownArrows);
    setReadOnly(false);
}

hx6500fp_digitCtrl::~hx6500fp_digitCtrl() = default;

void hx6500fp_digitCtrl::commonSetup()
{
    setLocale(hx6500fp_pointLocale());
    setWrapping(false);
    tableSize = 10;
    clearedLowBits = 0;
    minimumStep = intXXL(1);
    stepFlags = StepUpEnabled | StepDownEnabled;
    fm = QFontMetrics(font());
    // actions and menuToBase are indexed by menu position, baseToMenu by table row; null and -1
    // mark unused entries. For a signed variable the unsigned row is left out, so table row 2,
    // hexadecimal, sits at menu position 1.
    actions.assign(size_t(tableSize), nullptr);
    menuToBase.assign(size_t(tableSize), -1);
    baseToMenu.assign(size_t(tableSize), -1);

    editor = new hx6500fp_newlineEdit;
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->setValidator(validator);
    editor->setCursorPosition(3);
    // From here on the spin box owns the editor.
    setLineEdit(editor);

    menu = new QMenu(this);
    actionGroup = new QActionGroup(menu);
    actionGroup->setExclusive(true);
    int p = 0;
    for (int i = 0; i < tableSize; ++i) {
        if (!offered(i)) {
            baseToMenu[size_t(i)] = -1;
            continue;
        }
        auto *action = new QAction(baseTable[i].menuText, this);
        action->setCheckable(true);
        actionGroup->addAction(action);
        menu->addAction(action);
        actions[size_t(p)] = action;
        menuToBase[size_t(p)] = i;
        baseToMenu[size_t(i)] = p;
        ++p;
    }

    auto *button = new hx6500fp_newPushButton(editor);
    editor->button = button;
    button->raise();
    button->menu = menu;
    // Only integers have a choice of base to click through. In floating mode the button is hidden
    // but still exists, because selectBase() writes its letter in both modes.
    if (integerMode) {
        QMargins m = editor->textMargins();
        m.setLeft(m.left() + button->width());
        editor->setTextMargins(m);
    } else {
        button->hide();
    }

    // Slots run in the order they were connected, so the typed text has become the value before
    // returnPressed is passed on.
    connect(editor, &QLineEdit::returnPressed, this, &hx6500fp_digitCtrl::newText);
    connect(editor, &QLineEdit::returnPressed, this, &hx6500fp_digitCtrl::retPressed_slot);
    connect(button, &QPushButton::clicked, this, &hx6500fp_digitCtrl::setBase_slot);
    connect(menu, &QMenu::triggered, this, &hx6500fp_digitCtrl::menuClicked_slot);
}

// Guards the functions that belong to one mode. A call for the other mode goes ahead only if the
// user answers Yes; No is the default and leaves everything as it was.
bool hx6500fp_digitCtrl::modeCheck(int wantedMode)
{
    if (integerMode == wantedMode)
        return true;
    return QMessageBox::information(QApplication::activeWindow(), QString(),
                                    "Data type is wrong! Do you really want to continue?",
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

// A row fits when it has every bit of menuFlag. The range test comes first so that selectBase()
// can be given any index, -1 included.
bool hx6500fp_digitCtrl::offered(int baseIndex) const
{
    return baseIndex >= 0 && baseIndex < 10
        && (baseTable[baseIndex].mask & menuFlag) == menuFlag;
}

int hx6500fp_digitCtrl::radix() const
{
    return baseTable[base].radix;
}

QString hx6500fp_digitCtrl::baseLetter() const
{
    return editor->button->text();
}

// Ones in the low widthInBits places: for 8 bits, 256 - 1 = 255. At 64 bits the shift passes the
// top of a 64-bit type, so this has to be done in intXXL.
intXXL hx6500fp_digitCtrl::widthMask() const
{
    return (intXXL(1) << widthInBits) - intXXL(1);
}

// For 8 bits this is 127 when signed, one bit being kept for the sign, and 255 when unsigned.
intXXL hx6500fp_digitCtrl::largestValue() const
{
    return (intXXL(1) << (widthInBits - (isSigned ? 1 : 0))) - intXXL(1);
}

intXXL hx6500fp_digitCtrl::smallestValue() const
{
    if (!isSigned)
        return intXXL(0);
    // The complement of the largest value: for 8 bits ~127, which is -128.
    return ~((intXXL(1) << (widthInBits - 1)) - intXXL(1));
}

// Reads v as the bit pattern of the variable. With 8 bits, 255 has the sign bit 128 set and
// becomes 255 | ~127 = -1 when signed; an unsigned -1 becomes 255.
intXXL hx6500fp_digitCtrl::normalised(const intXXL &v) const
{
    if (!isSigned)
        return v & widthMask();
    const intXXL signBit = intXXL(1) << (widthInBits - 1);
    if ((v & signBit) != intXXL(0))
        return v | ~largestValue();
    return v;
}

double hx6500fp_digitCtrl::value() const
{
    return dValue;
}

// ---------------------------------------------------------------------------------------------
// Format and base

bool hx6500fp_digitCtrl::setFormat(const char *fmt)
{
    // -1 stands for a part the format does not give. Results are gathered in locals and stored
    // only after the size check, so a refused format changes nothing.
    long long newWidth = -1;
    long long newPrecision = -1;
    char newFlag = 0;
    char conversion = integerMode ? 'd' : 'g';
    if (fmt && fmt[0] == '%') {
        char parts[textSize + 1];
        std::snprintf(parts, sizeof parts, "%s", fmt + 1);
        const char *p = parts;
        if (*p == '+' || *p == ' ')
            newFlag = *p++;
        // A failed read leaves p where it was, so "%.3f" goes straight on to its point.
        if (!readInt(p, newWidth))
            newWidth = -1;
        if (*p == '.') {
            ++p;
            if (!readInt(p, newPrecision))
                newPrecision = -1;
        }
        conversion = *p;
    }
    // The text of any value must fit the text buffer: room for the field width, and for the
    // precision plus sign, point and exponent.
    if (newWidth < -(textSize - 1) || newWidth > textSize - 1 || newPrecision < -1
        || newPrecision > textSize - 9)
        return false;
    fieldWidth = int(newWidth);
    precision = int(newPrecision);
    flagChar = newFlag;

    int position = 0;
    // Only conversions in this control's menu can match; anything else ends at position 0, which
    // is why the search stops at 1. The default 'd' of an unsigned control thus gives unsigned
    // decimal. Testing for a nonzero conversion keeps a format that ends early from matching the
    // binary row.
    for (int p = tableSize - 1; p >= 1; --p) {
        const int b = menuToBase[size_t(p)];
        if (b >= 0 && baseTable[b].conversion && baseTable[b].conversion == conversion) {
            position = p;
            break;
        }
    }
    base = menuToBase[size_t(position)];
    selectBase(base);
    return true;
}

// An index that is not offered is reported and the current base stays; the format and text are
// rebuilt either way.
void hx6500fp_digitCtrl::selectBase(int baseIndex)
{
    if (offered(baseIndex)) {
        base = baseIndex;
        editor->button->setText(baseTable[baseIndex].letter);
    } else {
        const int mask = baseIndex >= 0 && baseIndex < 10 ? baseTable[baseIndex].mask : 0;
        std::printf("base:%d, flag:0x%x, MenuFlag:0x%x\n", baseIndex, mask, menuFlag);
        std::fflush(stdout);
        info("try missconfigure: non supported new base");
    }
    rebuildFormat();
    updateText();
}

// Puts together formatBuf from the stored flag, width and precision and the row's conversion, such
// as "%+8.3f". Depends on base, widthInBits and isSigned, so it has to run again after any of them
// changes.
void hx6500fp_digitCtrl::rebuildFormat()
{
    if (!offered(base)) {
        info("missconfiguration! signed variable and conversion flag for only unsigned variable "
             "(or swapd)");
        return;
    }
    const BaseRow &row = baseTable[base];
    if (row.conversion) {
        char buf[textSize];
        int n = std::snprintf(buf, sizeof buf, "%%");
        if (flagChar)
            n += std::snprintf(buf + n, sizeof buf - size_t(n), "%c", flagChar);
        if (fieldWidth != -1)
            n += std::snprintf(buf + n, sizeof buf - size_t(n), "%d", fieldWidth);
        if (precision != -1)
            n += std::snprintf(buf + n, sizeof buf - size_t(n), ".%d", precision);
        // The "ll" matches the long long arguments that valueText() passes in integer mode.
        std::snprintf(buf + n, sizeof buf - size_t(n), "%s%c", integerMode ? "ll" : "",
                      row.conversion);
        std::snprintf(formatBuf, sizeof formatBuf, "%s", buf);
    } else {
        formatBuf[0] = '\0';
    }

    if (integerMode) {
        const qint16 r = qint16(row.radix);
        // Counts the digits of the value with the largest magnitude by repeated division: 255 in
        // base 10 gives 25, 2, 0 and so three digits. A signed variable starts from its smallest
        // value because -128 needs eight binary digits where 127 needs seven.
        int digits = 1;
        for (intXXL q = (isSigned ? smallestValue() : largestValue()) / r; q != intXXL(0); q = q / r)
            ++digits;
        // A given precision replaces the count: ".4" lets one to four digits be typed.
        if (precision != -1)
            digits = precision;
        QString text;
        // Only decimal takes a sign, since the other bases show and read the bit pattern.
        if (row.radix == 10)
            text = "[+-]?[0-9";
        else if (row.radix == 16)
            text = "[0-9a-fA-F";
        else
            text = QString("[0-%1").arg(row.radix - 1);
        // An unsigned 8-bit variable in octal gets "[0-7]{1,3}". The pattern limits digits and
        // length but not the value: 999 passes in decimal and is limited later by setValue().
        text += QString("]{1,%1}").arg(digits);
        pattern.setPattern(text);
        // The cast holds because the constructor for integer mode creates this kind of validator.
        static_cast<QRegExpValidator *>(validator)->setRegExp(pattern);
    }
}

QString hx6500fp_digitCtrl::valueText() const
{
    char buf[textSize];
    buf[0] = '\0';
    if (!integerMode) {
        // The point whatever the C locale: the text is read back with QString::toDouble.
        const int n = hx6500fp_snprintf(buf, sizeof buf, formatBuf, dValue);
        // The return value is the full length needed, even when the text was cut. With "%.3f",
        // 1e300 takes 305 characters, more than buf holds.
        if (n >= textSize) {
            // A cut text would be taken back as a different value: write it whole.
            std::vector<char> whole(size_t(n) + 1);
            hx6500fp_snprintf(whole.data(), whole.size(), formatBuf, dValue);
            return QString::fromLatin1(whole.data());
        }
    } else if (isSigned && radix() == 10) {
        std::snprintf(buf, sizeof buf, formatBuf, static_cast<long long>(xValue.toInt64()));
    } else {
        // Apart from signed decimal, the value is shown as its bits cut to the width, so -1 in 8
        // bits reads "ff" in hexadecimal. Binary has no conversion here and goes through
        // QString::number.
        const auto bits = static_cast<unsigned long long>((xValue & widthMask()).toInt64());
        if (!baseTable[base].conversion)
            return QString::number(qulonglong(bits), 2);
        std::snprintf(buf, sizeof buf, formatBuf, bits);
    }
    return QString::fromLatin1(buf);
}

// Painting is held back while the text changes and then done at once. Setting the text does not
// raise returnPressed, so newText() is not started again from here.
void hx6500fp_digitCtrl::updateText()
{
    editor->setUpdatesEnabled(false);
    editor->setText(valueText());
    editor->setUpdatesEnabled(true);
    editor->repaint();
    repaint();
}

void hx6500fp_digitCtrl::newText()
{
    // Text that does not convert is dropped and the current value shown again.
    bool ok = false;
    const QString text = editor->text();
    if (!integerMode) {
        const double v = text.toDouble(&ok);
        if (ok)
            setValue(v);
        else
            updateText();
        return;
    }
    intXXL v;
    // In other bases the text is a bit pattern: "ff" is read as 255, and setValue() turns it into
    // -1 for a signed 8-bit variable.
    if (isSigned && radix() == 10)
        v = intXXL(qint64(text.toLongLong(&ok, 10)));
    else
        v = fromUInt64(text.toULongLong(&ok, radix()));
    if (ok)
        setValue(v);
    else
        updateText();
}

// ---------------------------------------------------------------------------------------------
// Values and ranges

void hx6500fp_digitCtrl::setValue(double v)
{
    if (!modeCheck(floatMode))
        return;
    const double old = dValue;
    const bool readOnly = editor->isReadOnly();
    dValue = v;
    if (dValue > dMaximum)
        dValue = dMaximum;
    else if (dValue < dMinimum)
        dValue = dMinimum;
    // With no flags set, neither arrow is active, as for a read-only field. Otherwise a direction
    // is open while its limit is not reached, or in both directions when wrapping.
    stepFlags = 0;
    if (!readOnly) {
        if (dMaximum > dValue || wrapping())
            stepFlags |= StepUpEnabled;
        if (dValue > dMinimum || wrapping())
            stepFlags |= StepDownEnabled;
    }
    // Runs even when the value is unchanged, so typed text is replaced by its formatted form, and
    // comes before the signal so that receivers find the new text in place.
    updateText();
    if (!(dValue == old))
        emit valueChanged(dValue);
}

void hx6500fp_digitCtrl::setValue(intXXL v)
{
    if (!modeCheck(intMode))
        return;
    const intXXL old = xValue;
    const bool readOnly = editor->isReadOnly();
    // The base shown decides how an oversized value is taken, also one passed in by a caller. For
    // a signed 8-bit variable over its full range, 200 becomes the limit 127 in decimal, but -56
    // in hexadecimal, where it is read as a bit pattern.
    xValue = radix() == 10 ? v : normalised(v);
    if (xValue > xMaximum)
        xValue = xMaximum;
    else if (xValue < xMinimum)
        xValue = xMinimum;
    // Clearing rounds down, possibly below the minimum: then take the next multiple up, and
    // where no multiple lies within the range keep the range.
    const intXXL unit = intXXL(1) << clearedLowBits;
    // With two cleared bits, unit is 4: under a minimum of 5 the value 6 goes down to 4 and then
    // up to 8. If the maximum is 7, no multiple fits and 6 stays.
    intXXL cleared = xValue & ~(unit - intXXL(1));
    if (cleared < xMinimum)
        cleared = cleared + unit;
    if (cleared >= xMinimum && cleared <= xMaximum)
        xValue = cleared;
    stepFlags = 0;
    if (!readOnly) {
        if (xValue < xMaximum || wrapping())
            stepFlags |= StepUpEnabled;
        if (xValue > xMinimum || wrapping())
            stepFlags |= StepDownEnabled;
    }
    updateText();
    if (xValue != old)
        emit valueChanged(xValue.toInt64());
}

void hx6500fp_digitCtrl::setValue(qint64 v)
{
    setValue(intXXL(v));
}

void hx6500fp_digitCtrl::slotClear(int)
{
    // Only the text goes; the value is kept. Empty text does not convert, so the next newText()
    // shows the value again.
    editor->clear();
}

void hx6500fp_digitCtrl::setRange(double a, double b, double step)
{
    if (!modeCheck(floatMode))
        return;
    dMinimum = qMin(a, b);
    dMaximum = qMax(a, b);
    // A step of 0 keeps the present steps, and a negative one loses its sign.
    if (step != 0)
        dUpStep = dDownStep = std::fabs(step);
    // Brings the current value into the new limits, which may emit valueChanged.
    setValue(dValue);
}

void hx6500fp_digitCtrl::setRange(intXXL a, intXXL b, intXXL step, int newWidth)
{
    if (!modeCheck(intMode))
        return;
    // The width has to change first, since the limits below are worked out from it. The permitted
    // digits and the minimum size depend on it as well.
    if (newWidth != 0) {
        widthInBits = qBound(1, newWidth, 64);
        boundClearedLowBits();
        rebuildFormat();
        updateGeometry();
    }
    if (step != intXXL(0))
        xUpStep = xDownStep = step < intXXL(0) ? intXXL(0) - step : step;

    // A negative limit of an unsigned variable is its bit pattern (so -1 is the 64-bit
    // maximum); any limit beyond what the width holds is brought to the nearest one it does.
    const intXXL smallest = smallestValue();
    const intXXL largest = largestValue();
    auto limit = [&](intXXL v) {
        if (!isSigned && v < intXXL(0))
            v = v & widthMask();
        if (v > largest)
            v = largest;
        if (v < smallest)
            v = smallest;
        return v;
    };
    a = limit(a);
    b = limit(b);
    xMaximum = b > a ? b : a;
    xMinimum = b > a ? a : b;
    setValue(xValue);
}

void hx6500fp_digitCtrl::setBitWidth(int newWidth)
{
    // The limits of the new width; setRange runs the mode check.
    const int saved = widthInBits;
    // Set for a moment so that the two functions give the limits of the new width, for example
    // -32768 and 32767 for signed 16 bits. It is put back so that a No to the mode question leaves
    // the control unchanged.
    widthInBits = qBound(1, newWidth, 64);
    const intXXL smallest = smallestValue();
    const intXXL largest = largestValue();
    widthInBits = saved;
    // The clamped width: 0 would mean "keep the width" to setRange.
    setRange(smallest, largest, intXXL(0), qBound(1, newWidth, 64));
}

void hx6500fp_digitCtrl::setSingleStep(double step)
{
    if (modeCheck(floatMode))
        dUpStep = dDownStep = step;
}

void hx6500fp_digitCtrl::setSingleStep(qint64 step)
{
    // Stored as given; stepBy() raises a step that is too small, zero or negative when it is used.
    if (modeCheck(intMode))
        xUpStep = xDownStep = intXXL(step);
}

void hx6500fp_digitCtrl::setUpStep(double step)
{
    if (modeCheck(floatMode))
        dUpStep = step;
}

void hx6500fp_digitCtrl::setUpStep(qint64 step)
{
    if (modeCheck(intMode))
        xUpStep = intXXL(step);
}

void hx6500fp_digitCtrl::setDownStep(double step)
{
    if (modeCheck(floatMode))
        dDownStep = step;
}

void hx6500fp_digitCtrl::setDownStep(qint64 step)
{
    if (modeCheck(intMode))
        xDownStep = intXXL(step);
}

void hx6500fp_digitCtrl::setClearedLowBits(int n)
{
    clearedLowBits = n;
    boundClearedLowBits();
    // Applies the new clearing to the current value, which may emit valueChanged.
    setValue(xValue);
}

void hx6500fp_digitCtrl::boundClearedLowBits()
{
    // At least the top bit of the width stays: clearing every bit would drive a signed value
    // below the smallest the width holds.
    clearedLowBits = qBound(0, clearedLowBits, qMin(62, widthInBits - 1));
    minimumStep = intXXL(1) << clearedLowBits;
}

void hx6500fp_digitCtrl::setButtonsVisible(bool visible)
{
    setButtonSymbols(visible ? UpDownArrows : NoButtons);
}

void hx6500fp_digitCtrl::setBaseButtonVisible(bool visible)
{
    editor->button->setVisible(visible);
    // Showing or hiding the button does not resize the control, so the event is sent by hand to
    // have the text margin worked out again.
    QResizeEvent e(size(), size());
    resizeEvent(&e);
    updateGeometry();
}

// ---------------------------------------------------------------------------------------------
// Stepping

QAbstractSpinBox::StepEnabled hx6500fp_digitCtrl::stepEnabled() const
{
    // These are the flags left by the last setValue().
    return StepEnabled(stepFlags);
}

void hx6500fp_digitCtrl::stepBy(int steps)
{
    if (editor->isReadOnly())
        return;
    // Takes in text still being typed, so the step starts from what the user sees. This may emit a
    // valueChanged of its own before the step does.
    newText();
    if (!integerMode) {
        // Wrapping goes to the opposite limit and drops the excess: from 9 in a range of 0 to 10,
        // a step of 2 gives 0, not 1.
        const double x = steps * (steps > 0 ? dUpStep : dDownStep) + dValue;
        if (wrapping() && x > dMaximum)
            setValue(dMinimum);
        else if (wrapping() && x < dMinimum)
            setValue(dMaximum);
        else
            setValue(x);
        return;
    }
    if (steps == 0)
        return;
    intXXL s = steps > 0 ? xUpStep : xDownStep;
    // A smaller step would be lost when the low bits are cleared: with three cleared bits, 8 + 1 =
    // 9 goes back to 8.
    if (s < minimumStep)
        s = minimumStep;
    // intXXL has room beyond 64 bits, so a sum past the largest 64-bit value still compares
    // correctly with the limit.
    intXXL x = steps > 0 ? xValue + s : xValue - s;
    // Beyond a limit: wrap round, or stop at the limit. A step must never be cut to the
    // width as a typed bit pattern would be (that would turn a step up into a jump down).
    if (x > xMaximum)
        x = wrapping() ? xMinimum : xMaximum;
    else if (x < xMinimum)
        x = wrapping() ? xMaximum : xMinimum;
    // setValue() still clears the low bits, so wrapping to a maximum of 255 with two cleared bits
    // ends at 252.
    setValue(x);
}

// ---------------------------------------------------------------------------------------------
// Base button

void hx6500fp_digitCtrl::setBase_slot()
{
    // Moves to the next menu position and from the last back to the first. Triggering the action
    // makes the menu report it, so a click takes the same path through menuClicked_slot() as a
    // choice from the menu.
    const int p = baseToMenu[size_t(base)];
    const int n = actionGroup->actions().size();
    const int nextPosition = p + 1 < n ? p + 1 : 0;
    if (QAction *action = actions[size_t(nextPosition)])
        action->activate(QAction::Trigger);
}

void hx6500fp_digitCtrl::menuClicked_slot(QAction *action)
{
    int position = tableSize;
    for (int p = 0; p < tableSize; ++p)
        if (actions[size_t(p)] && actions[size_t(p)] == action) {
            position = p;
            break;
        }
    // Has to come before selectBase(), while the old base still applies: "10" typed in hexadecimal
    // means 16, but would be read as 10 after a switch to decimal.
    newText();
    if (position < tableSize)
        selectBase(menuToBase[size_t(position)]);
}

void hx6500fp_digitCtrl::retPressed_slot()
{
    emit returnPressed();
}

// ---------------------------------------------------------------------------------------------
// Geometry

QSize hx6500fp_digitCtrl::minimumSizeHint() const
{
    // Room for extra characters: two in floating mode, or one for each hexadecimal digit of an
    // integer, so 8 for 32 bits.
    int n = 2;
    if (integerMode)
        n = widthInBits > 80 ? 20 : widthInBits / 4;
    QSize hint = QAbstractSpinBox::minimumSizeHint();
    hint.rwidth() += fm.horizontalAdvance(QString(n, 'F'));
    // isHidden() tells whether the button was hidden on purpose. isVisible() would also be false
    // before the window is shown, when the layout already asks for this size.
    if (!editor->button->isHidden())
        hint.rwidth() += fm.horizontalAdvance("H");
    return hint;
}

void hx6500fp_digitCtrl::resizeEvent(QResizeEvent *event)
{
    // The base class places the editor first; its new height is used for the button below.
    QAbstractSpinBox::resizeEvent(event);
    QMargins margins = editor->textMargins();
    if (!editor->button->isHidden()) {
        const int h = fm.horizontalAdvance("H");
        // Overhangs the editor above and below so that only the face with the letter shows.
        editor->button->setGeometry(-(h / 2), -10, 2 * h, editor->height() + 20);
        // The button starts at -(h / 2) and is 2 * h wide, so the text begins at its right edge:
        // for h = 8 it runs from -4 to 12, and the margin is 8 + 4 = 12.
        margins.setLeft(h + h / 2);
    } else {
        margins.setLeft(0);
    }
    editor->setTextMargins(margins);
}
