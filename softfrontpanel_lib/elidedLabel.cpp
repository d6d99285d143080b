/*
 * Keeps the full text apart from the displayed one and shortens it anew whenever the text or the
 * size changes.
 */
#include "elidedLabel.h"

#include <algorithm>

elidedLabel::elidedLabel(QWidget *parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void elidedLabel::setFullText(const QString &text)
{
    full = text;
    elide();
}

QSize elidedLabel::sizeHint() const
{
    // Width 0 keeps the text from asking the layout for room; the height is still QLabel's.
    return QSize(0, QLabel::sizeHint().height());
}

QSize elidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void elidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void elidedLabel::elide()
{
    // Cut from full, not from the displayed text, so that widening the label brings characters
    // back.
    setText(fontMetrics().elidedText(full, Qt::ElideMiddle, std::max(0, contentsRect().width())));
}
