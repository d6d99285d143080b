/*
 * Works through a queue of prepared answers from a 10 ms timer, which keeps firing inside the
 * event loop of a modal dialog. Each tick spends at most one answer, on the active modal widget,
 * and leaves the queue untouched while no suitable widget is visible. Answers are used strictly in
 * the order queued, so a dialog that was not expected takes the answer meant for the next one.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

ModalAnswerer::ModalAnswerer(QObject *parent) : QObject(parent)
{
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::answer(QMessageBox::StandardButton b)
{
    Answer a;
    a.button = b;
    queue.append(a);
}

void ModalAnswerer::answerText(const QString &text)
{
    Answer a;
    a.buttonText = text;
    queue.append(a);
}

void ModalAnswerer::answerWith(std::function<void(QWidget *)> action)
{
    Answer a;
    a.action = std::move(action);
    queue.append(a);
}

bool ModalAnswerer::waitDone(int timeoutMs)
{
    // qWait() runs the event loop, without which the timer could not fire. The result is read from
    // the queue again, so an answer used just at the deadline still counts.
    QDeadlineTimer deadline(timeoutMs);
    while (!queue.isEmpty() && !deadline.hasExpired())
        QTest::qWait(5);
    return queue.isEmpty();
}

void ModalAnswerer::poll()
{
    if (queue.isEmpty())
        return;
    QWidget *w = QApplication::activeModalWidget();
    if (!w || !w->isVisible())
        return;
    // Progress dialogs close themselves; an answer is meant for what follows them.
    if (qobject_cast<QProgressDialog *>(w))
        return;
    // Nor do wait messages shown with a busy cursor while a long call runs.
    if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::BusyCursor)
        return;
    // Removed before it is carried out, so done() may be true while the last action still runs.
    const Answer a = queue.takeFirst();
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        // Read before the answer acts, since the box may be gone afterwards.
        titles << box->windowTitle();
        texts << box->text();
    }
    // A callback takes precedence over a button or text.
    if (a.action) {
        a.action(w);
        return;
    }
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        QAbstractButton *target = nullptr;
        if (a.button != QMessageBox::NoButton)
            target = box->button(a.button);
        // The comparison is exact, so a mnemonic ampersand in the label must be in the wanted text
        // too.
        if (!target && !a.buttonText.isEmpty())
            for (QAbstractButton *b : box->buttons())
                if (b->text() == a.buttonText)
                    target = b;
        if (target) {
            target->click();
            return;
        }
        // With no matching button the box is closed, so the test goes on and the answer is spent.
        box->close();
        return;
    }
    // A dialog of another kind: press a push button with the wanted text, else reject it.
    if (!a.buttonText.isEmpty()) {
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->text() == a.buttonText && b->isVisible()) {
                b->click();
                return;
            }
    }
    if (auto *d = qobject_cast<QDialog *>(w))
        d->reject();
    else
        w->close();
}
