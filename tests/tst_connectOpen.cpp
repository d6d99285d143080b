/*
 * Runs the connection flow of hx6500fp_fcSelect against simulated instruments described in JSON,
 * from the search or the typed address to an open session or an error box. A test loads a system
 * into SimSystem, queues the answers, calls selectAndOpen() and then compares the selection object
 * and the calls and sessions that the simulator has counted. A session handed out on success
 * belongs to the caller, so the tests close it themselves. The simulated system is state of the
 * whole process: it has to be loaded before the flow starts, and the default one is put back at
 * the end.
 */
#include <QtTest>

#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "FlowScript.h"
#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "hx6500fp_fcEnterAddress.h"
#include "hx6500fp_fcEnterAddressFc.h"
#include "hx6500fp_fcSelect.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"

namespace {

const char *const question = "How to connect to 6620 Function Card?";

// Positions count from 1, so the 6620 cards are numbers 1 and 3, and number 2 is another model.
// The driver's message for 0xBFFC0903 is null while commonMessages has one, which makes the
// fall-back to the common library's text visible.
const QByteArray twoCards = R"({
  "carriers": [{"id": "a", "model": 6500, "positions": [{"code": "0x6620"}, {"code": "0x6606"}, {"code": "0x6620"}]}],
  "resources": [{"name": "VXI0::3::INSTR", "kind": "vxi", "carrier": "a", "slot": 3}],
  "messages": {"0xBFFF0015": "Timeout expired.", "0x3FFF0077": "Opened with a warning.", "0xBFFC0903": null},
  "commonMessages": {"0xBFFC0903": "Common: not a 6620."}
})";

// Builds a one-card system whose resource reports the given status on opening. The first raw
// string ends just after an opening quote and the second begins with the closing one, so the
// status is inserted as a JSON string. It starts as a QByteArray because two plain string literals
// cannot be joined with a plus.
QByteArray withResourceStatus(const char *status)
{
    return QByteArray(R"({
  "carriers": [{"id": "a", "model": 6500, "positions": [{"code": "0x6620"}]}],
  "resources": [{"name": "VXI0::3::INSTR", "kind": "vxi", "carrier": "a", "slot": 3, "openStatus": ")") +
           status + R"("}],
  "messages": {"0xBFFF0015": "Timeout expired.", "0x3FFF0077": "Opened with a warning."}
})";
}

} // namespace

// The connection flow against simulated instruments: the search's outcomes and opening.
class tst_connectOpen : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    hx6620_fc fc;

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid());
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText("6620");
    }
    void cleanupTestCase() { SimSystem::loadDefault(); }

    void flow_data()
    {
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<int>("multiSelect");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("descriptor");
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QStringList>("texts");
        const QString q = question;
        const QString unavailable = "Selected 6620 Function Card is unavailable.\nError: ";

        // The single 6620 sits at position 2 behind another model. The expected number is
        // therefore 2, its position, and not 1, its place among the hits; with one hit no list
        // appears, so "Auto Find" is the whole script.
        const QByteArray oneCard = R"({
          "carriers": [{"id": "a", "model": 6500, "positions": [{"code": "0x6606"}, {"code": "0x6620"}]}],
          "resources": [{"name": "VXI0::3::INSTR", "kind": "vxi", "carrier": "a", "slot": 3}]})";
        QTest::newRow("one card opened at once")
            << oneCard << 0 << QStringList{"Auto Find"} << true << "VXI0::3::INSTR" << QList<int>{2} << QStringList{q};
        // The number behind "pick:" counts list entries, not cards: entry 2 of the hits 1 and 3 is
        // card number 3.
        QTest::newRow("several, chosen") << twoCards << 0 << QStringList{"Auto Find", "pick:2"} << true
                                         << "VXI0::3::INSTR" << QList<int>{3} << QStringList{q};
        // Cancelling the list ends the flow without going back to the question, so no further step
        // is queued. The members are still expected to hold a descriptor and number 3, so a caller
        // must go by the result and not by them.
        QTest::newRow("several, list cancelled")
            << twoCards << 0 << QStringList{"Auto Find", "pick-cancel"} << false << "VXI0::3::INSTR" << QList<int>{3}
            << QStringList{q};
        QTest::newRow("address opened") << twoCards << 0 << QStringList{"Enter Address", "addr:VXI0::3::INSTR|3"}
                                        << true << "VXI0::3::INSTR" << QList<int>{3} << QStringList{q};
        QTest::newRow("negative status, driver text")
            << withResourceStatus("0xBFFF0015") << 0 << QStringList{"Enter Address", "addr:VXI0::3::INSTR|1", "Cancel"} << false << "VXI0::3::INSTR"
            << QList<int>{1} << QStringList{q, unavailable + "Timeout expired."};
        // A positive VISA status is a warning, yet the flow treats it as a failed open and shows
        // its text. A session may exist by then, which is why flow() counts the open sessions also
        // after a false result.
        QTest::newRow("positive status counts as failure")
            << withResourceStatus("0x3FFF0077") << 0 << QStringList{"Enter Address", "addr:VXI0::3::INSTR|1", "Cancel"} << false << "VXI0::3::INSTR"
            << QList<int>{1} << QStringList{q, unavailable + "Opened with a warning."};
        // Card number 2 is the 0x6606, so opening it as a 6620 fails; the driver has no text for
        // that status and the common library's text is shown.
        QTest::newRow("common library text as fall-back")
            << twoCards << 0 << QStringList{"Enter Address", "addr:VXI0::3::INSTR|2", "Cancel"} << false
            << "VXI0::3::INSTR" << QList<int>{2} << QStringList{q, unavailable + "Common: not a 6620."};
        QTest::newRow("try again after failure")
            << twoCards << 0
            << QStringList{"Enter Address", "addr:VXI0::3::INSTR|2", "Try Again", "Enter Address",
                           "addr:VXI0::3::INSTR|1"}
            << true << "VXI0::3::INSTR" << QList<int>{1}
            << QStringList{q, unavailable + "Common: not a 6620.", q};
        // With multiple selection the descriptor names the resource once for each card, joined by
        // a comma, even when both cards share it. The box then uses the "At least one" wording.
        QTest::newRow("several chosen, one unavailable")
            << twoCards << 1 << QStringList{"Auto Find", "pick:1,2", "Cancel"} << false
            << "VXI0::3::INSTR,VXI0::3::INSTR" << QList<int>{1, 3}
            << QStringList{q, "At least one selected 6620 Function Card is unavailable.\nError: Timeout expired."};
    }
    void flow()
    {
        QFETCH(QByteArray, system);
        QFETCH(int, multiSelect);
        QFETCH(QStringList, steps);
        QFETCH(bool, result);
        QFETCH(QString, descriptor);
        QFETCH(QList<int>, numbers);
        QFETCH(QStringList, texts);
        QVERIFY(SimSystem::load(system));
        // The fault is tied to the row by its name, so both must be changed together. Both picked
        // cards are real 6620s; it is the fault that makes an hx6620_init call fail with the
        // status whose text is "Timeout expired.".
        if (QByteArray(QTest::currentDataTag()) == "several chosen, one unavailable")
            QVERIFY(SimSystem::addFault("hx6620_init", SimSystem::status("0xBFFF0015")));

        hx6500fp_fcSelect select(&fc, multiSelect);
        ModalAnswerer answerer;
        FlowScript::queue(answerer, steps);
        QCOMPARE(select.selectAndOpen(), result);
        QVERIFY(answerer.done());
        QCOMPARE(answerer.texts, texts);
        QCOMPARE(select.demo, 0);
        QCOMPARE(select.descriptor, descriptor);
        // Only as many entries as the row lists are read, since fcNumbers is a plain indexed
        // member whose length says nothing about how many cards were chosen.
        QList<int> chosen;
        for (int i = 0; i < numbers.size(); ++i)
            chosen << select.fcNumbers[i];
        QCOMPARE(chosen, numbers);
        if (result) {
            QCOMPARE(select.count, numbers.size());
            QVERIFY(select.session != 0);
            // Closed before the counts below, which expect zero; the session of a successful flow
            // is the caller's to close.
            QCOMPARE(fc.closeSession(select.session), ViStatus(0));
        } else {
            QCOMPARE(select.session, ViSession(0));
        }
        // A session opened with a warning is not left open; nothing else stays open either.
        QCOMPARE(SimSystem::openSessions(), 0);
        QCOMPARE(SimSystem::openEnvs(), 0);
    }

    void unavailableEscapeIsCancel_data()
    {
        QTest::addColumn<bool>("closeControl");
        QTest::newRow("Escape") << false;
        QTest::newRow("close control") << true;
    }
    void unavailableEscapeIsCancel()
    {
        // The box after a failed open: Escape and the window's close control give up as Cancel does.
        QFETCH(bool, closeControl);
        QVERIFY(SimSystem::load(withResourceStatus("0xBFFF0015")));
        hx6500fp_fcSelect select(&fc, 0);
        ModalAnswerer answerer;
        FlowScript::queue(answerer, {"Enter Address", "addr:VXI0::3::INSTR|1"});
        // Records that the box stayed open after Escape or the close control. The test can then
        // fail at a check after the flow instead of waiting for a dialog that nobody answers.
        bool ignored = false;
        answerer.answerWith([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            // QMessageBox reacts to its close control and to Escape only if it has an escape
            // button, so both ways depend on how the box was set up.
            if (closeControl)
                box->close();
            else
                QTest::keyClick(box, Qt::Key_Escape);
            if (box->isVisible()) {
                // Not answered: leave by Cancel so that the flow ends.
                ignored = true;
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == "Cancel")
                        b->click();
            }
        });
        QCOMPARE(select.selectAndOpen(), false);
        QVERIFY(answerer.done());
        QCOMPARE(answerer.texts.value(1), QString("Selected 6620 Function Card is unavailable.\nError: Timeout expired."));
        QVERIFY(!ignored);
        QCOMPARE(SimSystem::openSessions(), 0);
    }

    void openArguments()
    {
        QVERIFY(SimSystem::load(twoCards));
        hx6500fp_fcSelect select(&fc, 0);
        ModalAnswerer answerer;
        FlowScript::queue(answerer, {"Enter Address", "addr:VXI0::3::INSTR|3"});
        QVERIFY(select.selectAndOpen());
        // One call shows that the flow does not open the card a first time just to probe it. The
        // arguments are the resource, the card number and the two flags, both 1.
        QCOMPARE(SimSystem::callCount("hx6620_init"), 1);
        QCOMPARE(SimSystem::lastArgs("hx6620_init"), QString("VXI0::3::INSTR, 3, 1, 1"));
        fc.closeSession(select.session);
    }

    void slowOpenFeedback_data()
    {
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<bool>("boxShown");
        QTest::newRow("quick open: cursor only") << 0 << false;
        QTest::newRow("slow open: box after half a second") << 1500 << true;
    }
    void slowOpenFeedback()
    {
        // The open waits its latency on a worker; meanwhile the event loop keeps running (this
        // timer fires), the cursor says the program is busy and a box names the resource.
        QFETCH(int, latencyMs);
        QFETCH(bool, boxShown);
        // The latency is joined in as a bare JSON number, so the text after it closes the resource
        // object, the array and the whole system.
        QVERIFY(SimSystem::load(QByteArray(R"({
          "carriers": [{"id": "a", "model": 6500, "positions": [{"code": "0x6620"}]}],
          "resources": [{"name": "VXI0::3::INSTR", "kind": "vxi", "carrier": "a", "slot": 3, "latencyMs": )") +
                                QByteArray::number(latencyMs) + "}]}"));
        hx6500fp_fcSelect select(&fc, 0);
        ModalAnswerer answerer;
        FlowScript::queue(answerer, {"Enter Address", "addr:VXI0::3::INSTR|1"});

        QElapsedTimer clock;
        qint64 busySince = -1, boxSince = -1;
        QString boxText;
        bool addressDialogHidden = true;
        // The flow blocks this function until it ends, so what happens meanwhile can be seen only
        // from a timer that is served by the event loops running inside it.
        QTimer probe;
        probe.setInterval(10);
        // Samples count only while the wait cursor is set. The address dialog is visible while its
        // answer is being given, and without this filter that time would wrongly clear
        // addressDialogHidden.
        connect(&probe, &QTimer::timeout, [&] {
            const QCursor *c = QApplication::overrideCursor();
            if (!c || c->shape() != Qt::WaitCursor)
                return;
            // The value -1 stands for "not seen yet", so just the first sighting is kept. With a
            // 10 ms interval the times are that coarse at best.
            if (busySince < 0)
                busySince = clock.elapsed();
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (qobject_cast<hx6500fp_fcEnterAddress *>(w) && w->isVisible())
                    addressDialogHidden = false;
                auto *box = qobject_cast<QProgressDialog *>(w);
                if (box && box->isVisible() && boxSince < 0) {
                    boxSince = clock.elapsed();
                    boxText = box->labelText();
                }
            }
        });
        clock.start();
        probe.start();
        QVERIFY(select.selectAndOpen());
        probe.stop();

        QVERIFY(select.session != 0);
        fc.closeSession(select.session);
        // Override cursors form a stack, and a null pointer means that it is empty: each cursor
        // set during the open has been taken back.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(addressDialogHidden);
        // The quick row does not ask for busySince, because an open without latency can be over
        // between two samples.
        if (!boxShown) {
            QCOMPARE(boxSince, qint64(-1));
            return;
        }
        QVERIFY(busySince >= 0);
        // The limit lies 100 ms below the half second named in the row, since both times are
        // samples. A cursor first seen at 30 ms and a box seen at 510 ms give 480, which passes.
        QVERIFY2(boxSince - busySince >= 400, qPrintable(QString::number(boxSince - busySince)));
        QVERIFY(boxText.contains("VXI0::3::INSTR"));
        // topLevelWidgets() also lists hidden windows, so the progress box must have been
        // destroyed by now and not merely hidden.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QProgressDialog *>(w));
    }
};

QTEST_MAIN(tst_connectOpen)
#include "tst_connectOpen.moc"
