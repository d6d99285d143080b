/*
 * Draws its text as an underlined blue link and emits clicked() when a mouse button is released.
 */
#include "clickableLabel.h"

#include <QMouseEvent>

clickableLabel::clickableLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    // The text becomes part of rich text, so markup characters in it take effect.
    setText("<u><font color='#22e'>" + text + "</font></u>");
    setCursor(Qt::PointingHandCursor);
}

void clickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Any button counts, wherever it is released.
    Q_UNUSED(event);
    emit clicked();
}
