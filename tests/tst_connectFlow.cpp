/*
 * Drives the connection dialogs of hx6500fp_fcSelect from the first question to success or cancel,
 * with the library paths pointing to places that do not exist. Answers are queued in a
 * ModalAnswerer, mostly through FlowScript, before selectAndOpen() is called, because that call
 * runs the dialogs itself and returns when the flow has ended. The recorded box texts and titles
 * and the public members of the selection object are compared afterwards. The tests share one
 * hx6620_fc and one temporary profile directory, whose settings file is removed before each test
 * and data row.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "FlowScript.h"
#include "ModalAnswerer.h"
#include "hx6500fp_fcEnterAddress.h"
#include "hx6500fp_fcEnterAddressFc.h"
#include "hx6500fp_fcSelect.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx_binding.h"

namespace {

const char *const question = "How to connect to 6620 Function Card?";
const char *const noneFound = "No 6620 Function Card found on your system.";
const char *const warnSingular = "Please enter the resource descriptor and select the Function Card number.";

} // namespace

// The connection flow's transitions that need no instrument: no library can be loaded.
class tst_connectFlow : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    hx6620_fc fc;

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid());
        // The environment is filled before hx_binding::reset(), so that a library lookup after the
        // reset meets these paths. The member fc already exists at this point, since it is built
        // with the test object.
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        qputenv("KORVID_VISA_LIBRARY", "/nonexistent/libnovisa.so");
        qputenv("KORVID_DRIVER_LIBRARY", "/nonexistent/libnodriver.so");
        qputenv("KORVID_COMMON_LIBRARY", "/nonexistent/libnocommon.so");
        hx_binding::reset();
        hx6500fp_setModelText("6620");
    }
    // A descriptor typed in one row is written to this file, so without the removal it could show
    // up in the address dialog of the next row. The result is ignored because the file may not
    // exist yet.
    void init() { QFile::remove(profile.path() + "/Halvex/DefaultInstrDescr.ini"); }

    // A step is either the text of the button to press in a message box or an "addr" entry for the
    // address dialog, with the card number behind the bar. The texts column holds message boxes
    // alone: "address rejected" has three steps but two texts.
    void flow_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("demo");
        QTest::addColumn<QString>("descriptor");
        QTest::addColumn<QStringList>("texts");
        const QString q = question;
        QTest::newRow("cancel") << QStringList{"Cancel"} << false << 0 << "" << QStringList{q};
        QTest::newRow("demo") << QStringList{"Run In Demo Mode"} << true << 1 << "VXI0::1::INSTR" << QStringList{q};
        QTest::newRow("nothing found, cancel")
            << QStringList{"Auto Find", "Cancel"} << false << 0 << "" << QStringList{q, noneFound};
        QTest::newRow("nothing found, demo")
            << QStringList{"Auto Find", "Run In Demo Mode"} << true << 1 << "VXI0::1::INSTR" << QStringList{q, noneFound};
        QTest::newRow("nothing found, try again")
            << QStringList{"Auto Find", "Try Again", "Auto Find", "Try Again", "Cancel"} << false << 0 << ""
            << QStringList{q, noneFound, q, noneFound, q};
        QTest::newRow("address rejected") << QStringList{"Enter Address", "addr-cancel", "Cancel"} << false << 0 << ""
                                          << QStringList{q, q};
        // Card number 0 counts as not given. OK on the warning leads back to the address dialog,
        // and cancelling there leads back to the question, hence the texts q, warning, q.
        QTest::newRow("address without number")
            << QStringList{"Enter Address", "addr:VXI0::4::INSTR|0", "OK", "addr-cancel", "Run In Demo Mode"} << true
            << 1 << "VXI0::1::INSTR" << QStringList{q, warnSingular, q};
        // Nothing follows "Error: " because no library can be loaded to supply a message text. The
        // typed descriptor stays in the object although the flow ends with false.
        QTest::newRow("address without descriptor, then fixed")
            << QStringList{"Enter Address", "addr:|2", "OK", "addr:VXI0::4::INSTR|2", "Cancel"} << false << 0
            << "VXI0::4::INSTR"
            << QStringList{q, warnSingular, "Selected 6620 Function Card is unavailable.\nError: "};
        QTest::newRow("open fails, try again")
            << QStringList{"Enter Address", "addr:VXI0::4::INSTR|1", "Try Again", "Cancel"} << false << 0
            << "VXI0::4::INSTR"
            << QStringList{q, "Selected 6620 Function Card is unavailable.\nError: ", q};
    }
    void flow()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, result);
        QFETCH(int, demo);
        QFETCH(QString, descriptor);
        QFETCH(QStringList, texts);
        hx6500fp_fcSelect select(&fc, 0);
        ModalAnswerer answerer;
        FlowScript::queue(answerer, steps);
        QCOMPARE(select.selectAndOpen(), result);
        // A flow that ends too early can still return the expected result; a queued answer left
        // over reveals it.
        QVERIFY(answerer.done());
        QCOMPARE(answerer.texts, texts);
        QCOMPARE(select.demo, demo);
        QCOMPARE(select.descriptor, descriptor);
        // Demo mode succeeds without a session, so a true result alone does not mean that there is
        // one to close.
        QCOMPARE(select.session, ViSession(0));
        if (demo) {
            QCOMPARE(select.fcNumbers[0], uint16_t(1));
            QCOMPARE(select.count, 1);
        }
    }

    void questionBox()
    {
        hx6500fp_fcSelect select(&fc, 0);
        ModalAnswerer answerer;
        QStringList buttons;
        QString defaultButton;
        // The checks inside return from the lambda and not from the test, which goes on with
        // selectAndOpen(). What is compared later is carried out in the captured variables.
        answerer.answerWith([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QString("Korvid 6620 SFP: Select Function Card"));
            QCOMPARE(box->icon(), QMessageBox::Question);
            QVERIFY(!box->parentWidget());
            QVERIFY(!box->windowIcon().isNull());
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            defaultButton = box->defaultButton()->text();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QVERIFY(!select.selectAndOpen());
        QCOMPARE(defaultButton, QString("Auto Find"));
        // Three names and a size of four leave room for one more button, the Cancel that flow()
        // presses.
        QVERIFY(buttons.contains("Auto Find") && buttons.contains("Run In Demo Mode") &&
                buttons.contains("Enter Address") && buttons.size() == 4);
    }

    void warningsAfterAddress()
    {
        // The typed descriptor is in the file before the warning, and shown again after it.
        hx6500fp_fcSelect select(&fc, 0);
        ModalAnswerer answerer;
        FlowScript::queue(answerer, {"Enter Address", "addr:VXI0::6::INSTR|0", "OK"});
        QString shownAgain;
        // Runs when the address dialog comes up for the second time, after OK on the warning.
        // Rejecting it brings the question back, which the last queued "Cancel" answers.
        answerer.answerWith([&](QWidget *w) {
            auto *d = qobject_cast<hx6500fp_fcEnterAddress *>(w);
            QVERIFY(d);
            shownAgain = d->rows[0]->descriptorBox->currentText();
            d->reject();
        });
        FlowScript::queue(answerer, {"Cancel"});
        QVERIFY(!select.selectAndOpen());
        QCOMPARE(shownAgain, QString("VXI0::6::INSTR"));
        // Index 0 is the question box and index 1 the warning; the address dialog adds no title of
        // its own.
        QCOMPARE(answerer.titles.value(1), QString("Korvid 6620 SFP Warning message"));
        QSettings s(profile.path() + "/Halvex/DefaultInstrDescr.ini", QSettings::IniFormat);
        QCOMPARE(s.value("6620/1.1.Descriptor").toString(), QString("VXI0::6::INSTR"));
        QCOMPARE(s.value("6620/1.FC_Number").toInt(), 0);
    }
};

QTEST_MAIN(tst_connectFlow)
#include "tst_connectFlow.moc"
