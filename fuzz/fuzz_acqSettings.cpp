// A record's "key: value" lines read as acquisition settings: any text, no crash. Settings read
// from lines and found good are written to lines and read back unchanged.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hx6620_acqSettings.h"

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "acquisition settings: %s\n", what);
    std::abort();
}

// One line per "key: value" line of the input; a line without ": " is a key without value.
hx6620_acqSettings::Meta linesOf(const uint8_t *data, size_t size)
{
    hx6620_acqSettings::Meta meta;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1String(": "));
        meta.append(colon < 0 ? qMakePair(line, QString()) : qMakePair(line.left(colon), line.mid(colon + 2)));
    }
    return meta;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    hx6620_acqSettings s;
    if (!hx6620_acqSettings::fromMeta(linesOf(data, size), s).isEmpty() || !s.check().isEmpty())
        return 0;
    hx6620_acqSettings::Meta meta = s.toMeta();
    meta.append({QStringLiteral("scans"), QString::number(s.scans)});
    hx6620_acqSettings back;
    if (!hx6620_acqSettings::fromMeta(meta, back).isEmpty())
        fail("its own lines are refused");
    // Disabled channels are not written: compare what the lines carry.
    for (int i = 0; i < hx6620_cardFacts::channels; ++i)
        if (!s.channel[i].enabled)
            s.channel[i] = back.channel[i];
    if (back != s)
        fail("the lines do not give the same settings back");
    return 0;
}
