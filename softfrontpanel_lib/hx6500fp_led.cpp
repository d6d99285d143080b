/*
 * Draws a round lamp with a text to its right and picks the lamp's colour from an integer value.
 * The setters change the stored value, text or colours and then have the widget painted again.
 * paintEvent() takes the colour from fillColor() and the horizontal position from
 * minimumSizeHint(), so the size calculation and the drawing have to be changed together.
 */
#include "hx6500fp_led.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRectF>

#include <algorithm>

namespace {

// floor(d / 2) for any sign of d.
int floorHalf(int d)
{
    // Integer division rounds toward zero, which would give -1 for d = -3; this gives -((1 + 3) /
    // 2) = -2.
    return d >= 0 ? d / 2 : -((1 - d) / 2);
}

} // namespace

hx6500fp_led::hx6500fp_led(const QString &text, const QColor &onColor, const QColor &offColor, QWidget *parent)
    : QWidget(parent), onCol(onColor), label(text)
{
    // The palette is read once, here; the stored colour does not follow a later palette change.
    offCol = offColor == QColor(Qt::magenta) ? palette().color(QPalette::Window) : offColor;
    init();
}

hx6500fp_led::hx6500fp_led(const QString &text, const char *onColorName, QWidget *parent)
    : QWidget(parent), label(text)
{
    onCol = QColor(QLatin1String(onColorName ? onColorName : "#FF0000"));
    offCol = palette().color(QPalette::Window);
    init();
}

void hx6500fp_led::init()
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

void hx6500fp_led::setValue(int v)
{
    if (v == val)
        return;
    val = v;
    repaint();
}

void hx6500fp_led::setText(const QString &text)
{
    if (text == label)
        return;
    label = text;
    // The minimum size follows the text: a longer one must get its room from the layout.
    updateGeometry();
    repaint();
}

void hx6500fp_led::setOnColor(const QColor &c)
{
    onCol = c;
    repaint();
}

void hx6500fp_led::setOffColor(const QColor &c)
{
    offCol = c;
    repaint();
}

void hx6500fp_led::setAltColor(const QColor &c)
{
    altCol = c;
    altEnabled = true;
    repaint();
}

void hx6500fp_led::setReservedTexts(const QStringList &texts)
{
    reserved = texts;
    updateGeometry();
    update();
}

void hx6500fp_led::toggleValue()
{
    // Any non-zero value, 2 included, goes to 0. Unlike setValue(), this slot also emits
    // valueToggled().
    val = val == 0 ? 1 : 0;
    repaint();
    emit valueToggled();
}

QColor hx6500fp_led::fillColor() const
{
    // 0 is off; 2 is the alternative colour once setAltColor() has been called; other values,
    // negative ones too, count as on.
    if (val == 0)
        return offCol;
    if (val == 2 && altEnabled)
        return altCol;
    return onCol;
}

QSize hx6500fp_led::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    const int h = fm.height();
    int tw = fm.horizontalAdvance(label);
    for (const QString &t : reserved)
        tw = std::max(tw, fm.horizontalAdvance(t));
    // Lamp diameter, widest text and about half a text height for the gap: h = 15 and tw = 40 give
    // 15 + 40 + 1 + 8 = 64 by 17.
    return QSize(h + tw + 1 + (h + 1) / 2, h + 2);
}

void hx6500fp_led::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);

    const QColor base = palette().color(QPalette::Window);
    const QColor light = base.lighter(150);
    const QColor dark = base.darker(200);
    const QColor fill = fillColor();

    const int h = QFontMetrics(font()).height();
    // Centres lamp and text as one block; in a widget narrower than the minimum the difference is
    // negative, hence floorHalf().
    const int x0 = floorHalf(width() - minimumSizeHint().width()) + 2;

    p.drawText(QPointF(x0 + h + h / 2, h - 1), label);

    // Qt counts arc angles in sixteenths of a degree.
    const int full = 16 * 360;
    // The face inside the rim is h - 6 wide, 4 pixels at h = 10; a smaller lamp is a plain disc
    // without a rim.
    if (h < 10) {
        p.setBrush(QBrush(fill, Qt::SolidPattern));
        p.drawChord(QRectF(x0, 0, h, h), 0, full);
        return;
    }

    const QRectF outer(x0, 0, h, h);
    const QRectF inner(x0 + 2, 2, h - 4, h - 4);
    // Angles run counter-clockwise from three o'clock, so 45 to 225 degrees is the upper left
    // half; the dark arcs below close the rings at the lower right.
    p.setPen(light);
    p.drawArc(outer, 16 * 45, 16 * 180);
    p.drawArc(inner, 16 * 45, 16 * 180);
    p.setPen(dark);
    p.drawArc(outer, 16 * 225, 16 * 180);
    p.drawArc(inner, 16 * 225, 16 * 180);
    p.setPen(base);
    p.drawArc(QRectF(x0 + 1, 1, h - 2, h - 2), 0, full);
    p.setPen(fill);
    p.setBrush(QBrush(fill, Qt::SolidPattern));
    p.drawChord(QRectF(x0 + 3, 3, h - 6, h - 6), 0, full);
}
