// The program's command-line options. Read before any GUI exists, so that --help, --version
// and option errors need no display; the toolkit's own options are let through untouched.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <vector>

#include "hx6500fp_connectRequest.h"

class hx6620fp_commandLine
{
public:
    enum Outcome { Run, Help, Version, Error };

    // arguments as QCoreApplication::arguments() gives them (the program first), with or
    // without the toolkit's options; programVersion is the panel's own version text.
    // Help needs a QCoreApplication.
    Outcome parse(const QStringList &arguments, const QString &programVersion);

    // The options QApplication takes from the command line itself (-platform, -style,
    // -display, ...), without their dash, and whether each takes a value.
    struct ToolkitOption {
        const char *name;
        bool takesValue;
    };
    static const std::vector<ToolkitOption> &toolkitOptions();

    hx6500fp_connectRequest request;  // where the connection flow starts
    QString systemFile;               // --system, absolute; empty when not given
    bool remote = false;              // --remote: answer SCPI clients on remoteAddress:remotePort
    QHostAddress remoteAddress;
    quint16 remotePort = 0;
    QString text;                     // Help/Version: for standard output; Error: for standard error
    int exitStatus = 0;               // for Help, Version and Error
};
