/*
 * Turns the program's arguments into a connection request, a system file and a remote endpoint, or
 * into a text to print and an exit status. parse() resets its results, declares the options, and
 * then checks in a fixed order: syntax, stray arguments, repeated options, help and version, and
 * last the combinations and values. The first problem ends it with Error. The toolkit's own
 * options are declared as well, so that they pass here and remain for QApplication. The caller has
 * to look at the outcome first, as the request may already be filled when a later option fails.
 */
#include "hx6620fp_commandLine.h"
#include "remoteServer.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <qwt_global.h>

namespace {

const char *const programName = "Korvid 6620 Soft Front Panel";

QString usageError(const QString &program, const QString &what)
{
    return QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, what);
}

// The option name as the user typed it ("--card", "-card"); "--name" when it is not found.
QString typedOption(const QStringList &arguments, const QString &name)
{
    // Starts at 1 to skip the program name, and stops at "--", after which nothing is an option.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--"))
            break;
        const int dashes = arg.startsWith(QLatin1String("--")) ? 2 : arg.startsWith(QLatin1Char('-')) ? 1 : 0;
        // Without "=" indexOf() gives -1 and left() returns the whole argument. "-card=9" becomes
        // "-card", which matches the name "card" after its one dash.
        const QString typed = arg.left(arg.indexOf(QLatin1Char('=')));
        if (dashes > 0 && typed.mid(dashes) == name)
            return typed;
    }
    return QStringLiteral("--") + name;
}

} // namespace

// Built once on first use; the reference stays valid until the program ends.
const std::vector<hx6620fp_commandLine::ToolkitOption> &hx6620fp_commandLine::toolkitOptions()
{
    // QGuiApplication, QApplication and the X11 platform plugin; all of them also with "--".
    static const std::vector<ToolkitOption> options = {
        {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
        {"qwindowgeometry", true}, {"qwindowtitle", true},  {"qwindowicon", true},   {"session", true},
        {"style", true},      {"stylesheet", true},         {"qmljsdebugger", true}, {"display", true},
        {"name", true},       {"geometry", true},           {"title", true},         {"icon", true},
        {"visual", true},     {"reverse", false},           {"widgetcount", false},  {"testability", false},
        {"nograb", false},    {"dograb", false},
    };
    return options;
}

hx6620fp_commandLine::Outcome hx6620fp_commandLine::parse(const QStringList &arguments, const QString &programVersion)
{
    // Clears what an earlier call left. remoteAddress and remotePort are not reset and count only
    // while remote is true.
    request = hx6500fp_connectRequest();
    systemFile.clear();
    remote = false;
    text.clear();
    exitStatus = 0;

    const QString program =
        arguments.isEmpty() ? QStringLiteral("korvid6620-sfp") : QFileInfo(arguments.first()).fileName();

    QCommandLineParser parser;
    // Makes "-card" the same as "--card". By default Qt would read "-style" as the single letters
    // s, t, y, l and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "%1: finds, connects to, configures and runs a 4-channel sigma-delta ADC card.\n"
        "Without options it asks how to connect. Qt's own options (-style, -platform, ...) are "
        "accepted too.").arg(QLatin1String(programName)));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows this help."));
    parser.addOption(helpOption);
    const QCommandLineOption versionOption(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Shows the program, Qt and Qwt versions."));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Starts in demo mode without asking how to connect."));
    const QCommandLineOption resourceOption(QStringLiteral("resource"),
                                            QStringLiteral("Opens the card on this VISA resource directly, "
                                                           "e.g. VXI0::3::INSTR or TCPIP::192.168.2.100::INSTR."),
                                            QStringLiteral("descriptor"));
    const QCommandLineOption cardOption(QStringLiteral("card"),
                                        QStringLiteral("Function-card number 1..8 on that resource (default 1)."),
                                        QStringLiteral("n"));
    const QCommandLineOption systemOption(QStringLiteral("system"),
                                          QStringLiteral("System file of the simulated instrument "
                                                         "(instead of KORVID_SIM_SYSTEM)."),
                                          QStringLiteral("file"));
    const QCommandLineOption remoteOption(QStringLiteral("remote"),
                                          QStringLiteral("Answers SCPI clients on this TCP port (default "
                                                         "address the loopback interface; 5025 is usual)."),
                                          QStringLiteral("[address:]port"));
    parser.addOption(versionOption);
    parser.addOption(demoOption);
    parser.addOption(remoteOption);
    parser.addOption(resourceOption);
    parser.addOption(cardOption);
    parser.addOption(systemOption);
    // The toolkit's options are accepted here and left to QApplication.
    for (const ToolkitOption &toolkit : toolkitOptions()) {
        QCommandLineOption option(QString::fromLatin1(toolkit.name), QString());
        // The value name makes the parser take the next argument as the value. Without it,
        // "fusion" in "-style fusion" would be left over and refused as an unexpected argument.
        if (toolkit.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // Each error leaves through here with exit status 2; help, version and a normal run keep 0.
    auto fail = [&](const QString &what) {
        text = usageError(program, what);
        exitStatus = 2;
        return Error;
    };

    // parse() neither prints nor exits, so errors can be reported through text. It takes the first
    // entry as the program name, hence the substitute for an empty list.
    if (!parser.parse(arguments.isEmpty() ? QStringList{program} : arguments)) {
        // Unknown options named as typed, not as the parser keeps them.
        const QStringList unknown = parser.unknownOptionNames();
        // Other syntax errors, such as a missing value, come with the parser's own wording.
        if (unknown.isEmpty())
            return fail(parser.errorText());
        QStringList typed;
        for (const QString &name : unknown)
            typed << QStringLiteral("'%1'").arg(typedOption(arguments, name));
        return fail(typed.size() == 1 ? QStringLiteral("Unknown option %1.").arg(typed.first())
                                      : QStringLiteral("Unknown options: %1.").arg(typed.join(QStringLiteral(", "))));
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    // values() has one entry per occurrence, whichever way it was typed: "--card 1 -card 2" gives
    // two and is refused, named as first typed. This comes before help, so a repeated option is an
    // error even next to "--help".
    for (const QCommandLineOption *once : {&resourceOption, &cardOption, &systemOption, &remoteOption})
        if (parser.values(*once).size() > 1)
            return fail(QStringLiteral("Option '%1' given more than once.").arg(typedOption(arguments, once->names().last())));

    // Placed before the checks of combinations: "--help --card 3" prints the help, although
    // "--card 3" alone is an error.
    if (parser.isSet(helpOption)) {
        text = parser.helpText();
        return Help;
    }
    if (parser.isSet(versionOption)) {
        // qVersion() is the Qt library running now, QT_VERSION_STR the headers compiled against;
        // the two can differ. For Qwt only the compiled version is given.
        text = QStringLiteral("%1 %2\nQt %3 (built against %4)\nQwt %5\n")
                   .arg(QLatin1String(programName), programVersion, QLatin1String(qVersion()),
                        QLatin1String(QT_VERSION_STR), QLatin1String(QWT_VERSION_STR));
        return Version;
    }

    if (parser.isSet(demoOption) && parser.isSet(resourceOption))
        return fail(QStringLiteral("Options '--demo' and '--resource' exclude each other."));
    if (parser.isSet(cardOption) && !parser.isSet(resourceOption))
        return fail(QStringLiteral("Option '--card' needs '--resource'."));

    if (parser.isSet(resourceOption)) {
        const QString descriptor = parser.value(resourceOption).trimmed();
        if (descriptor.isEmpty())
            return fail(QStringLiteral("Option '--resource' needs a resource descriptor."));
        int card = 1;
        if (parser.isSet(cardOption)) {
            bool ok = false;
            // Base 10 only: " 3 " is accepted after trimming, "0x3" is not a number and "010" is
            // ten, out of range.
            card = parser.value(cardOption).trimmed().toInt(&ok, 10);
            if (!ok || card < 1 || card > 8)
                return fail(QStringLiteral("Card number '%1' is not one of 1..8.").arg(parser.value(cardOption)));
        }
        request.mode = hx6500fp_connectRequest::Direct;
        request.descriptor = descriptor;
        request.fcNumber = uint16_t(card);
    } else if (parser.isSet(demoOption)) {
        // With neither --resource nor --demo the request keeps its default mode.
        request.mode = hx6500fp_connectRequest::Demo;
    }

    if (parser.isSet(systemOption)) {
        const QFileInfo file(parser.value(systemOption));
        if (parser.value(systemOption).isEmpty() || !file.isFile() || !file.isReadable())
            return fail(QStringLiteral("Cannot read the system file '%1'.").arg(parser.value(systemOption)));
        // Made absolute so that a later change of the working directory does not affect it.
        systemFile = file.absoluteFilePath();
    }
    if (parser.isSet(remoteOption)) {
        QString why;
        // On failure the reason in why becomes part of the message; remote is set only once the
        // endpoint has been accepted.
        if (!remoteServer::parseEndpoint(parser.value(remoteOption), remoteAddress, remotePort, &why))
            return fail(QStringLiteral("Option '--remote': %1.").arg(why));
        remote = true;
    }
    return Run;
}
