/*
 * Loads small instrument systems into the simulator and checks what hx6500fp_fcSelect::autoFind()
 * makes of them: the returned number of selectable cards, the tree of interfaces, carriers and
 * cards, and the descriptor and card number left in the dialog. A test loads its system first,
 * then builds a dialog and searches. dump() turns the tree into text lines so that whole trees
 * compare in one step, while other tests look at single items. Further tests check that sessions
 * and environments are closed again, that LXI devices are opened in parallel, and that the list
 * stops at 256 cards.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QProgressDialog>
#include <QTreeWidget>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "hx6500fp_fcSelect.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx_binding.h"

namespace {

// The tree as lines: "G text" for an interface, "C text open|closed" for a carrier,
// "F fc|model|number|sel|grey|descriptor" for a card.
QStringList dump(QTreeWidget *tree)
{
    QStringList lines;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = tree->topLevelItem(g);
        lines << "G " + group->text(0);
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem *carrier = group->child(c);
            lines << "C " + carrier->text(0) + (carrier->isExpanded() ? " open" : " closed");
            for (int f = 0; f < carrier->childCount(); ++f) {
                QTreeWidgetItem *card = carrier->child(f);
                // The flags are compared as a whole, not bit by bit: a card with some other
                // combination prints as "?" and fails against the expected lines.
                const bool sel = card->flags() == (Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                const bool grey = card->flags() == Qt::NoItemFlags;
                // The descriptor goes in last, so a '%' with a digit in it cannot be taken for a
                // place marker by a later arg().
                lines << QString("F %1|%2|%3|%4|%5")
                             .arg(card->text(0), card->text(1))
                             .arg(card->data(0, Qt::StatusTipRole).toInt())
                             .arg(sel ? "sel" : grey ? "grey" : "?")
                             .arg(card->data(1, Qt::StatusTipRole).toString());
            }
        }
    }
    return lines;
}

int selectable(QTreeWidget *tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::Selectable); *it; ++it)
        ++n;
    return n;
}

QByteArray manyCards(int carriers, int extraOnVxi1)
{
    // Builds the given number of carriers with eight cards each, on VXI0::1 upwards, and one more
    // carrier on VXI1 with the extra cards. With 32 and 1 that makes 32 * 8 + 1 = 257 cards.
    QByteArray json = R"({"carriers": [)";
    for (int c = 0; c < carriers; ++c)
        json += QByteArray(c ? "," : "") + R"({"id": "c)" + QByteArray::number(c) +
                R"(", "model": 6500, "positions": [)" + QByteArray(R"({"code": "0x6620"},)").repeated(7) + R"({"code": "0x6620"}]})";
    json += R"(, {"id": "extra", "model": 6500, "positions": [)";
    for (int i = 0; i < extraOnVxi1; ++i)
        json += QByteArray(i ? "," : "") + R"({"code": "0x6620"})";
    json += R"(]}], "resources": [)";
    for (int c = 0; c < carriers; ++c)
        json += QByteArray(c ? "," : "") + R"({"name": "VXI0::)" + QByteArray::number(c + 1) +
                R"(::INSTR", "kind": "vxi", "carrier": "c)" + QByteArray::number(c) + R"(", "slot": 1})";
    json += R"(, {"name": "VXI1::1::INSTR", "kind": "vxi", "carrier": "extra", "slot": 2}]})";
    return json;
}

} // namespace

class tst_autoFind : public QObject
{
    Q_OBJECT

    hx6620_fc fc;

private slots:
    void initTestCase() { hx6500fp_setModelText("6620"); }
    void cleanupTestCase() { SimSystem::loadDefault(); }

    void treeLevels()
    {
        // The resources arrive unsorted, and carrier "l" arrives twice, under lab7 and under its
        // address. Positions given as null or 0 are empty but still take up a number, so carrier
        // "a" shows FC 1, FC 3 and FC 4.
        QVERIFY(SimSystem::load(R"({
          "carriers": [
            {"id": "a", "model": 6500, "positions": [{"code": "0x6620"}, null, {"code": "0x6606", "variant": "BC"},
                                                     {"code": "0x6620"}]},
            {"id": "b", "model": 6500, "positions": [{"code": "0x6540"}, 0, {"code": "0x6502"}]},
            {"id": "l", "model": 6510, "positions": [null, {"code": "0x6620"}]},
            {"id": "m", "model": 6510, "positions": [{"code": "0x6614", "variant": "AA"}]}
          ],
          "resources": [
            {"name": "VXI0::5::INSTR", "kind": "vxi", "carrier": "b", "slot": 5},
            {"name": "TCPIP0::lab7::INSTR", "kind": "lxi", "carrier": "l", "address": "10.0.0.7"},
            {"name": "ASRL1::INSTR", "kind": "plain"},
            {"name": "VXI0::3::INSTR", "kind": "vxi", "carrier": "a", "slot": 3},
            {"name": "TCPIP0::10.0.0.7::INSTR", "kind": "lxi", "carrier": "l", "address": "10.0.0.7"},
            {"name": "TCPIP0::10.0.0.10::INSTR", "kind": "lxi", "carrier": "m", "address": "10.0.0.10"},
            {"name": "TCPIP1::10.0.0.2::INSTR", "kind": "plain"}
          ]})"));
        hx6500fp_fcSelect d(&fc, 0);
        // Only 0x6620 cards count: one at FC 2 of carrier "l", counted once despite its two names,
        // and two at FC 1 and FC 4 of carrier "a".
        QCOMPARE(d.autoFind(), 3);
        const QStringList expected{
            "G ASRL1",
            // The duplicate LXI carrier stays once, under the name reported first.
            "G TCPIP0",
            "C 10.0.0.7 - 6510 LXI open",
            "F FC 2|6620|2|sel|TCPIP0::lab7::INSTR",
            "C 10.0.0.10 - 6510 LXI closed",
            "F FC 1|6614-AA|0|grey|TCPIP0::10.0.0.10::INSTR",
            "G TCPIP1",
            // Both VXI carriers share the group; their order among equals is free, so only
            // their lines are compared below.
        };
        const QStringList lines = dump(d.tree);
        QCOMPARE(lines.mid(0, expected.size()), expected);
        const QStringList vxi = lines.mid(expected.size());
        QCOMPARE(vxi.value(0), QString("G VXI0"));
        const QStringList carrierA{"C Slot 3 - 6500 MB open", "F FC 1|6620|1|sel|VXI0::3::INSTR",
                                   "F FC 3|6606-BC|0|grey|VXI0::3::INSTR", "F FC 4|6620|4|sel|VXI0::3::INSTR"};
        const QStringList carrierB{"C Slot 5 - 6500 MB closed", "F FC 1|6540|0|grey|VXI0::5::INSTR",
                                   "F FC 3|6502|0|grey|VXI0::5::INSTR"};
        QVERIFY2(vxi.mid(1) == carrierA + carrierB || vxi.mid(1) == carrierB + carrierA, qPrintable(vxi.join('\n')));
        // Interfaces and carriers are enabled but not selectable, so they cannot be picked in
        // place of a card.
        QCOMPARE(d.tree->topLevelItem(0)->flags(), Qt::ItemIsEnabled);
        QCOMPARE(d.tree->topLevelItem(1)->child(0)->flags(), Qt::ItemIsEnabled);
        QVERIFY(d.tree->topLevelItem(0)->isExpanded());

        // The last listed selectable card is left in the dialog.
        QTreeWidgetItem *last = nullptr;
        // The iterator follows display order, so the last hit is the lowest selectable card.
        // Carrier "b" has none, so whichever VXI carrier comes last, this is FC 4 of
        // VXI0::3::INSTR.
        for (QTreeWidgetItemIterator it(d.tree, QTreeWidgetItemIterator::Selectable); *it; ++it)
            last = *it;
        QCOMPARE(d.descriptor, last->data(1, Qt::StatusTipRole).toString());
        QCOMPARE(int(d.fcNumbers[0]), last->data(0, Qt::StatusTipRole).toInt());

        // Every session, find list and environment of the search is closed again.
        QCOMPARE(SimSystem::openSessions(), 0);
        QCOMPARE(SimSystem::openEnvs(), 0);

        // A second search rebuilds the tree instead of adding to it.
        QCOMPARE(d.autoFind(), 3);
        // Only the number of lines is compared, since the two VXI carriers may swap places between
        // searches.
        QCOMPARE(dump(d.tree).size(), lines.size());
    }

    void vxiNeverMerged()
    {
        // Two descriptors with the same carrier and slot: unlike the LXI duplicate in
        // treeLevels(), both stay, with equal texts, and the one card counts twice.
        QVERIFY(SimSystem::load(R"({
          "carriers": [{"id": "a", "model": 6500, "positions": [{"code": "0x6620"}]}],
          "resources": [
            {"name": "VXI0::3::INSTR", "kind": "vxi", "carrier": "a", "slot": 3},
            {"name": "VXI0::33::INSTR", "kind": "vxi", "carrier": "a", "slot": 3}
          ]})"));
        hx6500fp_fcSelect d(&fc, 0);
        QCOMPARE(d.autoFind(), 2);
        QCOMPARE(d.tree->topLevelItemCount(), 1);
        QCOMPARE(d.tree->topLevelItem(0)->childCount(), 2);
        QCOMPARE(d.tree->topLevelItem(0)->child(0)->text(0), QString("Slot 3 - 6500 MB"));
        QCOMPARE(d.tree->topLevelItem(0)->child(1)->text(0), QString("Slot 3 - 6500 MB"));
    }

    void singleSelectableCard()
    {
        QVERIFY(SimSystem::load(R"({
          "carriers": [{"id": "a", "model": 6500, "positions": [{"code": "0x6606"}, null, {"code": "0x6620"},
                                                                 {"code": "0x6614"}]}],
          "resources": [{"name": "VXI0::9::INSTR", "kind": "vxi", "carrier": "a", "slot": 9}]})"));
        hx6500fp_fcSelect d(&fc, 0);
        QCOMPARE(d.autoFind(), 1);
        QCOMPARE(d.descriptor, QString("VXI0::9::INSTR"));
        // The number is the position on the carrier, not the rank among the occupied ones: the
        // card is the second one present but sits at position 3.
        QCOMPARE(d.fcNumbers[0], uint16_t(3));
    }

    void substitutionsAndVariants_data()
    {
        QTest::addColumn<QByteArray>("carrier");
        QTest::addColumn<QString>("carrierLine");
        QTest::addColumn<QStringList>("models");
        // Carriers and cards are both renamed: 6400 shows as 6500, 0x6607 as 6606, and 0x6530 and
        // 0x6730 both as 6630, while 0x6831 stays. A renamed card keeps its own variant, so 0x6607
        // with CD reads 6606-CD.
        QTest::newRow("substituted codes")
            << QByteArray(R"({"id": "a", "model": 6400, "positions": [{"code": "0x0606", "variant": "XY"},
                 {"code": "0x0614", "variant": "AB"}, {"code": "0x6607", "variant": "CD"}, {"code": "0x6621"},
                 {"code": "0x6530"}, {"code": "0x6730"}, {"code": "0x6630"}, {"code": "0x6831"}]})")
            << "Slot 4 - 6500 MB"
            << QStringList{"6606-XY", "6614-AB", "6606-CD", "6620", "6630", "6630", "6630", "6831"};
        // The code is printed in hexadecimal, padded with a blank to four places: 0x0abc gives "
        // abc". The carrier number is shown as a signed 16-bit value: 65000 - 65536 = -536.
        QTest::newRow("small codes blank-padded, negative carrier")
            << QByteArray(R"({"id": "a", "model": 65000, "positions": [{"code": "0x0abc"}, {"code": "0x6614",
                 "variant": "A"}]})")
            << "Slot 4 - -536 MB" << QStringList{" abc", "6614-A"};
        // The variant BC is present in the system, but without interface 1 it does not reach the
        // text.
        QTest::newRow("no interface 1: no suffix")
            << QByteArray(R"({"id": "a", "model": 6500, "interface1": false, "positions": [{"code": "0x6606",
                 "variant": "BC"}]})")
            << "Slot 4 - 6500 MB" << QStringList{"6606"};
    }
    void substitutionsAndVariants()
    {
        QFETCH(QByteArray, carrier);
        QFETCH(QString, carrierLine);
        QFETCH(QStringList, models);
        QVERIFY(SimSystem::load(R"({"carriers": [)" + carrier + R"(], "resources": [
            {"name": "VXI0::4::INSTR", "kind": "vxi", "carrier": "a", "slot": 4}]})"));
        hx6500fp_fcSelect d(&fc, 0);
        // None of the rows reports 0x6620 itself, so nothing is selectable, even where the tree
        // shows 6620.
        QCOMPARE(d.autoFind(), 0);
        QTreeWidgetItem *c = d.tree->topLevelItem(0)->child(0);
        QCOMPARE(c->text(0), carrierLine);
        QStringList shown;
        for (int i = 0; i < c->childCount(); ++i)
            shown << c->child(i)->text(1);
        QCOMPARE(shown, models);
        // Selectability follows the reported code: a pre-series board listed as 6620 is greyed.
        for (int i = 0; i < c->childCount(); ++i)
            QCOMPARE(c->child(i)->flags(), Qt::NoItemFlags);
    }

    void builtInSystemUsesTheTables()
    {
        // The simulator's own system carries cards that the substitution tables rename.
        QVERIFY(SimSystem::loadDefault());
        hx6500fp_fcSelect d(&fc, 0);
        // A lower bound here and lookups by content below keep the test independent of the rest of
        // the built-in system and of the order of its lines.
        QVERIFY(d.autoFind() >= 2);
        const QStringList lines = dump(d.tree);
        QVERIFY2(lines.contains("C Slot 5 - 6500 MB closed"), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains("F FC 1|6630|0|grey|VXI0::5::INSTR"));
        QVERIFY(lines.contains("F FC 3|6614-BA|0|grey|VXI0::5::INSTR"));
        QVERIFY(lines.contains("F FC 4|6606-AD|0|grey|VXI0::5::INSTR"));
        QVERIFY(lines.contains("F FC 5|6606-AC|0|grey|VXI0::3::INSTR"));
        QVERIFY(lines.contains("F FC 4|6620|0|grey|TCPIP0::192.168.2.100::INSTR"));
    }

    // The description holds eight positions whatever count the carrier claims: a count outside
    // 0..8 lists no position beyond them and none before the first.
    void positionCountClamped_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("listed");
        // Written as a subtraction because 2147483648 does not fit an int, and the minus sign
        // would then apply to a wider type.
        QTest::newRow("-2^31") << int(-2147483647 - 1) << 0;
        QTest::newRow("-1") << -1 << 0;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("8") << 8 << 8;
        QTest::newRow("9") << 9 << 8;
        QTest::newRow("32767") << 32767 << 8;
    }
    void positionCountClamped()
    {
        QFETCH(int, count);
        QFETCH(int, listed);
        // Eight cards are present in each row; only the claimed count changes. A claim of 9 must
        // therefore stop at FC 8, and a claim of 3 must leave out FC 4 to FC 8.
        QVERIFY(SimSystem::load(R"({"carriers": [{"id": "a", "model": 6500, "misbehave": {"positionCount": )" +
                                QByteArray::number(count) + R"(}, "positions": [)" +
                                QByteArray(R"({"code": "0x6620"},)").repeated(7) + R"({"code": "0x6620"}]}],
            "resources": [{"name": "VXI0::4::INSTR", "kind": "vxi", "carrier": "a", "slot": 4}]})"));
        hx6500fp_fcSelect d(&fc, 0);
        QCOMPARE(d.autoFind(), listed);
        QStringList expected, cards;
        // The marker %1 appears twice and one arg() fills both: p = 3 gives "F FC
        // 3|6620|3|sel|VXI0::4::INSTR". With listed at 0 the loop adds nothing, so no card line
        // may appear.
        for (int p = 1; p <= listed; ++p)
            expected << QString("F FC %1|6620|%1|sel|VXI0::4::INSTR").arg(p);
        for (const QString &line : dump(d.tree))
            if (line.startsWith("F "))
                cards << line;
        QCOMPARE(cards, expected);
    }

    void failedRegisterReadGivesNoSuffix()
    {
        // The fault hits only the first register read. The first card loses its suffix while the
        // second still shows -DE, so one failure does not spread to the next card.
        QVERIFY(SimSystem::load(R"({
          "carriers": [{"id": "a", "model": 6500, "positions": [{"code": "0x6606", "variant": "BC"},
                                                                 {"code": "0x6614", "variant": "DE"}]}],
          "resources": [{"name": "VXI0::4::INSTR", "kind": "vxi", "carrier": "a", "slot": 4}],
          "faults": [{"function": "hx6500_readReg", "status": "0xBFFF0015", "call": 1}]})"));
        hx6500fp_fcSelect d(&fc, 0);
        d.autoFind();
        QTreeWidgetItem *c = d.tree->topLevelItem(0)->child(0);
        QCOMPARE(c->child(0)->text(1), QString("6606"));
        QCOMPARE(c->child(1)->text(1), QString("6614-DE"));
    }

    void unreadableSlotReadsZero()
    {
        // The system puts the carrier in slot 4, but the attribute cannot be read. The carrier
        // still appears, labelled slot 0, and its card stays selectable.
        QVERIFY(SimSystem::load(R"({
          "carriers": [{"id": "a", "model": 6500, "positions": [{"code": "0x6620"}]}],
          "resources": [{"name": "VXI0::4::INSTR", "kind": "vxi", "carrier": "a", "slot": 4}],
          "faults": [{"function": "viGetAttribute", "status": "0xBFFF001D", "attribute": "0x3FFF00E8"}]})"));
        hx6500fp_fcSelect d(&fc, 0);
        QCOMPARE(d.autoFind(), 1);
        QCOMPARE(d.tree->topLevelItem(0)->child(0)->text(0), QString("Slot 0 - 6500 MB"));
    }

    void unqueryableResources()
    {
        // Open failures and environments that cannot be set up leave the group line only.
        QVERIFY(SimSystem::load(R"({
          "carriers": [{"id": "a", "model": 6500, "positions": [{"code": "0x6620"}]}],
          "resources": [
            {"name": "VXI0::4::INSTR", "kind": "vxi", "carrier": "a", "slot": 4, "openStatus": "0xBFFF0015"},
            {"name": "GPIB0::4::INSTR", "kind": "vxi", "carrier": "a", "slot": 4},
            {"name": "USB0::1::INSTR", "kind": "plain"}
          ],
          "faults": [{"function": "hx6500_openEnv", "status": "0xBFFF0011", "resource": "GPIB0::4::INSTR"}]})"));
        // The three resources drop out at different points: VXI0 at the open, GPIB0 at the
        // environment, and USB0 has no carrier behind it.
        hx6500fp_fcSelect d(&fc, 0);
        QCOMPARE(d.autoFind(), 0);
        QCOMPARE(dump(d.tree), (QStringList{"G GPIB0", "G USB0", "G VXI0"}));
        QCOMPARE(SimSystem::openSessions(), 0);
        QCOMPARE(SimSystem::openEnvs(), 0);
    }

    void lxiQueriedInParallel()
    {
        // Lower-case names go to the pool too: both opens wait at the same time.
        QVERIFY(SimSystem::load(R"({
          "carriers": [{"id": "a", "model": 6510, "positions": [{"code": "0x6620"}]},
                       {"id": "b", "model": 6510, "positions": [{"code": "0x6620"}]}],
          "resources": [
            {"name": "tcpip0::10.0.0.2::INSTR", "kind": "lxi", "carrier": "a", "address": "10.0.0.2",
             "latencyMs": 300},
            {"name": "TCPIP0::10.0.0.1::INSTR", "kind": "lxi", "carrier": "b", "address": "10.0.0.1",
             "latencyMs": 300}
          ]})"));
        hx6500fp_fcSelect d(&fc, 0);
        // The search runs on a pool of its own: a global pool of one thread neither slows it
        // nor is resized by it.
        QThreadPool *global = QThreadPool::globalInstance();
        const int globalSize = global->maxThreadCount();
        global->setMaxThreadCount(1);
        const int found = d.autoFind();
        const int globalAfter = global->maxThreadCount();
        // Restored before the first comparison, because a failing QCOMPARE returns at once and
        // would leave the global pool at one thread for the tests that follow.
        global->setMaxThreadCount(globalSize);
        QCOMPARE(found, 2);
        // Both opens wait 300 ms, so a peak of 2 shows that they overlapped; one after the other,
        // the peak would be 1.
        QCOMPARE(SimSystem::maxConcurrentOpens(), 2);
        QCOMPARE(globalAfter, 1);
        // Same type and number, ordered by address; the group text is taken as written.
        QCOMPARE(dump(d.tree), (QStringList{"G TCPIP0", "C 10.0.0.1 - 6510 LXI open",
                                            "F FC 1|6620|1|sel|TCPIP0::10.0.0.1::INSTR", "G tcpip0",
                                            "C 10.0.0.2 - 6510 LXI open",
                                            "F FC 1|6620|1|sel|tcpip0::10.0.0.2::INSTR"}));
    }

    void searchBoxHasNoButton()
    {
        // The search cannot be cancelled: its box holds the label and the bar, each whole, and
        // no button.
        QVERIFY(SimSystem::load(R"({
          "carriers": [{"id": "a", "model": 6510, "positions": [{"code": "0x6620"}]}],
          "resources": [{"name": "TCPIP0::10.0.0.1::INSTR", "kind": "lxi", "carrier": "a", "address": "10.0.0.1",
                         "latencyMs": 400}]})"));
        hx6500fp_fcSelect d(&fc, 0);
        bool seen = false;
        QStringList buttons, clipped;
        QTimer probe;
        probe.setInterval(5);
        // autoFind() does not return until the search is over, so the box is inspected from a
        // timer that fires while events are still processed. Ticks of 5 ms against an open of 400
        // ms leave ample time for a hit.
        connect(&probe, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            // Skips the ticks before the box is on screen and those after the first look, so the
            // lists are filled once.
            if (!box || !box->isVisible() || seen)
                return;
            seen = true;
            QCOMPARE(box->labelText(), QString("Searching..."));
            for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
                if (b->isVisible())
                    buttons << b->metaObject()->className();
            for (QWidget *w : box->findChildren<QWidget *>())
                if (w->isVisible() && !box->rect().contains(w->geometry()))
                    clipped << w->metaObject()->className();
        });
        probe.start();
        QCOMPARE(d.autoFind(), 1);
        // Needed for the two checks below: had no tick met the box, both lists would be empty and
        // pass.
        QVERIFY(seen);
        QVERIFY2(buttons.isEmpty(), qPrintable(buttons.join(", ")));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(", ")));
    }

    void lxiAddressTakenAsIs()
    {
        // The address is outside text: a '%' in it (an IPv6 zone) stays as VISA reported it.
        QVERIFY(SimSystem::load(R"({
          "carriers": [{"id": "a", "model": 6510, "positions": [{"code": "0x6620"}]}],
          "resources": [{"name": "TCPIP0::fe80::1%2::INSTR", "kind": "lxi", "carrier": "a", "address": "fe80::1%2"}]
        })"));
        hx6500fp_fcSelect d(&fc, 0);
        QCOMPARE(d.autoFind(), 1);
        // If the label were built with chained arg() calls, the "%2" in this address would be
        // taken for the place of the next argument.
        QCOMPARE(d.tree->topLevelItem(0)->child(0)->text(0), QString("fe80::1%2 - 6510 LXI"));
    }

    void nothingToFind()
    {
        // No resource at all.
        SimSystem::load(R"({"resources": []})");
        hx6500fp_fcSelect d(&fc, 0);
        QCOMPARE(d.autoFind(), 0);
        QCOMPARE(d.tree->topLevelItemCount(), 0);

        // No VISA library.
        qputenv("KORVID_VISA_LIBRARY", "/nonexistent/libnovisa.so");
        // The binding is dropped after the variable is changed, so that the next search looks for
        // the library anew instead of using the one already bound.
        hx_binding::reset();
        QCOMPARE(d.autoFind(), 0);
        QCOMPARE(d.tree->topLevelItemCount(), 0);
        // Undone in the same order, variable first and binding second, so that later tests get the
        // simulator's library again.
        qunsetenv("KORVID_VISA_LIBRARY");
        hx_binding::reset();
    }

    void cardLimit_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("notice");
        // 32 carriers with eight cards give exactly 256, which fits without a notice. One card
        // more brings the notice, and the total stays at 256.
        QTest::newRow("256") << 0 << 256 << false;
        QTest::newRow("257") << 1 << 256 << true;
        QTest::newRow("260") << 4 << 256 << true;
    }
    void cardLimit()
    {
        QFETCH(int, extra);
        QFETCH(int, total);
        QFETCH(bool, notice);
        QVERIFY(SimSystem::load(manyCards(32, extra)));
        hx6500fp_fcSelect d(&fc, 0);
        ModalAnswerer answerer;
        // The notice is modal, so its answer is queued before the search that raises it.
        if (notice)
            answerer.answerText("Continue");
        QCOMPARE(d.autoFind(), total);
        QVERIFY(answerer.done());
        QCOMPARE(selectable(d.tree), total);
        if (notice) {
            QCOMPARE(answerer.titles, QStringList{"Korvid 6620 SFP: Select Function Card"});
            QCOMPARE(answerer.texts,
                     QStringList{"Found more Function Cards than supported by this SoftFrontPanel. Only first 256 are "
                                 "available.\nPlease contact Halvex's support if you need support for more cards."});
        } else {
            QVERIFY(answerer.texts.isEmpty());
        }
        // The extra cards sit on VXI1, so a descriptor on VXI0 shows that the limit cut off those
        // and not earlier ones.
        QVERIFY(d.descriptor.startsWith("VXI0::"));
        QCOMPARE(SimSystem::openSessions(), 0);
    }
};

// QTEST_MAIN supplies the QApplication that the dialogs need. The .moc is included below because
// the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(tst_autoFind)
#include "tst_autoFind.moc"
