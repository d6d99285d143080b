#include "hx6620fp_recordReader.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

using RF = hx6620fp_recordFile;

const char *const kOwnKeys[] = {"scans", "unit", "unit_offset_V", "unit_multiplier"};
const char *const kRateKey = "sampling_rate_Hz";

// A bit for each key the writer writes itself, else 0.
int ownKeyBit(const QString &key)
{
    for (int i = 0; i < 4; ++i)
        if (key == QLatin1String(kOwnKeys[i]))
            return 1 << i;
    return 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

void trim(const char *&first, const char *&last)
{
    while (first < last && isBlank(*first))
        ++first;
    while (last > first && isBlank(last[-1]))
        --last;
}

bool isControl(const char *first, const char *last)
{
    for (const char *p = first; p < last; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 && *p != '\t')
            return true;
    return false;
}

// Size and change time of an open regular file; false for anything else.
bool fileStamp(int fd, qint64 &size, qint64 &changed)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<qint64>(st.st_size);
    changed = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// A value in the unit a divisor gives; most files need none.
inline double scaled(double v, double divisor)
{
    return divisor == 1.0 ? v : v / divisor;
}

QString numberText(double v)
{
    return QString::fromLatin1(RF::formatNumber(v));
}

} // namespace

hx6620fp_recordReader::hx6620fp_recordReader(const QString &p)
    : path(p), file(p), src(file, RF::maxLineLength)
{
}

bool hx6620fp_recordReader::fail(int line, const QString &what)
{
    const QString shown = QDir::toNativeSeparators(path);
    fault = line > 0 ? QStringLiteral("%1, line %2: %3").arg(shown).arg(line).arg(what)
                     : QStringLiteral("%1: %2").arg(shown, what);
    return false;
}

bool hx6620fp_recordReader::read(RF::Record &record, QString *error)
{
    bool ok = false;
    if (QFileInfo(path).isDir())
        fail(0, QStringLiteral("this is a folder, not a record file."));
    else if (!file.open(QIODevice::ReadOnly))
        fail(0, QStringLiteral("cannot be opened: %1.").arg(file.errorString()));
    else {
        regular = fileStamp(file.handle(), sizeAtOpen, changedAtOpen);
        ok = readLines() && finish();
        // What was read may mix two states of the file: refused whatever else was found.
        if (fileChanged())
            ok = false;
    }
    if (ok)
        record = std::move(rec);
    if (!ok && error)
        *error = fault;
    return ok;
}

// Lines until the end of the file or the first fault.
bool hx6620fp_recordReader::readLines()
{
    for (;;) {
        if (!src.fill())
            return fail(src.lineNo() + 1, QStringLiteral("cannot be read: %1.").arg(src.readError()));
        if (src.atEnd())
            break;
        if (columnsKnown && fastRows())
            continue;
        if (!line(src.take()))
            return false;
        if (lineRead)
            lineRead(src.lineNo());
    }
    if (!columnsKnown && !texts.empty())
        return settleColumns(nullptr, nullptr, 0);
    return true;
}

// As many rows of plain numbers as are in memory, up to the first other line; false for none.
bool hx6620fp_recordReader::fastRows()
{
    bool any = false;
    while (rows < RF::maxScans && !src.atEnd() &&
           (src.inputDone() || src.end() - src.here() >= RF::maxLineLength + 2) && fastRow()) {
        any = true;
        if (lineRead)
            lineRead(src.lineNo());
    }
    return any;
}

// A row of plain numbers straight into the record; false, with nothing read, for anything
// else (quotes, comments, faults), which the exact path then judges.
bool hx6620fp_recordReader::fastRow()
{
    const char *const start = src.here(), *const end = src.end();
    const char sep = layout.sep;
    const bool tabIsBlank = sep != '\t';
    auto skipBlanks = [&](const char *p) {
        while (p < end && (*p == ' ' || (tabIsBlank && *p == '\t')))
            ++p;
        return p;
    };
    double vals[RF::maxChannels + 2];
    const char *p = start;
    for (int c = 0; c < layout.count; ++c) {
        p = skipBlanks(p);
        if (p < end && *p == '+' && ++p < end && *p == '-')
            return false;
        const auto res = std::from_chars(p, end, vals[c]);
        if (res.ec != std::errc() || res.ptr == p || !std::isfinite(vals[c]))
            return false;
        p = skipBlanks(res.ptr);
        if (c + 1 < layout.count || (p < end && *p == sep)) {
            if (p == end || *p != sep)
                return false;
            p = c + 1 < layout.count ? p + 1 : skipBlanks(p + 1);
        }
    }
    // The line end: LF, CRLF, a CR alone, or the end of the file.
    const char *textEnd = p, *next = p;
    if (p < end && *p == '\r')
        next = p + 1 < end && p[1] == '\n' ? (textEnd = p + 1) + 1 : p + 1;
    else if (p < end && *p == '\n')
        next = p + 1;
    else if (p < end || !src.inputDone())
        return false;
    if (textEnd - start > RF::maxLineLength || !store(vals, false))
        return false;
    src.advance(next, next != p);
    return true;
}

// A line by the exact path: every check in order.
bool hx6620fp_recordReader::line(const hx6620fp_lineSource::Line &l)
{
    const int lineNo = src.lineNo();
    if (l.tooLong)
        return fail(lineNo, QStringLiteral("the line is longer than %1 characters.").arg(RF::maxLineLength));
    if (isControl(l.first, l.last))
        return fail(lineNo, QStringLiteral("binary data, not text."));
    const char *first = l.first, *last = l.last;
    trim(first, last);
    if (first == last || *first == '#')
        return otherLine(first, last, lineNo);
    return columnsKnown ? dataLine(l.first, l.last, lineNo) : headLine(l.first, l.last, lineNo);
}

// A blank or comment line; before anything else "# key: value" describes the record.
bool hx6620fp_recordReader::otherLine(const char *first, const char *last, int lineNo)
{
    const bool describing = !columnsKnown && texts.empty();
    QString key, text;
    int colon = -1;
    if (first != last) {
        text = QString::fromUtf8(first + 1, static_cast<int>(last - first - 1));
        colon = describing ? text.indexOf(QLatin1Char(':')) : -1;
        if (colon > 0)
            key = text.left(colon).trimmed();
        if (!columnsKnown)
            lastComment = {QByteArray(first + 1, static_cast<int>(last - first - 1)), lineNo};
    }
    // The first line of each key the writer adds itself is not counted, so that a file read
    // within the limit is within it again once saved.
    const int own = colon > 0 ? ownKeyBit(key) : 0;
    const bool exempt = own && !(ownSeen & own);
    ownSeen |= own;
    if (!exempt && ++others > RF::maxOtherLines)
        return fail(lineNo, QStringLiteral("more than %1 comment or blank lines.").arg(RF::maxOtherLines));
    if (colon > 0) {
        rec.meta.append({key, text.mid(colon + 1).trimmed()});
        metaLines.append(lineNo);
    }
    return true;
}

// A line before the first scan: a spreadsheet's "sep=" line, a text line (preamble, header,
// units), or the first scan.
bool hx6620fp_recordReader::headLine(const char *first, const char *last, int lineNo)
{
    const bool firstLine = texts.empty() && lineNo == 1;
    const char *a = first, *b = last;
    trim(a, b);
    if (firstLine && b - a == 5 && QByteArray(a, 4).toLower() == "sep=") {
        forcedSep = a[4];
        return true;
    }
    const char sep = forcedSep ? forcedSep : Layout::separatorOf(first, last);
    Layout::split(first, last, sep ? sep : '\n', fields);
    double v;
    const bool scan = Layout::parseNumber(fields[0], sep != ',', v) && !(texts.empty() && Layout::isColumnNumbers(fields));
    if (!scan)
        return keepText(first, last, lineNo);
    return settleColumns(first, last, lineNo) && dataLine(first, last, lineNo);
}

bool hx6620fp_recordReader::keepText(const char *first, const char *last, int lineNo)
{
    lastComment = TextLine();
    if (texts.size() == 2) {
        if (!preambleRow(texts.front()))
            return false;
        texts.erase(texts.begin());
    }
    texts.push_back({QByteArray(first, static_cast<int>(last - first)), lineNo});
    return true;
}

// A row before the header, kept as a describing line: its first field the key, the others
// the value.
bool hx6620fp_recordReader::preambleRow(const TextLine &t)
{
    if (++others > RF::maxOtherLines)
        return fail(t.line, QStringLiteral("more than %1 comment or blank lines.").arg(RF::maxOtherLines));
    const char *first = t.text.constData(), *last = first + t.text.size();
    const char sep = forcedSep ? forcedSep : Layout::separatorOf(first, last);
    Layout::split(first, last, sep ? sep : '\n', fields);
    // As the writer would write it again: no ':' in the key.
    const QString key = fields[0].text().replace(QLatin1Char(':'), QLatin1Char('_')).trimmed();
    QStringList value;
    for (size_t i = 1; i < fields.size(); ++i)
        if (!fields[i].empty())
            value << fields[i].text();
    if (!key.isEmpty() && !ownKeyBit(key)) {
        rec.meta.append({key, value.join(QLatin1Char(' ')).trimmed()});
        metaLines.append(t.line);
    }
    return true;
}

// Decides the columns at the first scan (or at the end without one): the last text line is
// the header, or a row of units below it; without one, a comment line just before the scan
// with as many fields.
bool hx6620fp_recordReader::settleColumns(const char *dataFirst, const char *dataLast, int dataLine)
{
    columnsKnown = true;
    TextLine header, units;
    if (!texts.empty()) {
        const TextLine &lastText = texts.back();
        const char sep = forcedSep ? forcedSep : Layout::separatorOf(lastText.text.constBegin(), lastText.text.constEnd());
        Layout::split(lastText.text.constBegin(), lastText.text.constEnd(), sep ? sep : '\n', fields);
        const bool unitsRow = texts.size() == 2 && Layout::isUnitsRow(fields);
        if (unitsRow)
            units = lastText;
        else if (texts.size() == 2 && !preambleRow(texts.front()))
            return false;
        header = unitsRow ? texts.front() : lastText;
    }
    const QByteArray &basis = header.line ? header.text : QByteArray(dataFirst, static_cast<int>(dataLast - dataFirst));
    const int line = header.line ? header.line : dataLine;
    const char sep = forcedSep ? forcedSep : Layout::separatorOf(basis.constBegin(), basis.constEnd());
    if (!sep)
        return fail(line, QStringLiteral("needs a time column and at least one value column, separated by commas."));
    Layout::split(basis.constBegin(), basis.constEnd(), sep, fields);
    const int count = static_cast<int>(fields.size());
    QStringList names, unitNames;
    for (const auto &f : fields)
        names << f.text();
    if (!header.line) {
        names.clear();
        if (lastComment.line) {
            Layout::split(lastComment.text.constBegin(), lastComment.text.constEnd(), sep, fields);
            double v;
            if (static_cast<int>(fields.size()) == count && !Layout::parseNumber(fields[0], sep != ',', v))
                for (const auto &f : fields)
                    names << f.text();
        }
    }
    if (units.line) {
        Layout::split(units.text.constBegin(), units.text.constEnd(), sep, fields);
        for (const auto &f : fields)
            unitNames << f.text();
    }
    QString error;
    if (!layout.set(sep, count, names, unitNames, &error))
        return fail(line, error);
    // Room for as many scans as lines like the first fit in the file.
    if (dataFirst && regular) {
        const qint64 guess = sizeAtOpen / (dataLast - dataFirst + 1) + 1;
        const size_t room = static_cast<size_t>(std::min<qint64>(guess, RF::maxScans));
        rec.time.reserve(room);
        for (int c = 0; c < layout.values(); ++c)
            values[c].reserve(room);
    }
    return true;
}

bool hx6620fp_recordReader::dataLine(const char *first, const char *last, int lineNo)
{
    Layout::split(first, last, layout.sep, fields);
    if (static_cast<int>(fields.size()) != layout.count)
        return fail(lineNo, QStringLiteral("%1 columns where the file has %2.").arg(fields.size()).arg(layout.count));
    if (rows >= RF::maxScans)
        return fail(lineNo, QStringLiteral("more than %1 scans; the card's largest record has %1.").arg(RF::maxScans));
    double vals[RF::maxChannels + 2] = {};
    for (int c = layout.index ? 1 : 0; c < layout.count; ++c) {
        const Layout::Field &f = fields[static_cast<size_t>(c)];
        double v;
        if (!Layout::parseNumber(f, layout.decimalComma, v))
            return fail(lineNo, QStringLiteral("column %1 is not a number: \"%2\".").arg(c + 1).arg(f.text().left(40)));
        if (!std::isfinite(v))
            return fail(lineNo, QStringLiteral("column %1 is not a finite number: \"%2\".").arg(c + 1).arg(f.text()));
        const double t = scaled(v, layout.timeDivisor);
        if (c == layout.timeField() && rows > 0 && !(t > prevTime))
            return fail(lineNo, QStringLiteral("the time %1 s does not come after %2 s.")
                                    .arg(numberText(t), numberText(prevTime)));
        vals[c] = v;
    }
    return store(vals, true);
}

// Appends the scan of a line's fields; on the fast path false, with nothing stored, when the
// time does not come after the last.
bool hx6620fp_recordReader::store(const double *vals, bool exact)
{
    const double t = scaled(vals[layout.timeField()], layout.timeDivisor);
    if (!exact && rows > 0 && !(t > prevTime))
        return false;
    rec.time.push_back(t);
    const int first = layout.timeField() + 1;
    for (int c = 0; c < layout.values(); ++c)
        values[c].push_back(scaled(vals[first + c], layout.valueDivisor[static_cast<size_t>(c)]));
    prevTime = t;
    ++rows;
    return true;
}

// A file that changed between its opening and the end of the read.
bool hx6620fp_recordReader::fileChanged()
{
    qint64 size = 0, changed = 0;
    if (!regular || !fileStamp(file.handle(), size, changed))
        return false;
    const bool grew = src.atEnd() && size > src.consumed();
    if (size == sizeAtOpen && changed == changedAtOpen && !grew)
        return false;
    if (grew && !src.lastHadEnd())
        fail(src.lineNo(), QStringLiteral("the last line is cut short: the file changed while it was read."));
    else
        fail(0, QStringLiteral("the file changed while it was read; open it again once it is complete."));
    return true;
}

// What the writer's own describing lines say; the others are kept.
bool hx6620fp_recordReader::describedBy()
{
    QVector<QPair<QString, QString>> kept;
    bool haveUnit = false, haveOffset = false, haveMult = false;
    for (int i = 0; i < rec.meta.size(); ++i) {
        const QString &key = rec.meta[i].first;
        const QByteArray value = rec.meta[i].second.toUtf8();
        double v = 0.0;
        const bool isNumber = RF::parseNumber(value.constData(), value.constData() + value.size(), v);
        const bool finite = isNumber && std::isfinite(v);
        if (key == QLatin1String("scans")) {
            if (!isNumber || v != static_cast<double>(rows))
                return fail(metaLines[i],
                            QStringLiteral("the file says %1 scans but holds %2.").arg(rec.meta[i].second).arg(rows));
        } else if (key == QLatin1String("unit")) {
            rec.unit = rec.meta[i].second;
            haveUnit = true;
        } else if (key == QLatin1String("unit_offset_V") || key == QLatin1String("unit_multiplier")) {
            if (!finite)
                return fail(metaLines[i], QStringLiteral("%1 is not a finite number.").arg(key));
            const bool offset = key == QLatin1String("unit_offset_V");
            (offset ? rec.unitOffset : rec.unitMult) = v;
            (offset ? haveOffset : haveMult) = true;
        } else {
            if (key == QLatin1String(kRateKey) && finite && v > 0.0)
                rec.sampleRate = v;
            kept.append(rec.meta[i]);
        }
    }
    rec.meta = kept;
    // Without unit lines the column names tell the unit.
    if (!haveUnit && !haveOffset && !haveMult && !layout.unit.isEmpty())
        rec.unit = layout.unit;
    rec.customUnit = haveOffset || haveMult || rec.unit != QLatin1String("V");
    if (!rec.customUnit) {
        rec.unit = QStringLiteral("V");
        rec.unitOffset = 0.0;
        rec.unitMult = 1.0;
    }
    return true;
}

bool hx6620fp_recordReader::finish()
{
    if (src.lineNo() == 0)
        return fail(0, QStringLiteral("the file is empty."));
    if (rows == 0)
        return fail(src.lineNo(), QStringLiteral("the file holds no scans."));
    if (!describedBy())
        return false;
    const RF::Samples &t = rec.time;
    if (rec.sampleRate == 0.0 && t.size() >= 2) {
        const double rate = 1.0 / (t[1] - t[0]);
        if (std::isfinite(rate) && rate > 0.0)
            rec.sampleRate = rate;
    }
    // Value blocks in ascending channel order.
    rec.chanPattern = 0;
    for (int ch : layout.channel)
        rec.chanPattern |= 1 << ch;
    rec.values.reserve(static_cast<size_t>(rows) * layout.channel.size());
    for (int ch = 0; ch < RF::maxChannels; ++ch)
        for (size_t c = 0; c < layout.channel.size(); ++c)
            if (layout.channel[c] == ch)
                rec.values.insert(rec.values.end(), values[c].begin(), values[c].end());
    return true;
}
