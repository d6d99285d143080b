/*
 * Turns short text steps into queued callbacks that operate the connection dialogs. Nothing is
 * clicked here: each step is parsed at once, but its action runs later, when the answerer meets a
 * modal widget. Steps must therefore stand in the order in which the dialogs appear.
 */
#include "FlowScript.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "ModalAnswerer.h"
#include "hx6500fp_fcEnterAddress.h"
#include "hx6500fp_fcEnterAddressFc.h"
#include "hx6500fp_fcSelect.h"

void FlowScript::queue(ModalAnswerer &answerer, const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step.startsWith("addr:")) {
            const QStringList parts = step.mid(5).split('|');
            answerer.answerWith([parts](QWidget *w) {
                auto *d = qobject_cast<hx6500fp_fcEnterAddress *>(w);
                QVERIFY(d);
                d->rows[0]->descriptorBox->setEditText(parts[0]);
                // Without "|N" the missing part converts to 0, which selects the first entry.
                d->rows[0]->fcNumberBox->setCurrentIndex(parts.value(1).toInt());
                d->accept();
            });
        } else if (step == "addr-cancel") {
            answerer.answerWith([](QWidget *w) {
                QVERIFY(qobject_cast<hx6500fp_fcEnterAddress *>(w));
                static_cast<QDialog *>(w)->reject();
            });
        } else if (step.startsWith("pick")) {
            // "pick-cancel" has no colon, so its list stays empty and the callback presses Cancel.
            const QStringList picks = step.startsWith("pick:") ? step.mid(5).split(',') : QStringList();
            answerer.answerWith([picks](QWidget *w) {
                auto *d = qobject_cast<hx6500fp_fcSelect *>(w);
                QVERIFY(d);
                if (picks.isEmpty()) {
                    d->cancelButton->click();
                    return;
                }
                // Cards are numbered in tree order over selectable items alone, so headings that
                // cannot be selected don't count. "pick:2" takes cards[1]; a number out of range
                // yields null and is skipped.
                QList<QTreeWidgetItem *> cards;
                for (QTreeWidgetItemIterator it(d->tree, QTreeWidgetItemIterator::Selectable); *it; ++it)
                    cards << *it;
                for (const QString &p : picks)
                    if (QTreeWidgetItem *item = cards.value(p.toInt() - 1))
                        item->setSelected(true);
                d->okButton->click();
            });
        } else {
            // Any other step is taken as a button text.
            answerer.answerText(step);
        }
    }
}
