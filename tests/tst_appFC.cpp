/*
 * Checks hx6500fp_AppFC against a simulated instrument system: connecting, demo mode, the about
 * dialog, reset and closing. The frame's constructor runs modal dialogs, so a test queues its
 * answers on a ModalAnswerer first, builds the frame, then asks done() whether they were used.
 * SimSystem supplies the devices and counts the driver calls, and init() reloads it before each
 * test row. Giving up in the flow ends the process, so that case starts this same executable again
 * with --give-up and judges the child by its exit code and output.
 */
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "hx6500fp_About.h"
#include "hx6500fp_AppFC.h"
#include "hx6500fp_fcEnterAddress.h"
#include "hx6500fp_fcEnterAddressFc.h"
#include "hx6500fp_led.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx_api.h"

namespace {

// On the VXI carrier the 0x6620 card stands second, behind a 0x6606, so tests that connect there
// pass card 2; on the LXI carrier it stands first, so they pass 1. The entry under commonMessages
// is the text that resetAndClose() expects in the warning box.
const QByteArray simSystem = R"({
  "carriers": [{"id": "vxi", "model": 6500, "positions": [{"code": "0x6606"}, {"code": "0x6620"}]},
               {"id": "lxi", "model": 6510, "positions": [{"code": "0x6620"}]}],
  "resources": [
    {"name": "VXI0::3::INSTR", "kind": "vxi", "carrier": "vxi", "slot": 3},
    {"name": "TCPIP0::10.0.0.7::INSTR", "kind": "lxi", "carrier": "lxi", "address": "10.0.0.7",
     "hostname": "lab7.example", "deviceName": "inst0"}
  ],
  "commonMessages": {"0x3FFF0077": "Reset left a note."}
})";

// Answers the connection flow with "Enter Address" and the given descriptor and card.
void enterAddress(ModalAnswerer &answerer, const QString &descriptor, int card)
{
    answerer.answerText("Enter Address");
    // Runs later, while the frame's constructor shows the dialog and enterAddress() has already
    // returned; hence the captures by value. A failed QVERIFY leaves only this lambda, not the
    // test.
    answerer.answerWith([descriptor, card](QWidget *w) {
        auto *d = qobject_cast<hx6500fp_fcEnterAddress *>(w);
        QVERIFY(d);
        d->rows[0]->descriptorBox->setEditText(descriptor);
        // Index and card number coincide here: index 2 comes back as frame.fcNumbers[0] == 2 in
        // header().
        d->rows[0]->fcNumberBox->setCurrentIndex(card);
        d->accept();
    });
}

bool showsLogo(QLabel *label, const char *resource)
{
    const QImage shown = label->pixmap(Qt::ReturnByValue).toImage();
    const QImage expected = QPixmap(resource).toImage();
    // Two null images compare equal, so without the isNull() test a missing resource could pass as
    // a match.
    return !expected.isNull() && shown == expected;
}

// Child process: the user gives up in the flow; the frame ends the process.
int giveUpChild(const QByteArray &how)
{
    hx6620_fc fc;
    // The child never runs initTestCase(), so it sets the model text itself.
    hx6500fp_setModelText(fc.modelText());
    ModalAnswerer answerer;
    if (how == "list") {
        answerer.answerText("Auto Find");
        answerer.answerText("Cancel");
    } else {
        answerer.answer(QMessageBox::Cancel);
    }
    // The constructor is expected not to return. If it does, the printed word and exit code 3 tell
    // the parent, which wants no such output and code 0.
    hx6500fp_AppFC frame(&fc, 0, false, "6.1.3", false);
    std::printf("constructed\n");
    return 3;
}

} // namespace

class tst_appFC : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    hx6620_fc fc;

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid());
        // Set before any frame exists; the child process inherits it too, as QProcess passes the
        // environment on.
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText("6620");
    }
    void init() { QVERIFY(SimSystem::load(simSystem)); }
    void cleanupTestCase() { SimSystem::loadDefault(); }

    void header_data()
    {
        QTest::addColumn<QString>("descriptor");
        QTest::addColumn<int>("card");
        QTest::addColumn<bool>("attributesFail");
        QTest::addColumn<bool>("lxi");
        QTest::addColumn<QString>("moduleLine");
        QTest::addColumn<QString>("title");
        QTest::newRow("vxi slot 3, fc 2") << "VXI0::3::INSTR" << 2 << false << false << "Slot 3"
                                          << "Korvid 6620 Soft Front Panel";
        QTest::newRow("lxi") << "TCPIP0::10.0.0.7::INSTR" << 1 << false << true << "inst0"
                             << "Korvid 6620 Soft Front Panel: lab7.example";
        // Still an LXI connection, but with both attributes failing the module line is empty, so
        // its label is hidden, and the title goes without the host name.
        QTest::newRow("lxi, attributes unreadable") << "TCPIP0::10.0.0.7::INSTR" << 1 << true << true << ""
                                                    << "Korvid 6620 Soft Front Panel";
    }
    void header()
    {
        QFETCH(QString, descriptor);
        QFETCH(int, card);
        QFETCH(bool, attributesFail);
        QFETCH(bool, lxi);
        QFETCH(QString, moduleLine);
        QFETCH(QString, title);
        if (attributesFail) {
            // Works on a copy, since replace() changes its object in place. The new text ends with
            // the key it replaces, so the faults land in front of commonMessages and the JSON
            // stays valid.
            QVERIFY(SimSystem::load(QByteArray(simSystem).replace(
                R"("commonMessages")",
                R"("faults": [{"function": "viGetAttribute", "status": "0xBFFF001D", "attribute": "0xBFFF0199"},
                              {"function": "viGetAttribute", "status": "0xBFFF001D", "attribute": "0xBFFF0196"}],
                   "commonMessages")")));
        }
        ModalAnswerer answerer;
        enterAddress(answerer, descriptor, card);
        hx6500fp_AppFC frame(&fc, 0, false, "6.1.3", false);
        QVERIFY(answerer.done());
        QCOMPARE(frame.demo, 0);
        QVERIFY(frame.d_vi != 0);
        QCOMPARE(frame.fc, static_cast<hx6500fp_genFC *>(&fc));
        QCOMPARE(frame.fcNumbers[0], card);
        QCOMPARE(frame.fcCount, 1);
        QCOMPARE(frame.lxi, lxi);
        QCOMPARE(frame.windowTitle(), title);
        QCOMPARE(frame.activeLed->value(), 1);
        QCOMPARE(frame.moduleInfo->text(), moduleLine);
        // isHidden() reports a label's own state even while the frame is not on screen, where
        // isVisible() would be false for both labels.
        QCOMPARE(frame.moduleInfo->isHidden(), moduleLine.isEmpty());
        QCOMPARE(frame.cardInfo->text(), QString("FC %1").arg(card));
        QVERIFY(!frame.cardInfo->isHidden());
        QCOMPARE(frame.moduleInfo->whatsThis(),
                 QString("Shows which %1 module is connected to the Soft Front Panel").arg(lxi ? "LXI" : "VXI"));
        QCOMPARE(frame.cardInfo->whatsThis(), QString("Shows which function card is connected to the Soft Front Panel"));
        QCOMPARE(frame.titleLabel->text(),
                 QString("<html>Korvid 6620<br><font size='2'>4-Channel, Sigma-Delta ADC Function Card</font></html>"));
        if (QFile::exists(":/lxi-logo.bmp"))
            QCOMPARE(showsLogo(frame.interfaceLogo, lxi ? ":/lxi-logo.bmp" : ":/vxi-logo.bmp"), true);
    }

    void demoWindows_data()
    {
        QTest::addColumn<bool>("noConnect");
        QTest::newRow("noConnect") << true;
        QTest::newRow("demo chosen") << false;
    }
    void demoWindows()
    {
        QFETCH(bool, noConnect);
        ModalAnswerer answerer;
        answerer.answerText("Run In Demo Mode");
        // Cleared before the frame is built, so the zero counts below cover its constructor.
        SimSystem::resetCounts();
        auto frame = std::make_unique<hx6500fp_AppFC>(&fc, 0, noConnect, "6.1.3", false);
        // With noConnect no dialog appears at all, so the answer stays unused.
        QCOMPARE(answerer.done(), !noConnect);
        QVERIFY(frame->demo != 0);
        QCOMPARE(frame->d_vi, ViSession(0));
        QCOMPARE(frame->lxi, false);
        QCOMPARE(frame->activeLed->value(), 0);
        QVERIFY(frame->moduleInfo->isHidden());
        QVERIFY(frame->cardInfo->isHidden());
        QCOMPARE(frame->windowTitle(), QString("Korvid 6620 Soft Front Panel"));
        if (QFile::exists(":/vxi-logo.bmp"))
            QVERIFY(showsLogo(frame->interfaceLogo, ":/vxi-logo.bmp"));
        QCOMPARE(SimSystem::callCount("hx6620_init"), 0);
        QCOMPARE(SimSystem::callCount("viOpen"), 0);

        // Reset and destruction reach no driver in demo mode.
        SimSystem::resetCounts();
        QSignalSpy resets(frame.get(), &hx6500fp_AppFC::deviceReset);
        frame->resetButton->click();
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(resets.count(), 0);
        // This reset() is the unique_ptr's: it destroys the frame, so the total below includes the
        // destructor's calls.
        frame.reset();
        QCOMPARE(SimSystem::totalDriverCalls(), 0);
    }

    void aboutDialog()
    {
        hx6500fp_AppFC frame(&fc, 0, true, "6.1.3", false);
        auto *about = qobject_cast<hx6500fp_About *>(frame.aboutDialog);
        QVERIFY(about);
        QCOMPARE(about->parentWidget(), static_cast<QWidget *>(&frame));
        QVERIFY(!about->isVisible());
        // The software texts reach the dialog: panel version, driver and common library revisions.
        QStringList texts;
        for (QLabel *l : about->findChildren<QLabel *>())
            texts << l->text();
        QVERIFY(texts.contains(fc.swVersion()));
        QVERIFY(texts.contains(fc.driverRevision()));
        char revision[64] = {0};
        hx6500_getRevision(revision);
        // An empty revision could match a label without text, and the check below would then prove
        // nothing.
        QVERIFY(revision[0]);
        QVERIFY2(texts.contains(QString::fromLatin1(revision)), qPrintable(texts.join(" | ")));
        frame.aboutButton->click();
        // click() has returned with the dialog still open, so the button shows it without waiting
        // for it to close.
        QVERIFY(about->isVisible());
        about->hide();
    }

    void resetAndClose()
    {
        ModalAnswerer answerer;
        enterAddress(answerer, "VXI0::3::INSTR", 2);
        auto frame = std::make_unique<hx6500fp_AppFC>(&fc, 0, false, "6.1.3", false);
        QVERIFY(answerer.done());
        const ViSession vi = frame->d_vi;
        QVERIFY(vi != 0);

        SimSystem::resetCounts();
        QSignalSpy resets(frame.get(), &hx6500fp_AppFC::deviceReset);
        frame->resetButton->click();
        // Status 0 shows nothing: a box would have blocked the click, no answer being queued.
        QCOMPARE(SimSystem::callCount("hx6620_reset"), 1);
        QCOMPARE(resets.count(), 1);
        // Drops what the connection flow recorded, as the lists below must hold the warning box
        // alone.
        answerer.titles.clear();
        answerer.texts.clear();

        // A positive status is a warning without the colon of the driver's variant.
        QVERIFY(SimSystem::addFault("hx6620_reset", SimSystem::status("0x3FFF0077")));
        // Queued before the click, because the click does not return until the box is answered.
        answerer.answer(QMessageBox::Ok);
        frame->resetButton->click();
        QVERIFY(answerer.done());
        QCOMPARE(answerer.titles, QStringList{"Korvid 6620 SFP Warning message"});
        QCOMPARE(answerer.texts, QStringList{"Warning [Reset left a note.]"});
        QVERIFY(!QApplication::overrideCursor());
        // Announced after the box, failed or not, so the panel can show what the card holds.
        QCOMPARE(resets.count(), 2);
        // Read as a signed 32-bit value this status is negative, unlike 0x3FFF0077 above. The box
        // takes No this time, and deviceReset still follows, bringing the count to 3.
        QVERIFY(SimSystem::addFault("hx6620_reset", SimSystem::status("0xBFFF0015")));
        answerer.answer(QMessageBox::No);
        frame->resetButton->click();
        QVERIFY(answerer.done());
        QCOMPARE(resets.count(), 3);

        SimSystem::resetCounts();
        frame.reset();
        QCOMPARE(SimSystem::callCount("hx6620_close"), 1);
        QCOMPARE(SimSystem::openSessions(), 0);
    }

    void givingUpEndsTheProcess_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("selection list cancelled") << "list";
    }
    void givingUpEndsTheProcess()
    {
        QFETCH(QString, how);
        // The child sees the same simulated system: two cards, so the list is shown.
        QVERIFY(SimSystem::load(QByteArray(simSystem).replace(R"([{"code": "0x6620"}])",
                                                           R"([{"code": "0x6620"}, {"code": "0x6620"}])")));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--give-up", how});
        // The limit of 60 seconds turns a child stuck in an unanswered dialog into a failure.
        QVERIFY(child.waitForFinished(60000));
        // The exit code means something only after a normal exit, so that is checked first.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(!child.readAllStandardOutput().contains("constructed"));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Handled ahead of qExec(), which would reject --give-up as an unknown option, but after the
    // QApplication, which the child's widgets need.
    if (argc > 2 && QByteArray(argv[1]) == "--give-up")
        return giveUpChild(argv[2]);
    tst_appFC test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appFC.moc"
