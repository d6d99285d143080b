/*
 * Builds the widget application on the first start() and keeps it, with its temporary folder, for
 * the rest of the process.
 */
#include "FuzzApp.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace {
QTemporaryDir *scratch = nullptr;
}

QApplication *FuzzApp::start(int *argc, char ***argv)
{
    if (qApp)
        return qobject_cast<QApplication *>(qApp);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    scratch = new QTemporaryDir();
    setenv("ALLUSERSPROFILE", scratch->path().toLocal8Bit().constData(), 1);
    // Lives until the process ends; the fuzzer never returns to main().
    return new QApplication(*argc, *argv);
}

const char *FuzzApp::scratchDir()
{
    // The path is fixed on the first call, so start() must come before it or "/tmp" stays.
    static const QByteArray path = scratch ? scratch->path().toLocal8Bit() : QByteArray("/tmp");
    return path.constData();
}
