/*
 * Drives the card selection dialog by double click, OK and Cancel, and checks what it leaves in
 * result(), count, fcNumbers and descriptor. fill() puts a small tree straight into the dialog's
 * tree widget; each card item carries its number and resource string as item data, and the
 * dialog's answer is compared with those. Each test builds its own dialog, and all of them share
 * one model descriptor.
 */
#include <QtTest>

#include <QPushButton>
#include <QTreeWidget>

#include "hx6500fp_fcSelect.h"
#include "hx6620_fc.h"

// The selection list's own behaviour, on a tree built by hand the way the search builds it.
class tst_fcSelect : public QObject
{
    Q_OBJECT

    hx6620_fc fc;

    // The tree widget owns these items, so the pointers are valid only as long as the dialog
    // passed to fill().
    struct Tree {
        QTreeWidgetItem *group, *carrier, *greyed, *cardA, *cardB, *cardC;
    };
    // Both values sit under Qt::StatusTipRole: the card number in column 0, the resource string in
    // column 1. A greyed card gets number 0 and no flags, so it can be neither selected nor
    // enabled.
    static QTreeWidgetItem *card(QTreeWidgetItem *parent, int n, const QString &rsrc, bool selectable)
    {
        auto *item = new QTreeWidgetItem(parent, QStringList{QString("FC %1").arg(n), selectable ? "6620" : "6606"});
        item->setData(0, Qt::StatusTipRole, selectable ? n : 0);
        item->setData(1, Qt::StatusTipRole, rsrc);
        item->setFlags(selectable ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags);
        return item;
    }
    static Tree fill(hx6500fp_fcSelect &d)
    {
        Tree t;
        t.group = new QTreeWidgetItem(d.tree, QStringList{"VXI0"});
        // Enabled but not selectable, so the branch can be opened without counting as a choice.
        t.group->setFlags(Qt::ItemIsEnabled);
        t.carrier = new QTreeWidgetItem(t.group, QStringList{"Slot 3 - 6500 MB"});
        t.carrier->setFlags(Qt::ItemIsEnabled);
        t.greyed = card(t.carrier, 1, "VXI0::3::INSTR", false);
        t.cardA = card(t.carrier, 2, "VXI0::3::INSTR", true);
        t.cardB = card(t.carrier, 5, "VXI0::3::INSTR", true);
        auto *lxi = new QTreeWidgetItem(d.tree, QStringList{"TCPIP0"});
        auto *lxiCarrier = new QTreeWidgetItem(lxi, QStringList{"10.0.0.7 - 6500 LXI"});
        t.cardC = card(lxiCarrier, 4, "TCPIP0::10.0.0.7::INSTR", true);
        // Runs after all items exist; an item below a collapsed parent has no visible rectangle to
        // click on.
        d.tree->expandAll();
        return t;
    }

private slots:
    void construction()
    {
        hx6500fp_fcSelect d(&fc, 0);
        QCOMPARE(d.windowTitle(), QString("Korvid 6620 SFP: Select Function Card"));
        QCOMPARE(d.tree->columnCount(), 2);
        QCOMPARE(d.tree->headerItem()->text(0), QString("System"));
        QCOMPARE(d.tree->headerItem()->text(1), QString("FC Model"));
        const int h = QFontMetrics(d.font()).height();
        // The minimum size follows the font height: at 16 pixels it is 384 each way.
        QCOMPARE(d.tree->minimumWidth(), 24 * h);
        QCOMPARE(d.tree->minimumHeight(), 24 * h);
        QCOMPARE(d.tree->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(d.demo, 0);
        QCOMPARE(d.count, 0);
        QCOMPARE(d.session, ViSession(0));
        QVERIFY(d.descriptor.isEmpty());
        for (uint16_t n : d.fcNumbers)
            QCOMPARE(n, uint16_t(0));
        QCOMPARE(d.windowIcon().pixmap(16, 16).size(), QSize(16, 16));

        hx6500fp_fcSelect multi(&fc, 1);
        QCOMPARE(multi.tree->selectionMode(), QAbstractItemView::ExtendedSelection);

        QFont big = d.font();
        big.setPointSize(big.pointSize() * 2);
        // Has to be set before the next dialog is built, as the size is compared right after
        // construction. The default font is put back so that later tests are not affected.
        QApplication::setFont(big);
        hx6500fp_fcSelect larger(&fc, 0);
        QVERIFY(larger.tree->minimumHeight() > d.tree->minimumHeight());
        QApplication::setFont(QFont());
    }

    void doubleClickIgnoresUnselectable()
    {
        hx6500fp_fcSelect d(&fc, 0);
        const Tree t = fill(d);
        // Each item is made current first, so the refusal comes from its flags and not from a
        // missing current item.
        for (QTreeWidgetItem *item : {t.group, t.carrier, t.greyed}) {
            d.tree->setCurrentItem(item);
            d.dblClick(item);
        }
        d.dblClick(nullptr);
        QCOMPARE(d.result(), 0);
        QCOMPARE(d.count, 0);
        QVERIFY(d.descriptor.isEmpty());

        // A selectable item double-clicked while the current item is not: only a debug line.
        d.tree->setCurrentItem(t.carrier);
        // Must be registered before the call that prints it; the test also fails if the message
        // never appears.
        QTest::ignoreMessage(QtDebugMsg, "Select one available function card and then click \"OK\" \nor click "
                                         "\"Cancel\" to quit");
        d.dblClick(t.cardA);
        QCOMPARE(d.result(), 0);
    }

    void doubleClickAccepts()
    {
        hx6500fp_fcSelect d(&fc, 0);
        const Tree t = fill(d);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QRect r = d.tree->visualItemRect(t.cardB);
        // The plain click makes cardB current before the double click arrives, since a double
        // click on an item that is not current is not accepted.
        QTest::mouseClick(d.tree->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(d.tree->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.count, 1);
        QCOMPARE(d.fcNumbers[0], uint16_t(5));
        QCOMPARE(d.descriptor, QString("VXI0::3::INSTR"));
    }

    void okPressed()
    {
        hx6500fp_fcSelect d(&fc, 0);
        const Tree t = fill(d);
        // With nothing selected, OK leaves the result and the count untouched.
        d.okButton->click();
        QCOMPARE(d.result(), 0);
        QCOMPARE(d.count, 0);

        t.cardC->setSelected(true);
        d.okButton->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.count, 1);
        QCOMPARE(d.fcNumbers[0], uint16_t(4));
        QCOMPARE(d.descriptor, QString("TCPIP0::10.0.0.7::INSTR"));
    }

    void okPressedSeveral()
    {
        hx6500fp_fcSelect d(&fc, 1);
        const Tree t = fill(d);
        for (QTreeWidgetItem *item : {t.cardC, t.cardA, t.cardB})
            item->setSelected(true);
        // Taken from the widget before okPressed(), because the numbers and names must follow this
        // order, not the order in which the items were selected above.
        const QList<QTreeWidgetItem *> order = d.tree->selectedItems();
        d.okPressed();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.count, 3);
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(int(d.fcNumbers[i]), order[i]->data(0, Qt::StatusTipRole).toInt());
            names << order[i]->data(1, Qt::StatusTipRole).toString();
        }
        // One name per card, repeats included: cardA and cardB share a carrier, so its string
        // appears twice.
        QCOMPARE(d.descriptor, names.join(","));
        QCOMPARE(d.selectedItems, order);
    }

    void cancelRejects()
    {
        hx6500fp_fcSelect d(&fc, 0);
        // Rejected is 0, the same as a fresh dialog's result, so a different starting value is
        // needed to show that Cancel sets it.
        d.setResult(-1);
        d.cancelButton->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(tst_fcSelect)
#include "tst_fcSelect.moc"
