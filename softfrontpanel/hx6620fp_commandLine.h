// The program's own command-line options, read after the toolkit has taken its own.
#pragma once

#include <QString>
#include <QStringList>

#include "hx6500fp_connectRequest.h"

class hx6620fp_commandLine
{
public:
    enum Outcome { Run, Help, Version, Error };

    // arguments as QCoreApplication::arguments() gives them (the program first);
    // programVersion is the panel's own version text.
    Outcome parse(const QStringList &arguments, const QString &programVersion);

    hx6500fp_connectRequest request;  // where the connection flow starts
    QString systemFile;               // --system, absolute; empty when not given
    QString text;                     // Help/Version: for standard output; Error: for standard error
    int exitStatus = 0;               // for Help, Version and Error
};
