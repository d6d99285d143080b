#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

// The installed program and the Debian package, run from a copy that has moved away from
// the build folder: only the relative RPATH can find the libraries, only the binding's own
// folder the simulator.

namespace {

const char *const buildDir = SFP_BUILD_DIR;
const QString privateLibDir = QStringLiteral("usr/" SFP_PRIVATE_LIBDIR);

const QStringList installedFiles = {
    "usr/bin/korvid6620-sfp",
    privateLibDir + "/libsfp_card.so",
    privateLibDir + "/libsfp_framework.so",
    privateLibDir + "/libsfp_drivers.so",
    privateLibDir + "/libsfp_analysis.so",
    privateLibDir + "/libhx_sim.so",
    "usr/share/doc/korvid6620-sfp/README.simulator.md",
    "usr/share/doc/korvid6620-sfp/example-system.json",
    "usr/share/doc/korvid6620-sfp/copyright",
    "usr/share/doc/korvid6620-sfp/changelog.gz",
    "usr/share/applications/korvid6620-sfp.desktop",
    "usr/share/metainfo/com.halvex.korvid6620-sfp.metainfo.xml",
    "usr/share/man/man1/korvid6620-sfp.1.gz",
};
const int iconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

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
           const QString &dir = QString(), int timeoutMs = 120000)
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

// A virtual X display for the real window, found with xdotool by its title.
class VirtualDisplay
{
public:
    ~VirtualDisplay()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000))
                server.kill();
            server.waitForFinished();
        }
    }
    bool start()
    {
        server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!server.waitForStarted(10000))
            return false;
        QByteArray number;
        QElapsedTimer t;
        t.start();
        while (!number.contains('\n') && t.elapsed() < 20000 && server.state() == QProcess::Running) {
            server.waitForReadyRead(200);
            number += server.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return false;
        name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return true;
    }
    bool hasWindow(const QString &titlePattern) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", titlePattern});
        return p.waitForFinished(10000) && p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty();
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
        // The libraries are found only relative to where each file is, never through an
        // absolute path (such as the build folder).
        QStringList elf = {root + "/usr/bin/korvid6620-sfp"};
        for (const QString &lib : QDir(root + "/" + privateLibDir).entryList({"*.so"}, QDir::Files))
            elf << root + "/" + privateLibDir + "/" + lib;
        QCOMPARE(elf.size(), 6);
        for (const QString &file : elf) {
            const Result r = run("readelf", {"-d", file}, QProcessEnvironment::systemEnvironment());
            QCOMPARE(r.status, 0);
            const QRegularExpression pathLine("\\((?:RPATH|RUNPATH)\\)[^\\[]*\\[([^\\]]*)\\]");
            auto m = pathLine.globalMatch(r.out);
            QVERIFY2(m.hasNext(), qPrintable(file));
            while (m.hasNext()) {
                const QString path = m.next().captured(1);
                const QString expected = file.endsWith("/korvid6620-sfp")
                                             ? QStringLiteral("$ORIGIN/../" SFP_PRIVATE_LIBDIR)
                                             : QStringLiteral("$ORIGIN");
                QCOMPARE(path, expected);
            }
        }
    }

    // --version, then the real window: in demo mode, and opening a card of the bundled simulator.
    void checkRuns(const QString &root)
    {
        const QString exe = root + "/usr/bin/korvid6620-sfp";
        QProcessEnvironment env = cleanEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const Result version = run(exe, {"--version"}, env, QDir::tempPath());
        QVERIFY2(version.status == 0, qPrintable(version.err));
        QVERIFY2(version.out.startsWith("Korvid 6620 Soft Front Panel 4.3.1.12514\nQt ") &&
                     version.out.contains("\nQwt "),
                 qPrintable(version.out));

        QTemporaryDir profile;
        env = cleanEnvironment();
        env.insert("DISPLAY", display.name);
        env.remove("QT_QPA_PLATFORM");
        env.insert("ALLUSERSPROFILE", profile.path());
        // A VXI card of the built-in system opens without a host name in the title; a simulator
        // that is not found leaves the failure box titled "... SFP: Select Function Card".
        for (const QStringList &args : {QStringList{"--demo"}, QStringList{"--resource", "VXI0::3::INSTR"}}) {
            QVERIFY(!display.hasWindow("^Korvid 6620 Soft Front Panel$"));
            QProcess panel;
            panel.setProcessEnvironment(env);
            panel.setWorkingDirectory(QDir::tempPath());
            panel.start(exe, args);
            QVERIFY(panel.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(display.hasWindow("^Korvid 6620 Soft Front Panel$") ||
                                         panel.state() == QProcess::NotRunning,
                                     60000);
            QVERIFY2(panel.state() == QProcess::Running, qPrintable(panel.readAllStandardError()));
            QVERIFY(!display.hasWindow("Select Function Card"));
            panel.kill();
            QVERIFY(panel.waitForFinished(10000));
            QTRY_VERIFY_WITH_TIMEOUT(!display.hasWindow("^Korvid 6620 Soft Front Panel$"), 10000);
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
                                QProcessEnvironment::systemEnvironment(), buildDir, 280000);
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
            const Result r = run("lintian", {"--fail-on", "error", deb}, sys, QString(), 280000);
            QVERIFY2(r.status == 0 && !r.out.contains(QRegularExpression("^E: ", QRegularExpression::MultilineOption)),
                     qPrintable(r.out + r.err));
        }
    }
};

QTEST_GUILESS_MAIN(tst_install)
#include "tst_install.moc"
