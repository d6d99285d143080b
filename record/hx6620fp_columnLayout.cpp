/*
 * Works out from the header rows of a text record which column holds what and how its numbers are
 * scaled. separatorOf and split cut a line into fields, and isColumnNumbers and isUnitsRow
 * recognise two special kinds of row. set then fixes the separator, the decimal mark, a leading
 * index column and the time unit, and calls setValues last, since the positions of the value
 * columns follow from those choices.
 */
#include "hx6620fp_columnLayout.h"

#include "hx6620fp_recordFile.h"

#include <cstring>
#include <string>

namespace {

const QString kMicro = QString::fromUtf8("\xC2\xB5");  // micro sign
const QString kMu = QString::fromUtf8("\xCE\xBC");     // Greek small mu

// The text inside one pair of brackets or parentheses around all of text, trimmed.
bool bracketed(const QString &text, QString &inner)
{
    // Works on a copy, so text and inner may be the same string, as in several calls below. On
    // failure inner keeps its value, so a unit written without brackets survives such a call.
    const QString t = text.trimmed();
    if (t.size() < 2 || !((t.startsWith('(') && t.endsWith(')')) || (t.startsWith('[') && t.endsWith(']'))))
        return false;
    inner = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// Seconds per unit of a time unit's name; 0 for an unknown one.
double secondsDivisor(const QString &unit)
{
    // The result counts how many of the unit make one second, 1e3 for ms. An empty unit counts as
    // seconds.
    if (unit.isEmpty() || unit == QLatin1String("s") || unit == QLatin1String("sec"))
        return 1.0;
    if (unit == QLatin1String("ms"))
        return 1e3;
    if (unit == QLatin1String("us") || unit == kMicro + 's' || unit == kMu + 's')
        return 1e6;
    if (unit == QLatin1String("ns"))
        return 1e9;
    return 0.0;
}

// A time column's name ("t", "time", "time_ms", "Time (us)", "Time [ns]"), with the unit it
// names; false for any other name.
bool timeName(const QString &name, QString &unit)
{
    const QString lower = name.trimmed().toLower();
    // "time" is tried before "t", which it also starts with. A word such as "temp" passes here
    // with base 1, but its rest "emp" is neither empty, nor led by '_', nor bracketed, so it is
    // refused below.
    const int base = lower.startsWith(QLatin1String("time")) ? 4 : lower.startsWith('t') ? 1 : 0;
    if (base == 0)
        return false;
    const QString rest = name.trimmed().mid(base);
    unit.clear();
    if (rest.isEmpty())
        return true;
    if (rest.startsWith('_')) {
        unit = rest.mid(1).trimmed();
        return true;
    }
    return bracketed(rest, unit);
}

// A value column's unit as volts or another unit, with the divisor that gives it. In brackets
// (other tools' form) mV and µV are scaled to volts; after '_' (the program's own chN_<unit>)
// the unit stays as written.
struct Unit {
    QString name;
    double divisor = 1.0;
};
Unit valueUnit(const QString &text, bool scaled)
{
    // A column headed "(mV)" becomes V with divisor 1e3, so 1500 stands for 1.5 V; "ch3_mV" stays
    // mV with divisor 1.
    if (scaled && text == QLatin1String("mV"))
        return {QStringLiteral("V"), 1e3};
    if (scaled && (text == QLatin1String("uV") || text == kMicro + 'V' || text == kMu + 'V'))
        return {QStringLiteral("V"), 1e6};
    return {text, 1.0};
}

// The channel (1..4) a value column's name gives ("ch2", "CH2 (V)", "Channel 2", "ch3_mV"), or
// 0; with the unit it states and whether it is in brackets.
int channelName(const QString &name, QString &unit, bool &inBrackets)
{
    const QString t = name.trimmed();
    const QString lower = t.toLower();
    // The longer prefix goes first because "channel" also starts with "ch". For "Channel 2" at is
    // 7, then 8 after the space, where the digit stands.
    int at = lower.startsWith(QLatin1String("channel")) ? 7 : lower.startsWith(QLatin1String("ch")) ? 2 : -1;
    unit.clear();
    inBrackets = false;
    if (at < 0)
        return 0;
    if (at < t.size() && t.at(at) == ' ')
        ++at;
    if (at >= t.size() || t.at(at) < '1' || t.at(at) > QChar('0' + hx6620fp_recordFile::maxChannels))
        return 0;
    const int ch = t.at(at).unicode() - '0';
    const QString rest = t.mid(at + 1);
    if (rest.isEmpty())
        return ch;
    if (rest.startsWith('_')) {
        unit = rest.mid(1).trimmed();
        return ch;
    }
    inBrackets = bracketed(rest, unit);
    // Other text after the digit refuses the name: "ch12" leaves "2" and gives 0, not channel 1.
    return inBrackets ? ch : 0;
}

// The unit a name of any other column ends with in brackets ("Voltage (mV)").
QString trailingUnit(const QString &name)
{
    const QString t = name.trimmed();
    const int open = t.endsWith(')') ? t.lastIndexOf('(') : t.endsWith(']') ? t.lastIndexOf('[') : -1;
    QString unit;
    if (open > 0)
        bracketed(t.mid(open), unit);
    return unit;
}

} // namespace

char hx6620fp_columnLayout::separatorOf(const char *first, const char *last)
{
    // The order decides when several occur: "0,5;1,2" is split at ';', which leaves its commas as
    // decimal marks.
    for (char d : {';', '\t', ','})
        if (std::memchr(first, d, static_cast<size_t>(last - first)))
            return d;
    return 0;
}

void hx6620fp_columnLayout::split(const char *first, const char *last, char sep, std::vector<Field> &out)
{
    out.clear();
    const bool tabIsBlank = sep != '\t';
    auto blank = [&](char c) { return c == ' ' || (tabIsBlank && c == '\t'); };
    const char *start = first;
    // The loop also visits last itself, so that the final field is closed without a separator
    // after it. The fields point into the caller's text, which must outlive them.
    for (const char *p = first;; ++p) {
        if (p != last && *p != sep)
            continue;
        const char *a = start, *b = p;
        while (a < b && blank(*a))
            ++a;
        while (b > a && blank(b[-1]))
            --b;
        if (b - a >= 2 && *a == '"' && b[-1] == '"') {
            ++a;
            --b;
        }
        out.push_back({a, b});
        if (p == last)
            break;
        start = p + 1;
    }
    // A separator at the end of the line adds no column: "1,2," gives two fields. Just one empty
    // field is dropped, and a lone empty field stays.
    if (out.size() >= 2 && out.back().empty())
        out.pop_back();
}

bool hx6620fp_columnLayout::parseNumber(const Field &f, bool decimalComma, double &out)
{
    // Without a comma to replace, the field is parsed in place; otherwise a copy is changed, "0,5"
    // to "0.5", and the line itself stays as it was.
    if (!decimalComma || !std::memchr(f.first, ',', static_cast<size_t>(f.last - f.first)))
        return hx6620fp_recordFile::parseNumber(f.first, f.last, out);
    std::string text(f.first, f.last);
    for (char &c : text)
        if (c == ',')
            c = '.';
    return hx6620fp_recordFile::parseNumber(text.data(), text.data() + text.size(), out);
}

bool hx6620fp_columnLayout::isColumnNumbers(const std::vector<Field> &fields)
{
    if (fields.size() < 2)
        return false;
    // The row must read exactly 0, 1, 2 and so on from the first field.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].text() != QString::number(i))
            return false;
    return true;
}

bool hx6620fp_columnLayout::isUnitsRow(const std::vector<Field> &fields)
{
    if (fields.size() < 2)
        return false;
    double v;
    for (const Field &f : fields)
        if (parseNumber(f, true, v))
            return false;
    // An index column has no unit, so in a row such as ",ms,mV" the time unit is in the second
    // field.
    const Field &time = fields[0].empty() && fields.size() >= 3 ? fields[1] : fields[0];
    QString unit = time.text().trimmed();
    bracketed(unit, unit);
    // The test for empty is needed because secondsDivisor takes an empty unit as seconds.
    return !unit.isEmpty() && secondsDivisor(unit) != 0.0;
}

// On a false return error holds the reason and the layout may be partly set, so it must not be
// used.
bool hx6620fp_columnLayout::set(char separator, int fields, const QStringList &names, const QStringList &units,
                                QString *error)
{
    sep = separator;
    // A comma can be a decimal mark only where it does not separate fields.
    decimalComma = sep != ',';
    count = fields;
    QString unused;
    // The size tests come first and guard names[0] and names[1]. ",Time,CH1" and "n,time,ch1" have
    // an index column; "time,t,ch1" has none, as its first name is itself a time name.
    index = names.size() == count && count >= 3 &&
            (names[0].trimmed().isEmpty() || (timeName(names[1], unused) && !timeName(names[0], unused)));
    const int n = values();
    if (n < 1) {
        *error = QStringLiteral("needs a time column and at least one value column, separated by commas.");
        return false;
    }
    if (n > hx6620fp_recordFile::maxChannels) {
        *error = QStringLiteral("%1 value columns; a record holds at most %2 channels.")
                     .arg(n)
                     .arg(hx6620fp_recordFile::maxChannels);
        return false;
    }
    // The time unit: from the row of units, else from the name.
    QString tUnit = units.value(timeField()).trimmed();
    if (!tUnit.isEmpty())
        bracketed(tUnit, tUnit);
    else if (!timeName(names.value(timeField()), tUnit))
        tUnit.clear();
    timeDivisor = secondsDivisor(tUnit);
    // Stops an unknown unit here, so that no divisor of 0 is kept after success.
    if (timeDivisor == 0.0) {
        *error = QStringLiteral("the time unit \"%1\" is not known; s, ms, us, %2s and ns are.").arg(tUnit, kMicro);
        return false;
    }
    return setValues(names, units, error);
}

bool hx6620fp_columnLayout::setValues(const QStringList &names, const QStringList &units, QString *error)
{
    const int n = values();
    valueDivisor.assign(static_cast<size_t>(n), 1.0);
    channel.assign(static_cast<size_t>(n), 0);
    unit.clear();
    bool named = true;
    int seen = 0;
    for (int c = 0; c < n; ++c) {
        const int f = timeField() + 1 + c;
        QString text;
        bool inBrackets = false;
        const int ch = channelName(names.value(f), text, inBrackets);
        if (ch == 0) {
            text = trailingUnit(names.value(f));
            // trailingUnit finds units in brackets only, so "Voltage (mV)" is scaled to volts as
            // well.
            inBrackets = true;
        }
        QString given = units.value(f).trimmed();
        // An entry in the units row replaces the unit from the name and is scaled as if bracketed.
        if (!given.isEmpty()) {
            bracketed(given, given);
            text = given;
            inBrackets = true;
        }
        // Bit ch - 1 of seen marks a channel already taken, so a second "ch1" clears named just as
        // a column without a channel does.
        named = named && ch > 0 && !(seen & (1 << (ch - 1)));
        seen |= ch > 0 ? 1 << (ch - 1) : 0;
        channel[static_cast<size_t>(c)] = ch - 1;
        // A column without a unit agrees with any other.
        if (text.isEmpty())
            continue;
        const Unit u = valueUnit(text, inBrackets);
        valueDivisor[static_cast<size_t>(c)] = u.divisor;
        // Compared after scaling: "CH1 (mV)" and "CH2 (V)" are both V and agree, while "ch1_mV"
        // and "ch2_V" do not.
        if (!unit.isEmpty() && u.name != unit) {
            *error = QStringLiteral("the value columns are in different units (%1 and %2); a record holds one unit.")
                         .arg(unit, u.name);
            return false;
        }
        unit = u.name;
    }
    // One unnamed or repeated channel renumbers all columns by position, which also replaces the
    // -1 stored for unnamed ones: "ch3, level" becomes 0 and 1.
    if (!named)
        for (int c = 0; c < n; ++c)
            channel[static_cast<size_t>(c)] = c;
    return true;
}
