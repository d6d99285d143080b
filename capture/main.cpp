#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

#include "hx6620cap_capture.h"
#include "hx6620cap_options.h"
#include "hx6620cap_signalWatcher.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A write beyond the file-size limit fails with a message instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that goes away (a pipe into head) ends the run like a failed write, so that the
    // file being written is finished instead of left half-written.
    std::signal(SIGPIPE, SIG_IGN);

    hx6620cap_options options;
    const hx6620cap_options::Outcome outcome = options.parse(QCoreApplication::arguments());
    if (outcome == hx6620cap_options::Help || outcome == hx6620cap_options::Version) {
        std::fputs(options.text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (outcome == hx6620cap_options::Error) {
        std::fputs(options.text.toLocal8Bit().constData(), stderr);
        return options.exitStatus;
    }
    if (!options.systemFile.isEmpty())
        qputenv("KORVID_SIM_SYSTEM", QFile::encodeName(options.systemFile));
    if (outcome == hx6620cap_options::Scan)
        return hx6620cap_capture::scan(options);

    hx6620cap_signalWatcher signalWatcher;
    hx6620cap_capture capture(options);
    QObject::connect(&signalWatcher, &hx6620cap_signalWatcher::received, &capture, &hx6620cap_capture::interrupt);
    return capture.run();
}
