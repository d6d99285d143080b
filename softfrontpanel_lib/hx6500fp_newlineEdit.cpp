/*
 * A frameless line editor that puts the cursor at position 3 on gaining focus and emits
 * returnPressed() on losing it.
 */
#include "hx6500fp_newlineEdit.h"

hx6500fp_newlineEdit::hx6500fp_newlineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
}

void hx6500fp_newlineEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    setCursorPosition(3);
}

void hx6500fp_newlineEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    emit returnPressed();
}
