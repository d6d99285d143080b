#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

// The installed program and the Debian package, run from a copy that has moved away from
// the build folder: only the relative RPATH can find the libraries, only the binding's own
// folder the simulator.

namespace {

const char *const buildDir = SFP_BUILD_DIR;
const QString privateLibDir = QStringLiteral("usr/" SFP_PRIVATE_LIBDIR);

// As the install rules name them.
const QStringList privateLibraries = QStringLiteral(SFP_PRIVATE_LIBRARIES).split(QLatin1Char(':'));

const QStringList installedFiles = {
    "usr/bin/korvid6620-sfp",
    "usr/bin/korvid6620-capture",
    "usr/share/doc/korvid6620-sfp/README.simulator.md",
    "usr/share/doc/korvid6620-sfp/example-system.json",
    "usr/share/doc/korvid6620-sfp/copyright",
    "usr/share/doc/korvid6620-sfp/changelog.gz",
    "usr/share/applications/korvid6620-sfp.desktop",
    "usr/share/metainfo/com.halvex.korvid6620-sfp.metainfo.xml",
    "usr/share/man/man1/korvid6620-sfp.1.gz",
    "usr/share/man/man1/korvid6620-capture.1.gz",
};
const int iconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Limits for a loaded 2-core machine running the sanitizer build; a wait ends as soon as its
// condition holds.
const int windowTimeoutMs = 240000;  // the panel's window appears
const int goneTimeoutMs = 60000;     // a killed panel's window has left the display
const int stepTimeoutMs = 300000;    // an install, an extraction, one tool run
const int packTimeoutMs = 600000;    // cpack, lintian

bool haveTool(const char *name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

// Environment of a program started as from the menu: nothing points into the build.
QProcessEnvironment cleanEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LD_LIBRARY_PATH", "KORVID_VISA_LIBRARY", "KORVID_DRIVER_LIBRARY",
                             "KORVID_COMMON_LIBRARY", "KORVID_SIM_SYSTEM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

struct Result {
    int status = -1;
    QString out, err;
};

Result run(const QString &program, const QStringList &args, const QProcessEnvironment &env,
           const QString &dir = QString(), int timeoutMs = stepTimeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out: ") + program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err += QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// A virtual X display for the real window, found with xdotool by its title. The server picks
// a free display number itself (-displayfd), so parallel runs never share one.
class VirtualDisplay
{
public:
    enum Search { Found, None, Unknown };

    ~VirtualDisplay()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(10000))
                server.kill();
            server.waitForFinished();
        }
    }
    bool start()
    {
        // -noreset: otherwise the server resets each time its last client leaves (every
        // xdotool search), and a panel that connects meanwhile is refused.
        // Its messages are not read while the test waits elsewhere: they must not fill a pipe.
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(QStringLiteral("Xvfb"),
                     {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!server.waitForStarted(60000))
            return false;
        // The number comes once the server accepts connections.
        QByteArray number;
        QDeadlineTimer deadline(120000);
        while (!number.contains('\n') && !deadline.hasExpired() && server.state() == QProcess::Running) {
            server.waitForReadyRead(500);
            number += server.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return false;
        name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return true;
    }
    // Unknown when xdotool could not answer (did not end in time, or an X error while
    // windows come and go): a caller asks again rather than reading it as either.
    Search search(const QString &titlePattern) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", titlePattern});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return Unknown;
        }
        const bool quiet = p.readAllStandardError().trimmed().isEmpty();
        const bool listed = !p.readAllStandardOutput().trimmed().isEmpty();
        if (p.exitStatus() != QProcess::NormalExit || !quiet)
            return Unknown;
        if (p.exitCode() == 0 && listed)
            return Found;
        return p.exitCode() == 1 && !listed ? None : Unknown;
    }
    // For a failure message: whether the server is still there.
    QString state() const
    {
        if (server.state() == QProcess::Running)
            return QStringLiteral("display %1 running").arg(name);
        return QStringLiteral("display %1 ended (status %2)").arg(name).arg(server.exitCode());
    }
    QString name;

private:
    QProcess server;
};

} // namespace

class tst_install : public QObject
{
    Q_OBJECT

    VirtualDisplay display;

    // Every file that must be there, and the icons as pictures of their size.
    void checkTree(const QString &root)
    {
        for (const QString &file : installedFiles)
            QVERIFY2(QFileInfo::exists(root + "/" + file), qPrintable(file));
        for (int size : iconSizes) {
            const QString file = QStringLiteral("%1/usr/share/icons/hicolor/%2x%2/apps/korvid6620-sfp.png").arg(root).arg(size);
            const QImage icon(file);
            QVERIFY2(!icon.isNull(), qPrintable(file));
            QCOMPARE(icon.size(), QSize(size, size));
        }
        QVERIFY(QFileInfo(root + "/usr/bin/korvid6620-sfp").isExecutable());
        QVERIFY(QFileInfo(root + "/usr/bin/korvid6620-capture").isExecutable());

        // The private folder holds what the install rules put there, and nothing else.
        QStringList present = QDir(root + "/" + privateLibDir).entryList(QDir::Files | QDir::NoDotAndDotDot);
        QStringList expected = privateLibraries;
        present.sort();
        expected.sort();
        QCOMPARE(present, expected);

        // The libraries are found only relative to where each file is, never through an
        // absolute path (such as the build folder); and every library of this project that
        // a file needs was installed with it.
        QStringList elf = {root + "/usr/bin/korvid6620-sfp", root + "/usr/bin/korvid6620-capture"};
        for (const QString &lib : privateLibraries)
            elf << root + "/" + privateLibDir + "/" + lib;
        const QRegularExpression pathLine("\\((?:RPATH|RUNPATH)\\)[^\\[]*\\[([^\\]]*)\\]");
        const QRegularExpression neededLine("\\(NEEDED\\)[^\\[]*\\[([^\\]]*)\\]");
        for (const QString &file : elf) {
            const Result r = run("readelf", {"-d", file}, QProcessEnvironment::systemEnvironment());
            QCOMPARE(r.status, 0);
            auto m = pathLine.globalMatch(r.out);
            QVERIFY2(m.hasNext(), qPrintable(file));
            while (m.hasNext()) {
                const QString path = m.next().captured(1);
                const QString expected = file.contains("/usr/bin/")
                                             ? QStringLiteral("$ORIGIN/../" SFP_PRIVATE_LIBDIR)
                                             : QStringLiteral("$ORIGIN");
                QCOMPARE(path, expected);
            }
            auto needed = neededLine.globalMatch(r.out);
            while (needed.hasNext()) {
                const QString lib = needed.next().captured(1);
                if (QFileInfo::exists(QStringLiteral("%1/bin/%2").arg(QLatin1String(buildDir), lib)))
                    QVERIFY2(privateLibraries.contains(lib), qPrintable(file + " needs " + lib));
            }
        }
    }

    // Waits until the display answers a search for titlePattern with `wanted`, or `panel`
    // (when given) has ended.
    bool waitForSearch(const QString &titlePattern, VirtualDisplay::Search wanted, int timeoutMs,
                       const QProcess *panel = nullptr)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            if (display.search(titlePattern) == wanted)
                return true;
            if ((panel && panel->state() == QProcess::NotRunning) || deadline.hasExpired())
                return false;
            QTest::qWait(200);
        }
    }

    // The capture tool without any display: its version, and a record from the bundled
    // simulator's card.
    void checkCapture(const QString &root)
    {
        const QString exe = root + "/usr/bin/korvid6620-capture";
        QProcessEnvironment env = cleanEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        const Result version = run(exe, {"--version"}, env, QDir::tempPath());
        QVERIFY2(version.status == 0 && version.out.startsWith("Korvid 6620 Capture " SFP_VERSION "\nQt "),
                 qPrintable(version.out + version.err));
        QTemporaryDir out;
        const QString file = out.filePath("a.csv");
        const Result take = run(exe, {"--resource", "VXI0::3::INSTR", "--scans", "500", "-o", file}, env, out.path());
        QVERIFY2(take.status == 0, qPrintable(take.err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.startsWith("# program: Korvid 6620 Capture\n") && text.count('\n') > 500, text.left(200).constData());
    }

    // --version without any display, then the real window: in demo mode (the display given
    // as Qt's own option), and opening a card of the bundled simulator.
    void checkRuns(const QString &root)
    {
        const QString exe = root + "/usr/bin/korvid6620-sfp";
        QProcessEnvironment env = cleanEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        const Result version = run(exe, {"--version"}, env, QDir::tempPath());
        QVERIFY2(version.status == 0, qPrintable(version.err));
        QVERIFY2(version.out.startsWith("Korvid 6620 Soft Front Panel 4.3.1.12514\nQt ") &&
                     version.out.contains("\nQwt "),
                 qPrintable(version.out));

        QTemporaryDir profile;
        env.insert("ALLUSERSPROFILE", profile.path());
        QProcessEnvironment withDisplay = env;
        withDisplay.insert("DISPLAY", display.name);
        const QString title = QStringLiteral("^Korvid 6620 Soft Front Panel$");
        // A VXI card of the built-in system opens without a host name in the title; a simulator
        // that is not found leaves the failure box titled "... SFP: Select Function Card".
        const struct {
            QStringList args;
            QProcessEnvironment env;
        } starts[] = {
            {{"-display", display.name, "--demo"}, env},
            {{"--resource", "VXI0::3::INSTR"}, withDisplay},
        };
        for (const auto &start : starts) {
            QVERIFY(waitForSearch(title, VirtualDisplay::None, goneTimeoutMs));
            QProcess panel;
            panel.setProcessEnvironment(start.env);
            panel.setWorkingDirectory(QDir::tempPath());
            panel.start(exe, start.args);
            QVERIFY2(panel.waitForStarted(60000), qPrintable(panel.errorString()));
            const bool shown = waitForSearch(title, VirtualDisplay::Found, windowTimeoutMs, &panel);
            const QString why = start.args.join(' ') + ": " + QString::fromLocal8Bit(panel.readAllStandardError()) +
                                display.state();
            QVERIFY2(shown && panel.state() == QProcess::Running, qPrintable(why));
            QVERIFY(waitForSearch("Select Function Card", VirtualDisplay::None, goneTimeoutMs));
            panel.kill();
            QVERIFY(panel.waitForFinished(60000));
            QVERIFY(waitForSearch(title, VirtualDisplay::None, goneTimeoutMs));
        }
    }

private slots:
    void initTestCase()
    {
        if (!haveTool("Xvfb") || !haveTool("xdotool"))
            QFAIL("Xvfb and xdotool are needed (scripts/deps installs them)");
        QVERIFY(display.start());
    }

    void installTree()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", tmp.filePath("stage"));
        const Result install = run(SFP_CMAKE_COMMAND, {"--install", buildDir, "--prefix", "/usr"}, env);
        QVERIFY2(install.status == 0, qPrintable(install.out + install.err));
        // Moved elsewhere: the build folder's paths and the staging path are both gone.
        QVERIFY(QDir().rename(tmp.filePath("stage"), tmp.filePath("moved")));
        checkTree(tmp.filePath("moved"));
        checkCapture(tmp.filePath("moved"));
        checkRuns(tmp.filePath("moved"));
    }

    void debianPackage()
    {
#ifdef SFP_SANITIZED
        QSKIP("the package is built from the normal configuration");
#endif
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const Result pack = run(SFP_CPACK_COMMAND, {"-G", "DEB", "-B", tmp.filePath("out")},
                                QProcessEnvironment::systemEnvironment(), buildDir, packTimeoutMs);
        QVERIFY2(pack.status == 0, qPrintable(pack.out + pack.err));
        const QString arch = run("dpkg", {"--print-architecture"}, QProcessEnvironment::systemEnvironment()).out.trimmed();
        const QString deb = tmp.filePath(QStringLiteral("out/korvid6620-sfp_%1_%2.deb").arg(SFP_VERSION, arch));
        QVERIFY2(QFileInfo::exists(deb), qPrintable(deb));

        const QProcessEnvironment sys = QProcessEnvironment::systemEnvironment();
        const QString depends = run("dpkg-deb", {"-f", deb, "Depends"}, sys).out;
        QVERIFY2(depends.contains("libqt5widgets5") && depends.contains("libqwt-qt5"), qPrintable(depends));
        QVERIFY(!depends.contains("sfp"));
        QCOMPARE(run("dpkg-deb", {"-f", deb, "Recommends"}, sys).out.trimmed(), QString("qt5-style-plugins"));

        const Result extract = run("dpkg-deb", {"-x", deb, tmp.filePath("root")}, sys);
        QVERIFY2(extract.status == 0, qPrintable(extract.err));
        checkTree(tmp.filePath("root"));
        checkCapture(tmp.filePath("root"));
        checkRuns(tmp.filePath("root"));

        if (haveTool("desktop-file-validate")) {
            const Result r = run("desktop-file-validate",
                                 {tmp.filePath("root/usr/share/applications/korvid6620-sfp.desktop")}, sys);
            QVERIFY2(r.status == 0 && r.out.trimmed().isEmpty(), qPrintable(r.out + r.err));
        }
        if (haveTool("appstreamcli")) {
            const Result r = run("appstreamcli",
                                 {"validate", "--no-net",
                                  tmp.filePath("root/usr/share/metainfo/com.halvex.korvid6620-sfp.metainfo.xml")},
                                 sys);
            QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        }
        if (haveTool("lintian")) {
            const Result r = run("lintian", {"--fail-on", "error", deb}, sys, QString(), packTimeoutMs);
            QVERIFY2(r.status == 0 && !r.out.contains(QRegularExpression("^E: ", QRegularExpression::MultilineOption)),
                     qPrintable(r.out + r.err));
        }
    }
};

QTEST_GUILESS_MAIN(tst_install)
#include "tst_install.moc"
