// Closes every modal dialog that opens, so that no fuzz input waits for a user: message
// boxes get "No" (never "Yes", which ends the program), else Cancel, Ok or their escape
// button; other dialogs are rejected.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class ModalCloser : public QObject
{
    Q_OBJECT
public:
    explicit ModalCloser(QObject *parent = nullptr);

    // Tried first on every modal widget; true when it has answered it.
    std::function<bool(QWidget *)> special;
    int closed = 0;

private slots:
    void poll();

private:
    QTimer timer;
};
