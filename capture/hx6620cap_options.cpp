/*
 * Turns a command line into the settings of a capture run, or into a text to show and an exit
 * status. One table ties an option's names, help and value parser together, and parse hands that
 * table to Qt's parser, then lets the rows write their values into the object. Values are applied
 * in table order, not in the order typed, and the names of the options given are collected on the
 * way. Single values are judged by the helpers in the anonymous namespace, while rules between
 * options wait for checkCombination, which needs the finished fields and the collected names.
 * Parsing stops at the first error.
 */
#include "hx6620cap_options.h"
#include "remoteServer.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

// Besides appearing in usage errors, this name stands in as argument zero when parse receives an
// empty list.
const char *const hx6620cap_options::programName = "korvid6620-capture";
const char *const hx6620cap_options::title = "Korvid 6620 Capture";

namespace {

// These limits are inclusive. The help and error texts in the table spell several of them out as
// plain text, such as "1..8", so a changed limit has to be changed there too.
const int maxCard = 8;
const int maxScans = 65534;
const int maxDecimation = 10;
const double minOffset = -5.0;
const double maxOffset = 4.9;
// An outer bound alone: a gain inside it may still be one the card does not offer, as the text for
// --gain says.
const int maxGain = 65535;
// The longest duration a timer of milliseconds holds.
const double maxDuration = 2147483.0;

using Options = hx6620cap_options;
// Applies one value of an option; returns what is wrong with it, or an empty text.
using Apply = std::function<QString(Options &, const QString &value)>;

// One row of the option table. A new option needs a row here and, if it clashes with others, a
// rule in checkCombination.
struct Spec {
    // The last name is the one used in messages and in the list checkCombination searches, so a
    // short name goes first: {"o", "output"} is known as "output". Names must be unique across the
    // table and must not reuse h, help, v or version, which parse registers itself.
    QStringList names;
    QString valueName;  // empty: a switch
    QString help;
    // A switch is applied once with an empty text; an option with a value is applied once per
    // value given.
    Apply apply;
    // When false, parse refuses a second value instead of letting the later one win.
    bool repeatable = false;
};

// The three texts go into one arg call so they are replaced in a single pass. With chained calls,
// a typed value containing "%3" would be taken for a placeholder.
QString notOneOf(const QString &option, const QString &value, const QString &accepted)
{
    return QStringLiteral("Option '--%1': '%2' is not one of %3.").arg(option, value, accepted);
}

// Base 10 is fixed, so "0x10" is refused and "010" is ten. Empty text, trailing letters and
// numbers too large for an int clear ok and give nullopt, as does a value outside low..high.
std::optional<int> parseInt(const QString &text, int low, int high)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

// The isfinite test is needed because Qt reads "nan" as a number, and both range comparisons are
// false for it, so it would otherwise pass. Both bounds are inclusive.
std::optional<double> parseDouble(const QString &text, double low, double high)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high)
        return std::nullopt;
    return v;
}

// The index of text among choices, ignoring case.
std::optional<int> parseChoice(const QString &text, const QStringList &choices)
{
    for (int i = 0; i < choices.size(); ++i)
        if (text.trimmed().compare(choices[i], Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

// The member pointer lets one function serve several fields. A refused value leaves the field
// empty, which is also what the returned lambda tests to choose between success and the error
// text.
Apply intOption(const QString &name, int low, int high, std::optional<int> Options::*field)
{
    // Captured by copy because the lambda is kept in the static table long after the arguments of
    // this call are gone.
    return [=](Options &o, const QString &v) {
        o.*field = parseInt(v, low, high);
        return o.*field ? QString() : notOneOf(name, v, QStringLiteral("%1..%2").arg(low).arg(high));
    };
}

// What is stored is the position in choices, not the text: for "internal, external", external
// becomes 1. Reordering a list in the table therefore changes the meaning of the stored number.
Apply choiceOption(const QString &name, const QStringList &choices, std::optional<int> Options::*field)
{
    return [=](Options &o, const QString &v) {
        o.*field = parseChoice(v, choices);
        return o.*field ? QString() : notOneOf(name, v, choices.join(QStringLiteral(", ")));
    };
}

// A per-channel value: "CH:VALUE" items separated by commas, or a bare VALUE for every channel.
// parse returns what is wrong with one value (empty when it is good) and stores it.
using ChannelParse = std::function<QString(Options::Channel &, const QString &value)>;

// Items are applied from left to right, so later ones override earlier ones: "5,1:10" sets all
// four channels to 5 and then channel 1 to 10, while "1:10,5" ends with 5 everywhere. Items before
// a bad one have already been stored when the error is returned.
Apply channelOption(const QString &name, const QString &accepted, const ChannelParse &parse)
{
    return [=](Options &o, const QString &list) {
        // Empty items are kept by split, so a trailing comma yields an empty value, which the
        // channel parsers in the table refuse.
        for (const QString &item : list.split(QLatin1Char(','))) {
            const int colon = item.indexOf(QLatin1Char(':'));
            const QString value = colon < 0 ? item : item.mid(colon + 1);
            // Without a colon the range stays 1..4 and covers all channels; with one, both ends
            // collapse to the channel named.
            int first = 1, last = 4;
            if (colon >= 0) {
                const auto ch = parseInt(item.left(colon), 1, 4);
                if (!ch)
                    return QStringLiteral("Option '--%1': channel '%2' is not one of 1..4.").arg(name, item.left(colon));
                first = last = *ch;
            }
            // Channels count from 1 on the command line and from 0 in the array. The text parse
            // returns is tested for emptiness and then dropped, since the message is built from
            // accepted.
            for (int c = first; c <= last; ++c)
                if (!parse(o.channels[c - 1], value).isEmpty())
                    return notOneOf(name, value, accepted);
        }
        return QString();
    };
}

// Stores the index of the choice, as choiceOption does, but in a channel's field. The word "bad"
// is a mere marker for failure that channelOption never shows.
ChannelParse channelChoice(const QStringList &choices, std::optional<int> Options::Channel::*field)
{
    return [=](Options::Channel &c, const QString &v) {
        c.*field = parseChoice(v, choices);
        return c.*field ? QString() : QStringLiteral("bad");
    };
}

// Builds a bit mask with channel 1 in bit 0: "1,3" gives 1 | 4 = 5. A repeated channel sets the
// same bit again and does no harm. An empty item is refused, so an accepted list has at least one
// bit set.
QString applyChannels(Options &o, const QString &list)
{
    int pattern = 0;
    for (const QString &item : list.split(QLatin1Char(','))) {
        const auto ch = parseInt(item, 1, 4);
        if (!ch)
            return notOneOf(QStringLiteral("channels"), item, QStringLiteral("1..4 (a list such as 1,3)"));
        pattern |= 1 << (*ch - 1);
    }
    // Stored after the loop, so a list with a bad item leaves the previous pattern untouched.
    o.channelPattern = pattern;
    return QString();
}

QString applyMeasure(Options &o, const QString &v)
{
    const auto kind = parseChoice(v, {QStringLiteral("table"), QStringLiteral("json")});
    if (!kind)
        return notOneOf(QStringLiteral("measure"), v, QStringLiteral("table, json"));
    o.measure = *kind == 0 ? Options::Table : Options::Json;
    return QString();
}

QString applyFormat(Options &o, const QString &v)
{
    const auto kind = parseChoice(v, {QStringLiteral("csv"), QStringLiteral("hdf5")});
    if (!kind)
        return notOneOf(QStringLiteral("format"), v, QStringLiteral("csv, hdf5"));
    o.format = *kind == 0 ? Options::Csv : Options::Hdf5;
    return QString();
}

// A folder or an unreadable file is refused here, while the error can still be reported as a usage
// error. The path is made absolute so that a later change of working directory cannot redirect it.
QString applySystem(Options &o, const QString &v)
{
    const QFileInfo file(v);
    if (v.isEmpty() || !file.isFile() || !file.isReadable())
        return QStringLiteral("Cannot read the system file '%1'.").arg(v);
    o.systemFile = file.absoluteFilePath();
    return QString();
}

// Built on first use and kept for the life of the program, so references to its rows stay valid.
// The row order matters: it is the order in which parse applies values and reports the first
// error.
const std::vector<Spec> &optionTable()
{
    static const std::vector<Spec> table = {
        // where
        {{"resource"}, "descriptor", "Captures from the card on this VISA resource, e.g. VXI0::3::INSTR.",
         [](Options &o, const QString &v) {
             // Naming a resource also selects the card as the source, even beside --like, whose
             // file then supplies settings but not the card.
             o.resource = v.trimmed();
             o.source = Options::Card;
             return o.resource.isEmpty() ? QStringLiteral("Option '--resource' needs a resource descriptor.") : QString();
         }},
        {{"card"}, "n", "Function-card number 1..8 on that resource (default 1).",
         [](Options &o, const QString &v) {
             // The fallback of 1 keeps the field in range when the number is bad; parse still
             // fails through the returned text. The count and duration rows work the same way.
             const auto n = parseInt(v, 1, maxCard);
             o.card = n.value_or(1);
             return n ? QString() : QStringLiteral("Card number '%1' is not one of 1..8.").arg(v);
         }},
        {{"demo"}, "", "Captures the demo mode's synthetic record; no card is needed.",
         [](Options &o, const QString &) {
             o.source = Options::Demo;
             return QString();
         }},
        {{"system"}, "file", "System file of the simulated instrument (instead of KORVID_SIM_SYSTEM).", applySystem},
        {{"scan"}, "", "Lists the cards the VISA search finds (descriptor, card number, model) and exits.",
         [](Options &, const QString &) { return QString(); }},
        // what
        {{"like"}, "file", "Takes every setting from this record file (saved by the panel or by this program); "
                           "the options below override single settings. Without --resource or --demo the "
                           "record's card is used.",
         [](Options &o, const QString &v) {
             o.likeFile = v;
             return v.isEmpty() ? QStringLiteral("Option '--like' needs a record file.") : QString();
         }},
        {{"channels"}, "list", "Channels to capture, e.g. 1,3 (default all four).", applyChannels},
        {{"gain"}, "ch:gain", "Gain of a channel, e.g. 1:10; a bare value sets every channel. Repeatable.",
         channelOption("gain", QStringLiteral("1..65535 (and a gain the card offers)"),
                       [](Options::Channel &c, const QString &v) {
                           c.gain = parseInt(v, 1, maxGain);
                           return c.gain ? QString() : QStringLiteral("bad");
                       }),
         true},
        {{"coupling"}, "ch:dc|ac", "Coupling of a channel. Repeatable.",
         channelOption("coupling", "dc, ac", channelChoice({"dc", "ac"}, &Options::Channel::coupling)), true},
        {{"source"}, "ch:input", "Input of a channel: differential, single-ended, volt-ref, ground. Repeatable.",
         channelOption("source", "differential, single-ended, volt-ref, ground",
                       channelChoice({"differential", "single-ended", "volt-ref", "ground"}, &Options::Channel::source)),
         true},
        {{"offset"}, "ch:volts", "Offset of a single-ended channel, -5.0..4.9 V, e.g. 2:0.5. Repeatable.",
         channelOption("offset", "-5.0..4.9 (volts)",
                       [](Options::Channel &c, const QString &v) {
                           c.offset = parseDouble(v, minOffset, maxOffset);
                           return c.offset ? QString() : QStringLiteral("bad");
                       }),
         true},
        {{"termination"}, "ch:50|1M", "Input termination of a channel: 50 (ohm) or 1M (ohm). Repeatable.",
         channelOption("termination", "50, 1M", channelChoice({"50", "1M"}, &Options::Channel::termination)), true},
        {{"scans"}, "n", "Scans per record, 1..65534.", intOption("scans", 1, maxScans, &Options::scans)},
        {{"decimation"}, "d", "Decimation exponent 0..10: the rate is the base frequency / 2^d.",
         intOption("decimation", 0, maxDecimation, &Options::decimation)},
        {{"clock"}, "internal|external", "Sampling clock.",
         choiceOption("clock", {"internal", "external"}, &Options::clock)},
        {{"synch"}, "internal|external", "Synchronisation source.",
         choiceOption("synch", {"internal", "external"}, &Options::synch)},
        {{"trigger"}, "source", "Trigger source: none, external-high, external-low, motherboard.",
         choiceOption("trigger", {"none", "external-high", "external-low", "motherboard"}, &Options::trigger)},
        {{"start"}, "immediately|trigger", "Start of each record.",
         choiceOption("start", {"immediately", "trigger"}, &Options::start)},
        // how many
        {{"count"}, "n", "Records to take (default 1).",
         [](Options &o, const QString &v) {
             const auto n = parseInt(v, 1, std::numeric_limits<int>::max());
             o.count = n.value_or(1);
             o.amount = Options::Count;
             return n ? QString() : QStringLiteral("Option '--count': '%1' is not a number of records (1 or more).").arg(v);
         }},
        {{"duration"}, "seconds", "Takes records for this long (the record being taken is finished).",
         [](Options &o, const QString &v) {
             // The upper limit of 2147483 s is 2147483000 ms, just below the int maximum of
             // 2147483647. Zero passes the inclusive lower bound of parseDouble, so the return
             // statement refuses it separately.
             const auto d = parseDouble(v, 0.0, maxDuration);
             o.duration = d.value_or(0.0);
             o.amount = Options::Duration;
             return d && *d > 0.0 ? QString()
                                 : QStringLiteral("Option '--duration': '%1' is not a number of seconds above 0 "
                                                  "and up to 2147483 (longer: --continuous).").arg(v);
         }},
        {{"continuous"}, "", "Takes records until interrupted (Ctrl-C).",
         [](Options &o, const QString &) {
             o.amount = Options::Continuous;
             return QString();
         }},
        // where to
        {{"o", "output"}, "path", "A file for one record, a folder for several (created if missing), "
                                  "or - for standard output (one record, CSV). In HDF5 several records go into "
                                  "one run file: this file (*.h5), or 6620_yyyyMMdd-HHmmss_run.h5 in this "
                                  "folder.",
         [](Options &o, const QString &v) {
             o.output = v;
             return v.isEmpty() ? QStringLiteral("Option '--output' needs a path.") : QString();
         }},
        {{"format"}, "csv|hdf5", "Record file format: csv (default) or hdf5, as the panel saves them; an "
                                 "output named *.h5 or *.hdf5 chooses hdf5.", applyFormat},
        {{"measure"}, "table|json", "After each record prints the Analysis window's figures per channel "
                                    "(statistics, tone, histogram, time domain, against the lowest channel, "
                                    "two tones) and the crosstalk: --measure a table, --measure=json one JSON "
                                    "object per record and line.",
         applyMeasure},
        {{"serve"}, "[address:]port", "Answers SCPI clients on this TCP port instead of taking records, until "
                                      "Ctrl-C (default address the loopback interface; 5025 is usual).",
         [](Options &o, const QString &v) {
             // parseEndpoint fills the address and port directly in the options, and its result
             // decides whether serving is on. On failure its reason becomes the end of the
             // message.
             QString why;
             o.serve = remoteServer::parseEndpoint(v, o.serveAddress, o.servePort, &why);
             return o.serve ? QString() : QStringLiteral("Option '--serve': %1.").arg(why);
         }},
        {{"q", "quiet"}, "", "Prints nothing but errors (and what --measure asks for).",
         [](Options &o, const QString &) {
             o.verbosity = -1;
             return QString();
         }},
        {{"verbose"}, "", "Also prints the card, its settings and every file written.",
         [](Options &o, const QString &) {
             o.verbosity = 1;
             return QString();
         }},
    };
    return table;
}

// Both texts are inserted in one pass, so a percent sign in what the user typed is left as it is.
// The program name fills both places marked %1.
QString usageError(const QString &what)
{
    return QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
        .arg(QLatin1String(hx6620cap_options::programName), what);
}

// "--measure" alone asks for the table; a value needs "=".
QStringList withMeasureDefault(QStringList arguments)
{
    // Qt would take the argument after a bare --measure as its value, so "--measure --quiet" would
    // lose the second option. Adding the value beforehand prevents that, at the price that
    // "--measure json" leaves "json" as a loose argument, which parse explains. The single-dash
    // form is matched because parse lets Qt accept it as a long option.
    for (QString &a : arguments)
        if (a == QLatin1String("--measure") || a == QLatin1String("-measure"))
            a = QStringLiteral("--measure=table");
    return arguments;
}

} // namespace

// Looks at what follows the last dot, ignoring case: "run.H5" and "a.b.hdf5" match, while an empty
// path and "-" do not.
bool hx6620cap_options::hdf5Name(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("h5"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("hdf5"), Qt::CaseInsensitive) == 0;
}

QString hx6620cap_options::version()
{
    // The macro has to be a plain string literal, because QStringLiteral joins a prefix to it at
    // compile time.
    return QStringLiteral(HX6620CAP_VERSION);
}

// The numbers are written out by hand, so a changed exit status must be repeated in this text.
QString hx6620cap_options::statusHelp()
{
    return QStringLiteral("Exit status:\n"
                          "  0    every record was taken and written\n"
                          "  1    a record file could not be written (the files before it are complete)\n"
                          "  2    a bad option, option value or --like file; the card was not opened\n"
                          "  3    the card could not be opened, or --scan found no card\n"
                          "  4    a driver call failed; the card was stopped\n"
                          "  5    --serve could not listen on its port\n"
                          "  130  interrupted by Ctrl-C (SIGINT), 143 by SIGTERM; the record being taken was "
                          "finished\n");
}

// The steps go from syntax to meaning: Qt's parsing, loose arguments, help and version, single
// values, then combinations. After Error, text and exitStatus describe the failure, and other
// fields may hold values applied before it. Help and Version also leave their output in text for
// the caller to print.
hx6620cap_options::Outcome hx6620cap_options::parse(const QStringList &arguments)
{
    *this = hx6620cap_options();
    // Captures this, so the message and status are set together and the caller can return the
    // result directly.
    auto fail = [this](const QString &what) {
        text = usageError(what);
        exitStatus = UsageError;
        return Error;
    };

    QCommandLineParser parser;
    // Makes "-serve" mean --serve rather than the separate letters s, e, r, v and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("%1: takes records from a 4-channel ADC card without a window, into record files and "
                       "measured figures for scripts.").arg(QLatin1String(title)));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows this help."));
    // Takes the letter v, which is why --verbose has no short name.
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Shows the program and Qt versions."));
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    // Kept parallel to optionTable: options[i] is built from row i, and the loop that applies the
    // values relies on that.
    std::vector<QCommandLineOption> options;
    for (const Spec &spec : optionTable()) {
        options.emplace_back(spec.names, spec.help, spec.valueName);
        parser.addOption(options.back());
    }

    // Qt expects the program name as the first element. An empty list thus becomes a command line
    // without options, which ends in the message asking where to capture from.
    const QStringList args = arguments.isEmpty() ? QStringList{QLatin1String(programName)} : arguments;
    // An unknown option or a missing value fails here, before help is considered, so --help beside
    // a misspelt option reports the error.
    if (!parser.parse(withMeasureDefault(args)))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty()) {
        const QString extra = parser.positionalArguments().first();
        // Catches "--measure json" typed with a space and tells the user to write "=".
        if (parseChoice(extra, {QStringLiteral("table"), QStringLiteral("json")}))
            return fail(QStringLiteral("Unexpected argument '%1' (--measure takes its value with '=': --measure=%1).")
                            .arg(extra));
        return fail(QStringLiteral("Unexpected argument '%1'.").arg(extra));
    }
    // Answered before values are applied, so --help works beside a bad value or without a source.
    // With --version also given, help wins.
    if (parser.isSet(helpOption)) {
        text = parser.helpText() + QLatin1Char('\n') + statusHelp();
        return Help;
    }
    if (parser.isSet(versionOption)) {
        // qVersion is the Qt library running now and QT_VERSION_STR the one compiled against; they
        // can differ when Qt is linked dynamically.
        text = QStringLiteral("%1 %2\nQt %3 (built against %4)\n")
                   .arg(QLatin1String(title), version(), QLatin1String(qVersion()), QLatin1String(QT_VERSION_STR));
        return Version;
    }

    // Records what was typed, which the fields cannot always tell: a default and the same value
    // given explicitly look alike in them.
    QStringList given;
    for (size_t i = 0; i < options.size(); ++i) {
        const Spec &spec = optionTable()[i];
        if (parser.isSet(options[i]))
            given << spec.names.last();
        // Switches get an empty list, so repeating one, as in "--quiet --quiet", passes the
        // duplicate test and applies it once.
        const QStringList values = spec.valueName.isEmpty() ? QStringList() : parser.values(options[i]);
        if (values.size() > 1 && !spec.repeatable)
            return fail(QStringLiteral("Option '--%1' given more than once.").arg(spec.names.last()));
        if (spec.valueName.isEmpty() && parser.isSet(options[i]))
            spec.apply(*this, QString());
        // Values of a repeatable option come in the order typed: "--gain 2 --gain 1:10" leaves
        // channel 1 at 10 and the others at 2.
        for (const QString &v : values) {
            const QString error = spec.apply(*this, v);
            if (!error.isEmpty())
                return fail(error);
        }
    }
    // Has to come before checkCombination, which judges the final format. "--output run.h5" alone
    // selects HDF5, while an explicit --format csv is kept and then refused there for that name.
    if (!given.contains(QLatin1String("format")) && hdf5Name(output))
        format = Hdf5;
    const QString conflict = checkCombination(given);
    if (!conflict.isEmpty())
        return fail(conflict);
    // The row for --scan stores nothing, so the list of given names is what decides this outcome.
    return given.contains(QLatin1String("scan")) ? Scan : Run;
}

// Returns the first conflict found, or an empty text when the options fit together. It reads both
// the fields and given, so it must run after all values are applied. The names compared here must
// match the last names in the table.
QString hx6620cap_options::checkCombination(const QStringList &given)
{
    auto both = [&given](const char *a, const char *b) {
        return given.contains(QLatin1String(a)) && given.contains(QLatin1String(b));
    };
    auto exclusive = [](const char *a, const char *b) {
        return QStringLiteral("Options '--%1' and '--%2' exclude each other.").arg(QLatin1String(a), QLatin1String(b));
    };
    // Works as a list of permitted companions, so a newly added option is refused beside --scan
    // until it is named here. Returning early also spares --scan the demand for a capture source.
    if (given.contains(QLatin1String("scan"))) {
        for (const QString &name : given)
            if (name != QLatin1String("scan") && name != QLatin1String("system") && name != QLatin1String("quiet") &&
                name != QLatin1String("verbose"))
                return QStringLiteral("Option '--scan' only lists the cards; '--%1' has no place beside it.").arg(name);
        return QString();
    }
    // The options in a pair write the same field, so without this test the later table row would
    // silently win: --count with --continuous would run until interrupted.
    const char *const exclusives[][2] = {{"demo", "resource"}, {"count", "duration"}, {"count", "continuous"},
                                         {"duration", "continuous"}, {"quiet", "verbose"}};
    for (const auto &pair : exclusives)
        if (both(pair[0], pair[1]))
            return exclusive(pair[0], pair[1]);
    // The number counts cards on a given resource, so it is refused beside --demo or --like alone
    // as well.
    if (given.contains(QLatin1String("card")) && !given.contains(QLatin1String("resource")))
        return QStringLiteral("Option '--card' needs '--resource'.");
    // No table row sets FromRecord, so finding it means neither --resource nor --demo was given,
    // and the record named by --like has to supply the card.
    if (source == FromRecord && likeFile.isEmpty())
        return QStringLiteral("Say where to capture from: --resource DESCRIPTOR, --demo or --like FILE "
                              "(--scan lists the cards).");
    // Ends the checks here, because the rules below concern output, which --serve does not accept.
    // It tests given rather than the fields, so even "--count 1", equal to the default, is
    // refused.
    if (serve) {
        for (const char *taking : {"count", "duration", "continuous", "output", "measure", "format"})
            if (given.contains(QLatin1String(taking)))
                return QStringLiteral("Option '--serve' leaves the records to its clients; '--%1' has no place "
                                      "beside it.").arg(QLatin1String(taking));
        return QString();
    }
    if (output.isEmpty() && measure == NoMeasure)
        return QStringLiteral("Nothing would be kept: give --output PATH, --measure or both.");
    if (output == QLatin1String("-") && severalRecords())
        return QStringLiteral("Option '--output -' takes one record; give a folder for several.");
    // The record's CSV and the figures would be mixed in one stream, and a script could not
    // separate them.
    if (output == QLatin1String("-") && measure != NoMeasure)
        return QStringLiteral("Options '--output -' and '--measure' would share standard output; give a file.");
    if (output == QLatin1String("-") && format == Hdf5)
        return QStringLiteral("Option '--output -' writes CSV only; give a file for HDF5.");
    // Reached just when --format csv was typed, since parse has already switched to HDF5 for such
    // a name otherwise.
    if (format == Csv && hdf5Name(output))
        return QStringLiteral("Option '--format csv': '%1' is named as an HDF5 file.").arg(output);
    // The reverse case, such as --format hdf5 with "run.csv". An empty output, allowed beside
    // --measure, has no suffix and passes.
    if (format == Hdf5 && QFileInfo(output).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Option '--format hdf5': '%1' is named as a CSV file.").arg(output);
    return QString();
}
