/*
 * A push button that stays out of the focus chain and answers a context-menu event with its
 * assigned menu.
 */
#include "hx6500fp_newPushButton.h"

#include <QCursor>
#include <QEvent>
#include <QMenu>

hx6500fp_newPushButton::hx6500fp_newPushButton(QWidget *parent)
    : QPushButton(parent)
{
    setCursor(Qt::ArrowCursor);
    setAutoDefault(false);
    setFocusPolicy(Qt::NoFocus);
}

bool hx6500fp_newPushButton::event(QEvent *e)
{
    if (menu && e->type() == QEvent::ContextMenu) {
        e->accept();
        // Blocks until the menu is closed.
        menu->exec(QCursor::pos());
        return true;
    }
    return QPushButton::event(e);
}
