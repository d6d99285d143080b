/*
 * Compares, checks and converts the settings of one acquisition. Choices are held as ints that
 * index the name lists near the end, and the same lists supply the text of a record's lines, so
 * both directions of the conversion depend on them. toMeta writes the lines; fromMeta hands each
 * line to a channel or run reader and fills a scratch object first. Reading only makes sure that
 * values parse, so a number it accepts can still be out of range until check has passed it.
 */
#include "hx6620_acqSettings.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace facts = hx6620_cardFacts;

namespace {

// Index of text among names, -1 when it is none of them.
int choiceIndex(const QStringList &names, const QString &text)
{
    // Blanks around the text are dropped, but the match is exact and case-sensitive: "DC" gives 0
    // where "dc" gives -1.
    return static_cast<int>(names.indexOf(text.trimmed()));
}

// An empty result means the value is within lo..hi, both ends included; check chains its tests on
// this.
QString inRange(const QString &field, int value, int lo, int hi)
{
    if (value >= lo && value <= hi)
        return QString();
    return QStringLiteral("%1 %2 is outside %3..%4").arg(field).arg(value).arg(lo).arg(hi);
}

QString chanKey(int i, const char *what)
{
    return QStringLiteral("ch%1_%2").arg(i + 1).arg(QLatin1String(what));
}

// The channel index (0..3) of a chN_ key, -1 for any other key.
int channelOfKey(const QString &key)
{
    // The size test comes first because at(3) needs a fourth character. "ch12_gain" has '2' in
    // that place and so counts as no channel key.
    if (key.size() < 4 || !key.startsWith(QLatin1String("ch")) || key.at(3) != QLatin1Char('_'))
        return -1;
    // digitValue gives -1 for a non-digit, which the lower bound rejects along with "ch0_".
    const int n = key.at(2).digitValue();
    return n >= 1 && n <= facts::channels ? n - 1 : -1;
}

bool parseDouble(const QString &text, double &out)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    const char *first = bytes.constData();
    const char *last = first + bytes.size();
    // from_chars accepts a leading minus but no plus, so a plus is stepped over here.
    if (first != last && *first == '+')
        ++first;
    const auto res = std::from_chars(first, last, out);
    // The whole text must be used up: "0.25 V" stops at the blank and is refused. "nan" and "inf"
    // do parse, which is why readChannelLine tests the offset with isfinite.
    return res.ec == std::errc() && res.ptr == last && first != last;
}

bool parseInt(const QString &text, int &out)
{
    bool ok = false;
    out = text.trimmed().toInt(&ok);
    return ok;
}

// Reads one chN_ line into the channel; false when its value is not understood.
bool readChannelLine(const QString &what, const QString &value, hx6620_acqSettings::Channel &c)
{
    // A choice stores its index both here and in the channel, so an unknown name shows as -1 at
    // the end. Gain and offset return directly, and an unknown key returns true so that it is
    // ignored.
    int index = -1;
    if (what == QLatin1String("source"))
        index = c.source = choiceIndex(hx6620_acqSettings::sourceNames(), value);
    else if (what == QLatin1String("coupling"))
        index = c.coupling = choiceIndex(hx6620_acqSettings::couplingNames(), value);
    else if (what == QLatin1String("termination"))
        index = c.termination = choiceIndex(hx6620_acqSettings::terminationNames(), value);
    else if (what == QLatin1String("gain"))
        return parseInt(value, c.gain) && c.gain >= 0;
    else if (what == QLatin1String("offset_V"))
        return parseDouble(value, c.offset) && std::isfinite(c.offset);
    else
        return true;
    return index >= 0;
}

// Reads one line of the run's settings; false when its value is not understood.
bool readRunLine(const QString &key, const QString &value, hx6620_acqSettings &s)
{
    // Starts at 0, not -1, so that a key matching no branch counts as read and is ignored.
    int index = 0;
    if (key == QLatin1String("scans"))
        return parseInt(value, s.scans);
    if (key == QLatin1String("decimation"))
        return parseInt(value, s.decimation);
    if (key == QLatin1String("clock"))
        index = s.clock = choiceIndex(hx6620_acqSettings::clockNames(), value);
    else if (key == QLatin1String("synch"))
        index = s.synch = choiceIndex(hx6620_acqSettings::synchNames(), value);
    else if (key == QLatin1String("trigger"))
        index = s.trigger = choiceIndex(hx6620_acqSettings::triggerNames(), value);
    else if (key == QLatin1String("start"))
        index = s.start = choiceIndex(hx6620_acqSettings::startNames(), value);
    return index >= 0;
}

} // namespace

bool hx6620_acqSettings::Channel::operator==(const Channel &o) const
{
    return enabled == o.enabled && source == o.source && coupling == o.coupling && gain == o.gain &&
           offset == o.offset && termination == o.termination;
}

bool hx6620_acqSettings::operator==(const hx6620_acqSettings &o) const
{
    // Disabled channels are compared too, so settings that give the same toMeta lines can still be
    // unequal.
    for (int i = 0; i < facts::channels; ++i)
        if (channel[i] != o.channel[i])
            return false;
    return scans == o.scans && decimation == o.decimation && clock == o.clock && synch == o.synch &&
           trigger == o.trigger && start == o.start;
}

int hx6620_acqSettings::chanPattern() const
{
    // Channels 1 and 3 enabled give 1 | 4 = 5.
    int pattern = 0;
    for (int i = 0; i < facts::channels; ++i)
        if (channel[i].enabled)
            pattern |= 1 << i;
    return pattern;
}

int hx6620_acqSettings::enabledChannels() const
{
    int n = 0;
    for (const Channel &c : channel)
        n += c.enabled ? 1 : 0;
    return n;
}

int hx6620_acqSettings::triggerSource() const
{
    // The driver's numbering skips 1, so every choice but None moves up by one.
    return trigger == 0 ? 0 : trigger + 1;
}

QString hx6620_acqSettings::check() const
{
    QString bad;
    // The || chain stops at the first test that puts a message in bad, so the order of the tests
    // decides which fault is reported.
    if (!(bad = inRange(QStringLiteral("scans"), scans, 0, facts::maxScanSetting)).isEmpty() ||
        !(bad = inRange(QStringLiteral("decimation"), decimation, facts::minDecim, facts::maxDecim)).isEmpty() ||
        !(bad = inRange(QStringLiteral("clock"), clock, 0, 1)).isEmpty() ||
        !(bad = inRange(QStringLiteral("synch"), synch, 0, 1)).isEmpty() ||
        !(bad = inRange(QStringLiteral("trigger"), trigger, 0, 3)).isEmpty() ||
        !(bad = inRange(QStringLiteral("start"), start, 0, 1)).isEmpty())
        return bad;
    // Disabled channels are checked as well; a bad value there fails the whole settings.
    for (int i = 0; i < facts::channels; ++i) {
        const Channel &c = channel[i];
        const QString ch = QStringLiteral("ch%1 ").arg(i + 1);
        if (!(bad = inRange(ch + QStringLiteral("source"), c.source, 0, 3)).isEmpty() ||
            !(bad = inRange(ch + QStringLiteral("coupling"), c.coupling, 0, 1)).isEmpty() ||
            !(bad = inRange(ch + QStringLiteral("gain"), c.gain, 0, 65535)).isEmpty() ||
            !(bad = inRange(ch + QStringLiteral("termination"), c.termination, 0, 1)).isEmpty())
            return bad;
        // Written so that NaN fails too.
        if (!(c.offset >= facts::minOffset && c.offset <= facts::maxOffset))
            return QStringLiteral("%1offset %2 V is outside %3..%4 V")
                .arg(ch, numberText(c.offset), numberText(facts::minOffset), numberText(facts::maxOffset));
    }
    return QString();
}

hx6620_acqSettings::Meta hx6620_acqSettings::toMeta() const
{
    Meta meta;
    // An index outside the list gives an empty text instead of a bad access; fromMeta refuses such
    // a line, as no choice has an empty name.
    auto name = [](const QStringList &names, int i) { return i >= 0 && i < names.size() ? names[i] : QString(); };
    meta.append({QStringLiteral("decimation"), QString::number(decimation)});
    meta.append({QStringLiteral("clock"), name(clockNames(), clock)});
    meta.append({QStringLiteral("synch"), name(synchNames(), synch)});
    meta.append({QStringLiteral("trigger"), name(triggerNames(), trigger)});
    meta.append({QStringLiteral("start"), name(startNames(), start)});
    for (int i = 0; i < facts::channels; ++i) {
        const Channel &c = channel[i];
        // Leaving out the lines is what marks a channel as disabled for fromMeta; its other fields
        // are not kept.
        if (!c.enabled)
            continue;
        meta.append({chanKey(i, "source"), name(sourceNames(), c.source)});
        meta.append({chanKey(i, "coupling"), name(couplingNames(), c.coupling)});
        meta.append({chanKey(i, "gain"), QString::number(c.gain)});
        meta.append({chanKey(i, "offset_V"), numberText(c.offset)});
        meta.append({chanKey(i, "termination"), name(terminationNames(), c.termination)});
    }
    return meta;
}

QString hx6620_acqSettings::fromMeta(const Meta &meta, hx6620_acqSettings &out)
{
    // Fields without a line end up with their defaults, not with what out held before. When a key
    // is repeated, the last line wins.
    hx6620_acqSettings s;
    for (Channel &c : s.channel)
        c.enabled = false;
    for (const auto &kv : meta) {
        const int chan = channelOfKey(kv.first);
        bool ok = true;
        if (chan >= 0) {
            // A chN_ prefix alone enables the channel, even when readChannelLine ignores the rest
            // of the key.
            s.channel[chan].enabled = true;
            ok = readChannelLine(kv.first.mid(4), kv.second, s.channel[chan]);
        } else {
            ok = readRunLine(kv.first, kv.second, s);
        }
        if (!ok)
            return QStringLiteral("%1: \"%2\" is not understood").arg(kv.first, kv.second);
    }
    out = s;
    return QString();
}

QStringList hx6620_acqSettings::sourceNames()
{
    // The position in each of these lists is the stored value, and the spelling is what fromMeta
    // matches. Reordering changes what a setting means; respelling makes existing records
    // unreadable.
    return {QStringLiteral("Differential"), QStringLiteral("Single-Ended"), QStringLiteral("Volt Ref"),
            QStringLiteral("Ground")};
}

QStringList hx6620_acqSettings::couplingNames()
{
    return {QStringLiteral("DC"), QStringLiteral("AC")};
}

QStringList hx6620_acqSettings::terminationNames()
{
    return {QStringLiteral("50 Ohm"), QStringLiteral("1 Mohm")};
}

QStringList hx6620_acqSettings::clockNames()
{
    return {QStringLiteral("Internal"), QStringLiteral("External")};
}

QStringList hx6620_acqSettings::synchNames()
{
    return clockNames();
}

QStringList hx6620_acqSettings::triggerNames()
{
    return {QStringLiteral("None"), QStringLiteral("External High"), QStringLiteral("External Low"),
            QStringLiteral("Motherboard")};
}

QStringList hx6620_acqSettings::startNames()
{
    return {QStringLiteral("Immediately"), QStringLiteral("By trigger")};
}

QString hx6620_acqSettings::numberText(double v)
{
    char tmp[64];
    const double a = std::fabs(v);
    // Outside this range fixed notation would run to long rows of zeros, so to_chars picks the
    // shorter form: 0.00005 becomes "5e-05". NaN fails both comparisons and takes that way too.
    const bool plain = a == 0.0 || (a >= 1e-4 && a < 1e15);
    const auto res = plain ? std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed)
                           : std::to_chars(tmp, tmp + sizeof tmp, v);
    if (res.ec != std::errc())
        return QStringLiteral("nan");
    return QString::fromLatin1(tmp, static_cast<int>(res.ptr - tmp));
}
