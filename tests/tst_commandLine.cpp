/*
 * Tests how the panel program handles its command line, at three depths. The parser is called
 * directly with tables of arguments, the built program is run as a child process, and the panel
 * object is constructed from a request to see which boxes and driver calls follow. The panel tests
 * run against a simulated system shared by the whole process, so each of them loads its own
 * carrier first and the default is put back at the end. One function card object supplies the
 * version text to the parser and is handed to each panel.
 */
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_commandLine.h"

#include <qwt_global.h>

// Qt Test keeps table cells as QVariant, so both enums must be known to the meta type system
// before addColumn and QFETCH can use them. The macro has to stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(hx6620fp_commandLine::Outcome)
Q_DECLARE_METATYPE(hx6500fp_connectRequest::Mode)

namespace {

// Position 2 of the carrier holds a second 6620, so --card is seen to reach the open call.
const QByteArray twoCards = R"({
  "timeScale": 0.001,
  "carriers": [{"id": "vxi", "model": 6500, "positions": [{"code": "0x6620"}, {"code": "0x6620"}]}],
  "resources": [{"name": "VXI0::3::INSTR", "kind": "vxi", "carrier": "vxi", "slot": 3}]
})";

// The program is expected in the same folder as this test's executable. Its file name is also the
// prefix that the error rows of programExit_data look for.
QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/softfrontpanel"); }

// A shell without any display, as over ssh.
QProcessEnvironment headless()
{
    // This is a copy, so removing names from it leaves the environment of the test process itself
    // untouched.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM has to go as well. If the tests run with it set to offscreen, a child that
    // inherited it could open windows without a display, and a normal exit would no longer show
    // that it ended before needing one.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs a slot with its table by
// name: parse() runs once for each row of parse_data().
class tst_commandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    // The panels receive the address of this object, so it is a member and outlives the local
    // panels of each test.
    hx6620_fc fc;

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase keeps Qt Test from running the test functions.
        QVERIFY(profile.isValid());
        // The variable is set in this process, and headless() copies the environment later, so the
        // child programs get the temporary folder too.
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText(fc.modelText());
    }
    // The panel tests replace the simulated system for the whole process; this restores the
    // default after the last of them.
    void cleanupTestCase() { SimSystem::loadDefault(); }

    // In the Help, Version and Error rows the expected request is always Ask, no descriptor and
    // card 1. They therefore also check that a refused line leaves no half-filled request, as when
    // a good --resource stands beside a bad --card.
    void parse_data()
    {
        // Cells are streamed in this column order and must match the column types. The names are
        // the ones parse() fetches.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<hx6620fp_commandLine::Outcome>("outcome");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");  // a part of the printed text
        QTest::addColumn<hx6500fp_connectRequest::Mode>("mode");
        QTest::addColumn<QString>("descriptor");
        QTest::addColumn<int>("card");

        using C = hx6620fp_commandLine;
        using R = hx6500fp_connectRequest;
        // As expected text this matches anything, since contains() of an empty string is true. For
        // Run rows parse() therefore checks separately that nothing was printed.
        const QString none;
        QTest::newRow("no options") << QStringList{} << C::Run << 0 << none << R::Ask << none << 1;
        QTest::newRow("help") << QStringList{"--help"} << C::Help << 0 << "--resource <descriptor>" << R::Ask << none << 1;
        QTest::newRow("-h") << QStringList{"-h"} << C::Help << 0 << "--system <file>" << R::Ask << none << 1;
        QTest::newRow("help wins over a resource")
            << QStringList{"--resource", "VXI0::3::INSTR", "--help"} << C::Help << 0 << "--card <n>" << R::Ask << none << 1;
        // The expected text stops after "Qt " because the number that follows depends on the Qt in
        // use.
        QTest::newRow("version") << QStringList{"--version"} << C::Version << 0
                                 << "Korvid 6620 Soft Front Panel 4.3.1.12514\nQt " << R::Ask << none << 1;
        QTest::newRow("-v") << QStringList{"-v"} << C::Version << 0 << "\nQwt " QWT_VERSION_STR "\n" << R::Ask << none << 1;
        QTest::newRow("demo") << QStringList{"--demo"} << C::Run << 0 << none << R::Demo << none << 1;
        // A long name after one dash is one option, not the bundled letters d, e, m and o.
        QTest::newRow("single dash") << QStringList{"-demo"} << C::Run << 0 << none << R::Demo << none << 1;
        QTest::newRow("resource") << QStringList{"--resource", "TCPIP::192.168.2.100::INSTR"} << C::Run << 0 << none
                                  << R::Direct << "TCPIP::192.168.2.100::INSTR" << 1;
        // Covers both ways to give a value, with "=" and as the next argument, and the highest
        // card number accepted.
        QTest::newRow("resource=, card 8") << QStringList{"--resource=VXI0::3::INSTR", "--card", "8"} << C::Run << 0
                                           << none << R::Direct << "VXI0::3::INSTR" << 8;
        // The card comes before its resource, so the rule that --card needs --resource can only be
        // judged once the whole line has been read.
        QTest::newRow("card first") << QStringList{"--card=2", "--resource", "VXI0::3::INSTR"} << C::Run << 0 << none
                                    << R::Direct << "VXI0::3::INSTR" << 2;

        // Options are named as typed.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << C::Error << 2 << "Unknown option '--bogus'."
                                        << R::Ask << none << 1;
        // The message names the option with its single dash but without "=1".
        QTest::newRow("unknown option, one dash, value")
            << QStringList{"-bogus=1"} << C::Error << 2 << "Unknown option '-bogus'." << R::Ask << none << 1;
        QTest::newRow("unknown options") << QStringList{"--bogus", "-x"} << C::Error << 2
                                         << "Unknown options: '--bogus', '-x'." << R::Ask << none << 1;
        // Qt's own QCommandLineParser can offer --help-all next to --help; here it must count as
        // unknown.
        QTest::newRow("help-all is not ours") << QStringList{"--help-all"} << C::Error << 2 << "Unknown option" << R::Ask
                                              << none << 1;
        QTest::newRow("positional") << QStringList{"VXI0::3::INSTR"} << C::Error << 2
                                    << "Unexpected argument 'VXI0::3::INSTR'." << R::Ask << none << 1;
        QTest::newRow("resource without value") << QStringList{"--resource"} << C::Error << 2
                                                << "Missing value after '--resource'." << R::Ask << none << 1;
        // A value of one space is refused like an empty one.
        QTest::newRow("empty resource") << QStringList{"--resource", " "} << C::Error << 2
                                        << "needs a resource descriptor" << R::Ask << none << 1;
        // The bounds 0 and 9 fall just outside 1..8, "-1" must be read as the value of --card and
        // not as another option, and "1.5" must not be cut down to 1. The value is part of the row
        // name, which keeps the names distinct.
        for (const char *card : {"0", "9", "-1", "x", "1.5", ""})
            QTest::newRow(qPrintable(QStringLiteral("card '%1'").arg(card)))
                << QStringList{"--resource", "VXI0::3::INSTR", "--card", card} << C::Error << 2
                << QStringLiteral("Card number '%1' is not one of 1..8.").arg(card) << R::Ask << none << 1;
        QTest::newRow("card without resource") << QStringList{"--card", "2"} << C::Error << 2
                                               << "'--card' needs '--resource'" << R::Ask << none << 1;
        QTest::newRow("demo and resource") << QStringList{"--demo", "--resource", "VXI0::3::INSTR"} << C::Error << 2
                                           << "exclude each other" << R::Ask << none << 1;
        QTest::newRow("resource twice") << QStringList{"--resource", "A", "--resource", "B"} << C::Error << 2
                                        << "Option '--resource' given more than once." << R::Ask << none << 1;
        // The two spellings count as the same option, and the message leaves out "=1".
        QTest::newRow("card twice") << QStringList{"--resource", "A", "--card=1", "--card", "2"} << C::Error << 2
                                    << "Option '--card' given more than once." << R::Ask << none << 1;
        QTest::newRow("system twice, one dash") << QStringList{"-system", "a", "-system", "b"} << C::Error << 2
                                                << "Option '-system' given more than once." << R::Ask << none << 1;
        // Qt's own options pass by and are left to QApplication; their values are not ours.
        QTest::newRow("toolkit options, version")
            << QStringList{"-platform", "offscreen", "-style=fusion", "-reverse", "--version"} << C::Version << 0
            << "Korvid 6620 Soft Front Panel 4.3.1.12514\n" << R::Ask << none << 1;
        // ":3" and "640x480" belong to the toolkit options before them. Were they not skipped
        // together with those options, they would be reported as unexpected arguments.
        QTest::newRow("toolkit options, resource")
            << QStringList{"--display", ":3", "-resource", "VXI0::3::INSTR", "-qwindowgeometry", "640x480", "--card", "2"}
            << C::Run << 0 << none << R::Direct << "VXI0::3::INSTR" << 2;
        // -title takes the next word whatever it looks like, so --demo is the title here and the
        // mode stays Ask.
        QTest::newRow("toolkit value is not an option") << QStringList{"-title", "--demo"} << C::Run << 0 << none
                                                        << R::Ask << none << 1;
        QTest::newRow("toolkit option without value") << QStringList{"--demo", "-platform"} << C::Error << 2
                                                      << "Missing value after '-platform'." << R::Ask << none << 1;
        QTest::newRow("toolkit options hide no error") << QStringList{"-style", "fusion", "--bogus"} << C::Error << 2
                                                       << "Unknown option '--bogus'." << R::Ask << none << 1;
        QTest::newRow("missing system file") << QStringList{"--system", "/nonexistent/sys.json"} << C::Error << 2
                                             << "Cannot read the system file '/nonexistent/sys.json'." << R::Ask << none
                                             << 1;
        // The path exists, so a mere test for existence would not be enough to refuse it.
        QTest::newRow("system is a folder") << QStringList{"--system", "/"} << C::Error << 2
                                            << "Cannot read the system file" << R::Ask << none << 1;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(hx6620fp_commandLine::Outcome, outcome);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(hx6500fp_connectRequest::Mode, mode);
        QFETCH(QString, descriptor);
        QFETCH(int, card);

        hx6620fp_commandLine line;
        // The first element stands for the program path. Error texts must begin with its last part
        // only, without "/usr/bin/".
        QCOMPARE(line.parse(QStringList{"/usr/bin/korvid6620-sfp"} + args, fc.swVersion()), outcome);
        QCOMPARE(line.exitStatus, status);
        QVERIFY2(line.text.contains(text), qPrintable(line.text));
        if (outcome == hx6620fp_commandLine::Error)
            QVERIFY2(line.text.startsWith("korvid6620-sfp: ") && line.text.endsWith("--help' for more information.\n"),
                     qPrintable(line.text));
        else if (outcome == hx6620fp_commandLine::Run)
            QVERIFY(line.text.isEmpty());
        QCOMPARE(line.request.mode, mode);
        QCOMPARE(line.request.descriptor, descriptor);
        // QCOMPARE wants the same type on both sides, hence the cast.
        QCOMPARE(int(line.request.fcNumber), card);
    }

    void systemFileIsMadeAbsolute()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("sys.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(twoCards);
        // Closing writes out the buffered text, so the parser finds the complete file.
        file.close();
        // The relative name only resolves while the temporary folder is current. The old folder is
        // restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave later tests in a folder that is about to be deleted.
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        hx6620fp_commandLine line;
        const auto outcome = line.parse({"korvid6620-sfp", "--system", "sys.json", "--demo"}, fc.swVersion());
        QDir::setCurrent(saved);
        QCOMPARE(outcome, hx6620fp_commandLine::Run);
        QCOMPARE(line.systemFile, QFileInfo(file).absoluteFilePath());
        QCOMPARE(line.request.mode, hx6500fp_connectRequest::Demo);
    }

    // The real program on a shell without any display: what it prints, its status, and that
    // it ends by itself before any window.
    void programExit_data()
    {
        // "out" and "err" are parts of the expected output. programExit() also demands that the
        // stream not meant for the result is entirely empty: standard error for status 0, standard
        // output otherwise.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("version") << QStringList{"--version"} << 0 << "Korvid 6620 Soft Front Panel 4.3.1.12514\nQt "
                                 << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: " << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "--resource <descriptor>" << "";
        // Naming the xcb platform and a display must not matter, as the version is to be printed
        // before any platform is started.
        QTest::newRow("toolkit options, version")
            << QStringList{"-platform", "xcb", "-display", ":97", "-style", "fusion", "-v"} << 0 << "\nQwt " << "";
        QTest::newRow("unknown") << QStringList{"--frobnicate"} << 2 << ""
                                 << "softfrontpanel: Unknown option '--frobnicate'.\nTry 'softfrontpanel --help'";
        QTest::newRow("card 9") << QStringList{"--resource", "VXI0::3::INSTR", "--card", "9"} << 2 << ""
                                << "softfrontpanel: Card number '9' is not one of 1..8.";
        QTest::newRow("bad system file") << QStringList{"--system", "/nonexistent.json", "--demo"} << 2 << ""
                                         << "Cannot read the system file '/nonexistent.json'.";
    }
    void programExit()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess p;
        p.setProcessEnvironment(headless());
        p.start(program(), args);
        // This also fails if the program could not be started. The limit keeps a program that
        // waits in a window from blocking the run forever.
        QVERIFY(p.waitForFinished(60000));
        const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
        // Checked before the exit code, which means something only after a normal exit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), status);
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
        if (status != 0)
            QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
        else
            QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
    }

    // Past the command line, the toolkit's options still reach QApplication.
    void toolkitGetsItsOptions()
    {
        QProcess p;
        p.setProcessEnvironment(headless());
        p.start(program(), {"-platform", "nosuchplatform", "--demo"});
        QVERIFY(p.waitForFinished(60000));
        const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(stdErr.contains("\"nosuchplatform\""), qPrintable(stdErr));
        // Qt ends the program with a fatal error when the platform plugin is not found. Depending
        // on the system that shows up as a crash or as a nonzero code, so either is accepted.
        QVERIFY(p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0);
    }

    // --resource/--card reach the panel without the connection question.
    void resourceOpensDirectly_data()
    {
        QTest::addColumn<int>("card");
        QTest::newRow("card 1") << 1;
        QTest::newRow("card 2") << 2;
    }
    void resourceOpensDirectly()
    {
        QFETCH(int, card);
        // Loading anew for each row matters for the count below: hx6620_init must have been called
        // exactly once in each.
        QVERIFY(SimSystem::load(twoCards));
        hx6620fp_commandLine line;
        QCOMPARE(line.parse({"korvid6620-sfp", "--resource", "VXI0::3::INSTR", "--card", QString::number(card)},
                            fc.swVersion()),
                 hx6620fp_commandLine::Run);
        // Boxes would open while the panel is being constructed, so the answerer has to be set up
        // before it.
        ModalAnswerer answerer;
        QStringList seen;
        // Any box at all is a fault; leave it in demo mode so the checks below fail.
        answerer.answerWith([&seen](QWidget *w) {
            seen << w->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                seen << box->text();
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == "Run In Demo Mode" || b->text() == "Try Again")
                        b->click();
            }
        });
        answerer.answerText("Run In Demo Mode");
        hx6620fp_App panel(&fc, line.request);
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(" | ")));
        QCOMPARE(panel.demo, 0);
        QVERIFY(panel.d_vi != 0);
        QCOMPARE(panel.fcNumbers[0], card);
        QCOMPARE(panel.fcCount, 1);
        // One call means the card was opened at the first attempt, with no earlier probing and no
        // retry.
        QCOMPARE(SimSystem::callCount("hx6620_init"), 1);
        QCOMPARE(SimSystem::lastArgs("hx6620_init"), QStringLiteral("VXI0::3::INSTR, %1, 1, 1").arg(card));
    }

    // A card that cannot be opened: the usual failure box, then the question as without options.
    void badResourceShowsFailureThenQuestion()
    {
        QVERIFY(SimSystem::load(twoCards));
        hx6620fp_commandLine line;
        // The parser does not look for the resource: slot 9 is absent from twoCards, yet the line
        // is a valid Run. The failure comes only when the panel opens the card.
        QCOMPARE(line.parse({"korvid6620-sfp", "--resource", "VXI0::9::INSTR"}, fc.swVersion()),
                 hx6620fp_commandLine::Run);
        ModalAnswerer answerer;
        // The answers follow the order of the boxes: "Try Again" dismisses the failure box and
        // leads to the connection question, which "Run In Demo Mode" then ends.
        answerer.answerText("Try Again");
        answerer.answerText("Run In Demo Mode");
        hx6620fp_App panel(&fc, line.request);
        QVERIFY(answerer.done());
        // Both boxes carry the same title, so only their texts below tell them apart.
        QCOMPARE(answerer.titles,
                 QStringList({"Korvid 6620 SFP: Select Function Card", "Korvid 6620 SFP: Select Function Card"}));
        QCOMPARE(answerer.texts.size(), 2);
        QVERIFY2(answerer.texts[0].startsWith("Selected 6620 Function Card is unavailable.\nError: "),
                 qPrintable(answerer.texts[0]));
        // Some error description must follow the fixed beginning.
        QVERIFY(answerer.texts[0].size() > QString("Selected 6620 Function Card is unavailable.\nError: ").size());
        QCOMPARE(answerer.texts[1], QString("How to connect to 6620 Function Card?"));
        QCOMPARE(panel.demo, 1);
    }

    // Card 3 is an empty position on that carrier: the same failure box.
    void emptyPositionFails()
    {
        QVERIFY(SimSystem::load(twoCards));
        // The request is filled in by hand, without the parser. Card 3 lies within the range 1..8
        // but beyond the two occupied positions.
        hx6500fp_connectRequest request;
        request.mode = hx6500fp_connectRequest::Direct;
        request.descriptor = "VXI0::3::INSTR";
        request.fcNumber = 3;
        ModalAnswerer answerer;
        answerer.answerText("Try Again");
        answerer.answerText("Run In Demo Mode");
        hx6620fp_App panel(&fc, request);
        QVERIFY(answerer.done());
        // value(0) yields an empty string if no box was recorded, so the check fails in an orderly
        // way where an index would be out of range.
        QVERIFY(answerer.texts.value(0).startsWith("Selected 6620 Function Card is unavailable."));
        // Shows that card number 3 was passed on to the open call and not refused or replaced
        // beforehand.
        QCOMPARE(SimSystem::lastArgs("hx6620_init"), QString("VXI0::3::INSTR, 3, 1, 1"));
        QCOMPARE(panel.demo, 1);
    }

    void demoAsksNothing()
    {
        QVERIFY(SimSystem::load(twoCards));
        hx6500fp_connectRequest request;
        request.mode = hx6500fp_connectRequest::Demo;
        ModalAnswerer answerer;
        QStringList seen;
        // No box is expected. Closing any that appears keeps a modal one from blocking the test,
        // and its title is reported by the check below.
        answerer.answerWith([&seen](QWidget *w) {
            seen << w->windowTitle();
            w->close();
        });
        hx6620fp_App panel(&fc, request);
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(" | ")));
        QCOMPARE(panel.demo, 1);
        QCOMPARE(panel.d_vi, ViSession(0));
        // Even without a session the panel lists one card, number 1.
        QCOMPARE(panel.fcNumbers[0], 1);
        QCOMPARE(panel.fcCount, 1);
        QCOMPARE(SimSystem::callCount("hx6620_init"), 0);
    }
};

// The panel needs a running application object, which this macro creates before the tests. The moc
// output is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(tst_commandLine)
#include "tst_commandLine.moc"
