// A label that looks like a hyperlink and reports clicks.
#pragma once

#include <QLabel>

class clickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit clickableLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
