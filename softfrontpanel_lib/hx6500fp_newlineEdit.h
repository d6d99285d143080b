// Line editor of the digit control: every loss of focus is announced as returnPressed().
#pragma once

#include <QLineEdit>

class hx6500fp_newPushButton;

class hx6500fp_newlineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit hx6500fp_newlineEdit(QWidget *parent = nullptr);

    // The base button living inside this editor; set by the digit control.
    hx6500fp_newPushButton *button = nullptr;

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
};
