/*
 * Drives the message boxes, the two status checks and the window centring helpers, and compares
 * titles, texts and results with written-out expectations. A modal box holds up its caller, so a
 * test queues the answer in a ModalAnswerer first, makes the call, and then reads what was
 * recorded. Driver texts come from a simulated system loaded once in initTestCase. The program is
 * also its own child process: when the variable named by childVariable is set, main runs childMain
 * instead of the tests, so that a process ended by an error box can be watched from outside.
 */
#include <QtTest>

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "hx6500fp_messages.h"

namespace {

// Both switch and message: main tests only whether it is set, childMain reads its value as the
// answer to give. The parent puts it into the child's environment alone.
const char *const childVariable = "SFP_TST_MESSAGES_CHILD";

// Driver codes have their text in the first table, library codes in the second, so a lookup in the
// wrong one shows. As signed 32-bit values the 0xBFF codes are negative and count as errors, the
// 0x3FF codes are positive and count as warnings.
const QByteArray systemJson = R"({
  "messages": { "0xBFFC0001": "Scan count out of range", "0x3FFC0001": "Fewer scans than requested" },
  "commonMessages": { "0xBFFA0001": "Carrier not responding", "0x3FFA0001": "Carrier busy" }
})";

// Child: shows an error box answered as asked and says whether showError returned.
int childMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    hx6500fp_setModelText(QStringLiteral("6620"));
    ModalAnswerer answerer;
    const QByteArray answer = qgetenv(childVariable);
    // Queued before showError, which does not come back until the box is answered.
    answerer.answer(answer == "yes" ? QMessageBox::Yes : QMessageBox::No);
    std::fputs("before", stdout); // unterminated: must still reach the parent
    showError(QStringLiteral("Acquisition failed"));
    std::fputs(" returned\n", stdout);
    std::fflush(stdout);
    // Differs from the 0 of an exit on Yes, so the parent can tell the two endings apart.
    return 3;
}

} // namespace

class tst_messages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        hx6500fp_setModelText(QStringLiteral("6620"));
        QVERIFY(SimSystem::load(systemJson));
    }

    void boxes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("info") << 0 << "Korvid 6620 SFP Info message" << "No channel enabled";
        QTest::newRow("warning") << 1 << "Korvid 6620 SFP Warning message" << "No channel enabled";
        QTest::newRow("error") << 2 << "Korvid 6620 SFP Error message" << "No channel enabled\nDo you want to exit?";
    }
    void boxes()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        ModalAnswerer answerer;
        // Yes on the error box would end the test process, so it gets No; the other two boxes
        // offer only a confirmation.
        answerer.answer(kind == 2 ? QMessageBox::No : QMessageBox::Ok);
        const QString message = QStringLiteral("No channel enabled");
        if (kind == 0)
            showInfo(message);
        else if (kind == 1)
            showWarning(message);
        else
            showError(message);
        // The box is closed once the show call returns, so the answer must be used up here without
        // waiting.
        QVERIFY(answerer.done());
        QCOMPARE(answerer.titles, QStringList{title});
        QCOMPARE(answerer.texts, QStringList{text});
    }

    void checks_data()
    {
        QTest::addColumn<bool>("library");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title"); // empty: no box at all
        QTest::addColumn<QString>("text");
        const QString err = QStringLiteral("Korvid 6620 SFP Error message");
        const QString warn = QStringLiteral("Korvid 6620 SFP Warning message");
        QTest::newRow("driver 0") << false << "0" << "" << "";
        QTest::newRow("driver error") << false << "0xBFFC0001" << err
                                      << "hx6620_setNScans(d_vi, scans) failed due to [Scan count out of range]\n"
                                         "Do you want to exit?";
        // This code is in neither table, so the brackets stay empty but the box still appears.
        QTest::newRow("driver error without text")
            << false << "0xBFFC0777" << err << "hx6620_setNScans(d_vi, scans) failed due to []\nDo you want to exit?";
        QTest::newRow("driver warning") << false << "0x3FFC0001" << warn << "Warning: [Fewer scans than requested]";
        QTest::newRow("driver completion 1") << false << "1" << warn << "Warning: []";
        QTest::newRow("library 0") << true << "0" << "" << "";
        QTest::newRow("library error") << true << "0xBFFA0001" << err
                                       << "Function Call failed due to [Carrier not responding]\nDo you want to exit?";
        QTest::newRow("library warning") << true << "0x3FFA0001" << warn << "Warning [Carrier busy]";
    }
    void checks()
    {
        QFETCH(bool, library);
        QFETCH(QString, status);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const ViStatus s = SimSystem::status(status.toLatin1().constData());
        SimSystem::resetCounts();
        ModalAnswerer answerer;
        // Queued even when no box is expected: a box that appears anyway is answered and recorded.
        answerer.answer(title.contains("Error") ? QMessageBox::No : QMessageBox::Ok);
        if (library)
            checkLibraryStatus(s);
        else
            checkDriverStatus(s, "hx6620_setNScans(d_vi, scans)");
        // An empty title stands for status 0: no box, and no text fetched from either library.
        if (title.isEmpty()) {
            QVERIFY(answerer.titles.isEmpty());
            QCOMPARE(SimSystem::callCount("hx6620_error_message") + SimSystem::callCount("hx6500_errorMessage"), 0);
            return;
        }
        QCOMPARE(answerer.titles, QStringList{title});
        QCOMPARE(answerer.texts, QStringList{text});
        // Each variant asks its own library for the text.
        QCOMPARE(SimSystem::callCount("hx6620_error_message"), library ? 0 : 1);
        QCOMPARE(SimSystem::callCount("hx6500_errorMessage"), library ? 1 : 0);
    }

    // Yes ends the process at once with status 0 (output flushed); No returns to the caller.
    void errorBoxEndsProcess_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("yes") << QByteArray("yes") << QByteArray("before") << 0;
        QTest::newRow("no") << QByteArray("no") << QByteArray("before returned\n") << 3;
    }
    void errorBoxEndsProcess()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, output);
        QFETCH(int, exitCode);
        QProcess child;
        // Starts from the parent's own environment so that the child still finds its libraries.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(childVariable, QString::fromLatin1(answer));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), exitCode);
        // Compares the whole output: for "yes" the missing " returned" shows that showError did
        // not come back.
        QCOMPARE(child.readAllStandardOutput(), output);
    }

    void centeredGeometry_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("widget");
        QTest::addColumn<QRect>("expected");
        // x is (1024 - 200) / 2 = 412 and y is (768 - 100) / 2 = 334; the widget's old position 5,
        // 7 plays no part.
        QTest::newRow("plain") << QRect(0, 0, 1024, 768) << QRect(5, 7, 200, 100) << QRect(412, 334, 200, 100);
        // The odd remainders are dropped: 825 / 2 gives 412 and 669 / 2 gives 334.
        QTest::newRow("odd sizes") << QRect(0, 0, 1025, 769) << QRect(0, 0, 200, 100) << QRect(412, 334, 200, 100);
        QTest::newRow("larger than screen")
            << QRect(0, 0, 1024, 768) << QRect(0, 0, 1200, 900) << QRect(-88, -66, 1200, 900);
        // (1024 - 1025) / 2 truncates towards zero: 0, not -1.
        QTest::newRow("one pixel too wide")
            << QRect(0, 0, 1024, 768) << QRect(0, 0, 1025, 771) << QRect(0, -1, 1025, 771);
        // A task bar at the top or left: centred inside the area, not from the desktop's origin.
        QTest::newRow("offset area")
            << QRect(100, 40, 1024, 728) << QRect(0, 0, 200, 100) << QRect(512, 354, 200, 100);
        // Primary screen right of or below another one.
        QTest::newRow("screen to the right")
            << QRect(1920, 0, 1280, 1024) << QRect(0, 0, 400, 300) << QRect(2360, 362, 400, 300);
        // Negative margins are added to the area's origin: 0 + (800 - 1000) / 2 = -100 and 1080 +
        // (600 - 700) / 2 = 1030.
        QTest::newRow("screen below, larger widget")
            << QRect(0, 1080, 800, 600) << QRect(0, 0, 1000, 700) << QRect(-100, 1030, 1000, 700);
        QTest::newRow("screen to the left")
            << QRect(-1280, 0, 1280, 1024) << QRect(0, 0, 400, 300) << QRect(-840, 362, 400, 300);
    }
    void centeredGeometry()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, widget);
        QFETCH(QRect, expected);
        // The leading :: is needed because this slot has the same name and would hide the free
        // function.
        QCOMPARE(::centeredGeometry(available, widget), expected);
    }

    void centerOnScreenKeepsSize()
    {
        QWidget w;
        w.setGeometry(3, 4, 321, 123);
        centerOnScreen(&w);
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        // Worked out from the screen found at run time, so the test does not depend on its size.
        QCOMPARE(w.geometry(), QRect(a.x() + (a.width() - 321) / 2, a.y() + (a.height() - 123) / 2, 321, 123));
        centerOnScreen(nullptr); // ignored
    }
};

int main(int argc, char **argv)
{
    // Decided before a QApplication exists, since a process can hold only one and childMain
    // creates its own.
    if (qEnvironmentVariableIsSet(childVariable))
        return childMain(argc, argv);
    QApplication app(argc, argv);
    tst_messages t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_messages.moc"
