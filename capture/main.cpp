#include <QCoreApplication>

#include <cstdio>

#include "hx6620cap_options.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    hx6620cap_options options;
    const hx6620cap_options::Outcome outcome = options.parse(QCoreApplication::arguments());
    if (outcome == hx6620cap_options::Error) {
        std::fputs(options.text.toLocal8Bit().constData(), stderr);
        return options.exitStatus;
    }
    std::fputs(options.text.toLocal8Bit().constData(), stdout);
    return 0;
}
