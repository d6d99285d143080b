// Base button of the digit control: never takes the focus; a right click opens its menu.
#pragma once

#include <QPushButton>

class QMenu;

class hx6500fp_newPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit hx6500fp_newPushButton(QWidget *parent);

    // Not owned; null for none.
    QMenu *menu = nullptr;

protected:
    bool event(QEvent *e) override;
};
