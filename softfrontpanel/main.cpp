#include <QApplication>
#include <QFile>
#include <QSplashScreen>
#include <csignal>

#include <cstdio>
#include <vector>

#include "hx6620fp_App.h"
#include "hx6620fp_commandLine.h"
#include "hx6620fp_remoteLink.h"
#include "hx6500fp_messages.h"
#include "hx6500fp_splashLabel.h"
#include "hx6620_fc.h"
#include "remoteServer.h"

int main(int argc, char *argv[])
{
    hx6620_fc fc;

    // Help, version and option errors come before the GUI, so they need no display. The
    // core application only decodes argv and names the program in the help; it gets copies,
    // so QApplication sees argv whole, the toolkit's own options included.
    hx6620fp_commandLine commandLine;
    {
        int coreArgc = argc;
        std::vector<char *> coreArgv(argv, argv + argc + 1);
        const QCoreApplication core(coreArgc, coreArgv.data());
        switch (commandLine.parse(QCoreApplication::arguments(), fc.swVersion())) {
        case hx6620fp_commandLine::Help:
        case hx6620fp_commandLine::Version:
            std::fputs(commandLine.text.toLocal8Bit().constData(), stdout);
            return 0;
        case hx6620fp_commandLine::Error:
            std::fputs(commandLine.text.toLocal8Bit().constData(), stderr);
            return commandLine.exitStatus;
        case hx6620fp_commandLine::Run:
            break;
        }
    }

    QApplication app(argc, argv);
    // A port in use is told before any window opens.
    QString remoteError;
    if (commandLine.remote && !remoteServer::probe(commandLine.remoteAddress, commandLine.remotePort, &remoteError)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(remoteError));
        return 1;
    }
    // A write beyond the file-size limit fails with an error the panel reports instead of
    // ending the process.
    std::signal(SIGXFSZ, SIG_IGN);

    if (!commandLine.systemFile.isEmpty())
        qputenv("KORVID_SIM_SYSTEM", QFile::encodeName(commandLine.systemFile));

    hx6500fp_setModelText(fc.modelText());

    const QString splashText = hx6500fp_splashLabel::splashText(fc.description());
    const hx6500fp_splashLabel splashPicture(1.0f, 20, fc.modelCode, true, fc.legalNotice(), splashText);
    QSplashScreen splash(splashPicture);
    splash.show();

    hx6620fp_App panel(&fc, commandLine.request);
    if (commandLine.remote) {
        auto *link = new hx6620fp_remoteLink(&panel);
        if (!link->listen(commandLine.remoteAddress, commandLine.remotePort, &remoteError)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                         qPrintable(remoteError));
            return 1;
        }
        const QString warning = remoteServer::exposureWarning(link->server->address(), link->server->port());
        if (!warning.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(warning));
        std::printf("Remote control on %s:%u\n", qPrintable(link->server->address().toString()),
                    link->server->port());
        std::fflush(stdout);
    }

    centerOnScreen(&panel);
    panel.show();
    splash.finish(&panel);

    app.exec();
    return 0;
}
