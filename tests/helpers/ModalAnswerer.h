// Answers modal dialogs from a timer so a test never blocks on a box nobody clicks.
#pragma once

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    // What to do with the next modal widget: a standard button, a button text, or a callback
    // that gets the widget (and must close it).
    struct Answer {
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QString buttonText;
        std::function<void(QWidget *)> action;
    };

    explicit ModalAnswerer(QObject *parent = nullptr);
    ~ModalAnswerer() override;

    void answer(QMessageBox::StandardButton b);
    void answerText(const QString &text);
    void answerWith(std::function<void(QWidget *)> action);

    // Texts and titles of the message boxes answered so far, in order.
    QStringList titles;
    QStringList texts;
    // True when every queued answer was used.
    bool done() const { return queue.isEmpty(); }
    // Spins the event loop until every queued answer was used or timeoutMs passed.
    bool waitDone(int timeoutMs = 10000);

private slots:
    void poll();

private:
    QList<Answer> queue;
    QTimer timer;
};
