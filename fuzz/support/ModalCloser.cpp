/*
 * Polls for an active modal widget on a timer, which keeps firing inside the dialog's own event
 * loop, and answers what it finds.
 */
#include "ModalCloser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>

ModalCloser::ModalCloser(QObject *parent) : QObject(parent)
{
    connect(&timer, &QTimer::timeout, this, &ModalCloser::poll);
    timer.start(1);
}

void ModalCloser::poll()
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        return;
    // Counts attempts: a widget still open at the next poll is counted again.
    ++closed;
    if (special && special(w))
        return;
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        for (QMessageBox::StandardButton b : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok}) {
            if (QAbstractButton *button = box->button(b)) {
                button->click();
                return;
            }
        }
        if (QAbstractButton *escape = box->escapeButton()) {
            escape->click();
            return;
        }
        // Reached when the box has none of these buttons.
        box->done(QMessageBox::No);
        return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(w)) {
        dialog->reject();
        return;
    }
    w->close();
}
