// The capture tool's command line: any arguments, no crash. A refused command line gives
// status 2 and one line naming the fault (and the hint after it); an accepted one holds only
// values in their ranges.
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hx6620cap_options.h"

namespace {

// Aborts so that the fuzzer reports the input as a crash and keeps it.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "capture options: %s\n", what);
    std::abort();
}

void checkAccepted(const hx6620cap_options &o)
{
    // The duration counts only when it is the chosen amount. A NaN fails both comparisons and is
    // therefore reported as out of range.
    const bool durationOk = o.amount != hx6620cap_options::Duration || (o.duration > 0 && o.duration <= 2147483.0);
    if (o.card < 1 || o.card > 8 || o.count < 1 || !durationOk)
        fail("card, count or duration out of range");
    // Optional values are tested for presence before they are read; an option left out is no
    // fault.
    if ((o.scans && (*o.scans < 1 || *o.scans > 65534)) || (o.decimation && (*o.decimation < 0 || *o.decimation > 10)))
        fail("scans or decimation out of range");
    if (o.channelPattern && (*o.channelPattern < 1 || *o.channelPattern > 15))
        fail("channel pattern out of range");
    for (const hx6620cap_options::Channel &c : o.channels) {
        // States the allowed range and negates it, so that NaN and infinity fail as well.
        if (c.offset && !(std::isfinite(*c.offset) && *c.offset >= -5.0 && *c.offset <= 4.9))
            fail("offset out of range");
        if ((c.gain && (*c.gain < 1 || *c.gain > 65535)) || (c.source && (*c.source < 0 || *c.source > 3)))
            fail("gain or source out of range");
    }
    if (o.source == hx6620cap_options::FromRecord && o.likeFile.isEmpty())
        fail("nowhere to capture from");
    // An accepted run must leave a result: an output file, a measurement or both.
    if (o.output.isEmpty() && o.measure == hx6620cap_options::NoMeasure)
        fail("nothing kept");
}

} // namespace

// The help text needs the application object, as in the program.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return 0;
    // The program name takes the first place, as in a real argument list. Each input line then
    // becomes one argument, and empty lines stay as empty arguments: "a", an empty line and "b"
    // give four entries in all.
    QStringList args{QStringLiteral("korvid6620-capture")};
    args += QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size)).split(QLatin1Char('\n'));
    hx6620cap_options o;
    switch (o.parse(args)) {
    case hx6620cap_options::Error: {
        // Skipping empty parts keeps a trailing newline from counting as a third line.
        const QStringList lines = o.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (o.exitStatus != 2 || lines.size() != 2 || !lines[0].startsWith(QLatin1String("korvid6620-capture: ")))
            fail("a refusal is not one line and the hint with status 2");
        break;
    }
    case hx6620cap_options::Run:
        checkAccepted(o);
        break;
    default:
        break;
    }
    return 0;
}
