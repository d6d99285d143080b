#include "hx6620fp_recordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <system_error>

namespace {

// Output is handed to the file in pieces of this size, each write checked.
const int kChunk = 1 << 20;

const char *const kScansKey = "scans";
const char *const kUnitKey = "unit";
const char *const kUnitOffsetKey = "unit_offset_V";
const char *const kUnitMultKey = "unit_multiplier";
const char *const kRateKey = "sampling_rate_Hz";

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A value or key on one comment line: no line breaks; keys also without ':'.
QByteArray oneLine(const QString &text, bool key)
{
    QByteArray out = text.toUtf8();
    for (char &c : out)
        if (c == '\n' || c == '\r' || (key && c == ':'))
            c = key ? '_' : ' ';
    return out.trimmed();
}

// The unit as part of a column name: nothing that splits a field or a line.
QByteArray columnUnit(const QString &unit)
{
    QByteArray out = unit.toUtf8();
    for (char &c : out)
        if (c == ',' || c == ';' || c == '\t' || c == '"' || c == '\n' || c == '\r' || c == '#')
            c = '_';
    return out.isEmpty() ? QByteArray("unit") : out;
}

int channelCount(int pattern)
{
    int n = 0;
    for (int i = 0; i < hx6620fp_recordFile::maxChannels; ++i)
        if (pattern & (1 << i))
            ++n;
    return n;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A field of a line, blanks and one pair of double quotes around it removed.
struct Field {
    const char *first;
    const char *last;
    QString text() const { return QString::fromUtf8(first, static_cast<int>(last - first)); }
};

void trim(const char *&first, const char *&last)
{
    while (first < last && isBlank(*first))
        ++first;
    while (last > first && isBlank(last[-1]))
        --last;
}

void splitFields(const char *first, const char *last, char delim, std::vector<Field> &out)
{
    out.clear();
    const char *start = first;
    for (const char *p = first;; ++p) {
        if (p == last || *p == delim) {
            const char *a = start, *b = p;
            trim(a, b);
            if (b - a >= 2 && *a == '"' && b[-1] == '"') {
                ++a;
                --b;
            }
            out.push_back({a, b});
            if (p == last)
                break;
            start = p + 1;
        }
    }
}

// The channel a column name gives ("ch3_V" -> 3, unit "V"), or 0.
int channelOfName(const QString &name, QString &unit)
{
    if (name.size() < 3 || !name.startsWith(QLatin1String("ch"), Qt::CaseInsensitive))
        return 0;
    const QChar d = name.at(2);
    if (d < QLatin1Char('1') || d > QLatin1Char('0' + hx6620fp_recordFile::maxChannels))
        return 0;
    if (name.size() > 3 && name.at(3) != QLatin1Char('_'))
        return 0;
    unit = name.mid(4);
    return d.unicode() - '0';
}

// Reports the short write a file-size limit or a full disk gives, whatever errorString says.
QString writeFailure(const QString &path, const QSaveFile &file)
{
    QString reason = file.errorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        reason = QStringLiteral("not all data could be written");
    return QStringLiteral("Could not write %1: %2.").arg(shownPath(path), reason);
}

// Writes n bytes; a short write is followed by one for the rest, whose failure tells the
// system's reason (a file-size limit or a full disk).
bool writeAll(QSaveFile &file, const char *data, qint64 n)
{
    while (n > 0) {
        const qint64 written = file.write(data, n);
        if (written <= 0)
            return false;
        data += written;
        n -= written;
    }
    return true;
}

class ChunkWriter
{
public:
    explicit ChunkWriter(QSaveFile &file) : file(file) { buf.reserve(kChunk + 256); }
    void append(const char *data, int n)
    {
        buf.append(data, n);
        if (buf.size() >= kChunk)
            flush();
    }
    void append(const QByteArray &data) { append(data.constData(), data.size()); }
    void append(char c)
    {
        buf.append(c);
        if (buf.size() >= kChunk)
            flush();
    }
    void number(double v)
    {
        char tmp[40];
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
        append(tmp, static_cast<int>(res.ptr - tmp));
    }
    bool flush()
    {
        if (failed || buf.isEmpty())
            return !failed;
        failed = !writeAll(file, buf.constData(), buf.size());
        buf.clear();
        return !failed;
    }
    bool failed = false;

private:
    QSaveFile &file;
    QByteArray buf;
};

void metaLine(ChunkWriter &w, const QString &key, const QByteArray &value)
{
    w.append("# ", 2);
    w.append(oneLine(key, true));
    w.append(": ", 2);
    w.append(value);
    w.append('\n');
}

} // namespace

QString hx6620fp_recordFile::Record::metaValue(const QString &key) const
{
    for (const auto &kv : meta)
        if (kv.first == key)
            return kv.second;
    return QString();
}

QByteArray hx6620fp_recordFile::formatNumber(double v)
{
    char tmp[40];
    const auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
    return QByteArray(tmp, static_cast<int>(res.ptr - tmp));
}

bool hx6620fp_recordFile::parseNumber(const char *first, const char *last, double &out)
{
    if (first < last && *first == '+')
        ++first;
    if (first == last)
        return false;
    const auto res = std::from_chars(first, last, out);
    return res.ec == std::errc() && res.ptr == last;
}

bool hx6620fp_recordFile::writeAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Could not write %1: %2.").arg(shownPath(path), file.errorString());
        return false;
    }
    for (int at = 0; at < data.size(); at += kChunk) {
        const int n = std::min(kChunk, data.size() - at);
        if (!writeAll(file, data.constData() + at, n)) {
            if (error)
                *error = writeFailure(path, file);
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Could not write %1: %2.").arg(shownPath(path), file.errorString());
        return false;
    }
    return true;
}

bool hx6620fp_recordFile::write(const QString &path, const Record &record, QString *error)
{
    const int nCols = channelCount(record.chanPattern);
    const size_t scans = record.time.size();
    if ((record.chanPattern & ~((1 << maxChannels) - 1)) || nCols == 0 || scans > static_cast<size_t>(maxScans) ||
        record.values.size() != static_cast<size_t>(nCols) * scans) {
        if (error)
            *error = QStringLiteral("Could not write %1: the record is incomplete.").arg(shownPath(path));
        return false;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Could not write %1: %2.").arg(shownPath(path), file.errorString());
        return false;
    }
    ChunkWriter w(file);
    static const QStringList own = {kScansKey, kUnitKey, kUnitOffsetKey, kUnitMultKey};
    for (const auto &kv : record.meta)
        if (!own.contains(kv.first))
            metaLine(w, kv.first, oneLine(kv.second, false));
    metaLine(w, kScansKey, QByteArray::number(static_cast<qulonglong>(scans)));
    const bool custom = record.customUnit;
    metaLine(w, kUnitKey, custom ? oneLine(record.unit, false) : QByteArray("V"));
    if (custom) {
        metaLine(w, kUnitOffsetKey, formatNumber(record.unitOffset));
        metaLine(w, kUnitMultKey, formatNumber(record.unitMult));
    }

    const QByteArray unit = custom ? columnUnit(record.unit) : QByteArray("V");
    w.append("time_s", 6);
    for (int c = 0; c < maxChannels; ++c) {
        if (!(record.chanPattern & (1 << c)))
            continue;
        char name[8];
        std::snprintf(name, sizeof name, ",ch%d_", c + 1);
        w.append(name, static_cast<int>(std::strlen(name)));
        w.append(unit);
    }
    w.append('\n');

    const double *values = record.values.data();
    for (size_t j = 0; j < scans && !w.failed; ++j) {
        w.number(record.time[j]);
        for (int k = 0; k < nCols; ++k) {
            w.append(',');
            w.number(values[static_cast<size_t>(k) * scans + j]);
        }
        w.append('\n');
    }
    if (!w.flush()) {
        if (error)
            *error = writeFailure(path, file);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Could not write %1: %2.").arg(shownPath(path), file.errorString());
        return false;
    }
    return true;
}

bool hx6620fp_recordFile::read(const QString &path, Record &record, QString *error)
{
    const QString shown = shownPath(path);
    auto fail = [&](int line, const QString &what) {
        if (error)
            *error = line > 0 ? QStringLiteral("%1, line %2: %3").arg(shown).arg(line).arg(what)
                              : QStringLiteral("%1: %2").arg(shown, what);
        return false;
    };

    if (QFileInfo(path).isDir())
        return fail(0, QStringLiteral("this is a folder, not a record file."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(0, QStringLiteral("cannot be opened: %1.").arg(file.errorString()));

    Record rec;
    std::vector<char> buf(static_cast<size_t>(maxLineLength) + 2);
    std::vector<Field> fields;
    std::vector<std::vector<double>> cols;
    QVector<int> metaLines;
    QStringList names;
    int lineNo = 0, otherLines = 0, nCols = 0;
    char delim = 0;
    bool columnsKnown = false;

    for (;;) {
        const qint64 n = file.readLine(buf.data(), static_cast<qint64>(buf.size()));
        if (n <= 0) {
            if (n < 0 && !file.atEnd() && file.error() != QFileDevice::NoError)
                return fail(lineNo + 1, QStringLiteral("cannot be read: %1.").arg(file.errorString()));
            break;
        }
        ++lineNo;
        const char *first = buf.data();
        const char *last = first + n;
        if (last[-1] != '\n' && n == static_cast<qint64>(buf.size()) - 1 && !file.atEnd())
            return fail(lineNo, QStringLiteral("the line is longer than %1 characters.").arg(maxLineLength));
        while (last > first && (last[-1] == '\n' || last[-1] == '\r'))
            --last;
        for (const char *p = first; p < last; ++p)
            if (static_cast<unsigned char>(*p) < 0x20 && *p != '\t')
                return fail(lineNo, QStringLiteral("binary data, not text."));
        trim(first, last);

        if (first == last || *first == '#') {
            if (++otherLines > maxOtherLines)
                return fail(lineNo, QStringLiteral("more than %1 comment or blank lines.").arg(maxOtherLines));
            if (first == last || columnsKnown)
                continue;
            // "# key: value" before the columns describes the record.
            const QString text = QString::fromUtf8(first + 1, static_cast<int>(last - first - 1));
            const int colon = text.indexOf(QLatin1Char(':'));
            if (colon > 0) {
                rec.meta.append({text.left(colon).trimmed(), text.mid(colon + 1).trimmed()});
                metaLines.append(lineNo);
            }
            continue;
        }

        if (!columnsKnown) {
            columnsKnown = true;
            // A semicolon separates where a comma may be a decimal comma.
            for (char d : {';', ',', '\t'})
                if (std::memchr(first, d, static_cast<size_t>(last - first))) {
                    delim = d;
                    break;
                }
            if (!delim)
                return fail(lineNo, QStringLiteral("needs a time column and at least one value column, "
                                                   "separated by commas."));
            splitFields(first, last, delim, fields);
            nCols = static_cast<int>(fields.size());
            if (nCols > maxChannels + 1)
                return fail(lineNo, QStringLiteral("%1 value columns; a record holds at most %2 channels.")
                                        .arg(nCols - 1)
                                        .arg(maxChannels));
            cols.assign(static_cast<size_t>(nCols), {});
            double probe;
            if (!parseNumber(fields[0].first, fields[0].last, probe)) {
                // A header row.
                for (const Field &f : fields)
                    names.append(f.text());
                continue;
            }
        } else {
            splitFields(first, last, delim, fields);
        }

        if (static_cast<int>(fields.size()) != nCols)
            return fail(lineNo, QStringLiteral("%1 columns where the file has %2.").arg(fields.size()).arg(nCols));
        if (static_cast<int>(cols[0].size()) >= maxScans)
            return fail(lineNo, QStringLiteral("more than %1 scans; the card's largest record has %1.").arg(maxScans));
        for (int c = 0; c < nCols; ++c) {
            const Field &f = fields[static_cast<size_t>(c)];
            double v;
            if (!parseNumber(f.first, f.last, v))
                return fail(lineNo, QStringLiteral("column %1 is not a number: \"%2\".").arg(c + 1).arg(f.text().left(40)));
            if (!std::isfinite(v))
                return fail(lineNo, QStringLiteral("column %1 is not a finite number: \"%2\".").arg(c + 1).arg(f.text()));
            if (c == 0 && !cols[0].empty() && !(v > cols[0].back()))
                return fail(lineNo, QStringLiteral("the time %1 s does not come after %2 s.")
                                        .arg(QString::fromLatin1(formatNumber(v)),
                                             QString::fromLatin1(formatNumber(cols[0].back()))));
            cols[static_cast<size_t>(c)].push_back(v);
        }
    }

    if (lineNo == 0)
        return fail(0, QStringLiteral("the file is empty."));
    if (cols.empty() || cols[0].empty())
        return fail(lineNo, QStringLiteral("the file holds no scans."));

    // Channels: from column names when every value column names a different one, else in order.
    const int nValues = nCols - 1;
    std::vector<int> chanOfCol(static_cast<size_t>(nValues));
    QString headerUnit;
    bool named = names.size() == nCols;
    int seen = 0;
    for (int c = 0; c < nValues && named; ++c) {
        QString unit;
        const int ch = channelOfName(names[c + 1], unit);
        if (ch == 0 || (seen & (1 << (ch - 1))) || (c > 0 && unit != headerUnit)) {
            named = false;
            break;
        }
        headerUnit = unit;
        seen |= 1 << (ch - 1);
        chanOfCol[static_cast<size_t>(c)] = ch - 1;
    }
    if (!named) {
        headerUnit.clear();
        for (int c = 0; c < nValues; ++c)
            chanOfCol[static_cast<size_t>(c)] = c;
    }

    // What the writer's own lines say.
    QVector<QPair<QString, QString>> kept;
    bool haveUnit = false, haveOffset = false, haveMult = false;
    for (int i = 0; i < rec.meta.size(); ++i) {
        const QString &key = rec.meta[i].first;
        const QByteArray value = rec.meta[i].second.toUtf8();
        double v = 0.0;
        const bool isNumber = parseNumber(value.constData(), value.constData() + value.size(), v);
        if (key == QLatin1String(kScansKey)) {
            if (!isNumber || v != static_cast<double>(cols[0].size()))
                return fail(metaLines[i], QStringLiteral("the file says %1 scans but holds %2.")
                                              .arg(rec.meta[i].second)
                                              .arg(cols[0].size()));
        } else if (key == QLatin1String(kUnitKey)) {
            rec.unit = rec.meta[i].second;
            haveUnit = true;
        } else if (key == QLatin1String(kUnitOffsetKey) || key == QLatin1String(kUnitMultKey)) {
            if (!isNumber || !std::isfinite(v))
                return fail(metaLines[i], QStringLiteral("%1 is not a finite number.").arg(key));
            if (key == QLatin1String(kUnitOffsetKey)) {
                rec.unitOffset = v;
                haveOffset = true;
            } else {
                rec.unitMult = v;
                haveMult = true;
            }
        } else {
            if (key == QLatin1String(kRateKey) && isNumber && std::isfinite(v) && v > 0.0)
                rec.sampleRate = v;
            kept.append(rec.meta[i]);
        }
    }
    rec.meta = kept;
    // Without unit lines the column names tell the unit.
    if (!haveUnit && !haveOffset && !haveMult && !headerUnit.isEmpty())
        rec.unit = headerUnit;
    rec.customUnit = haveOffset || haveMult || rec.unit != QLatin1String("V");
    if (!rec.customUnit) {
        rec.unit = QStringLiteral("V");
        rec.unitOffset = 0.0;
        rec.unitMult = 1.0;
    }

    const std::vector<double> &t = cols[0];
    if (rec.sampleRate == 0.0 && t.size() >= 2) {
        const double rate = 1.0 / (t[1] - t[0]);
        if (std::isfinite(rate) && rate > 0.0)
            rec.sampleRate = rate;
    }

    const size_t scans = t.size();
    rec.time = t;
    rec.chanPattern = 0;
    for (int c = 0; c < nValues; ++c)
        rec.chanPattern |= 1 << chanOfCol[static_cast<size_t>(c)];
    rec.values.assign(static_cast<size_t>(nValues) * scans, 0.0);
    // Blocks in ascending channel order.
    size_t block = 0;
    for (int ch = 0; ch < maxChannels; ++ch)
        for (int c = 0; c < nValues; ++c)
            if (chanOfCol[static_cast<size_t>(c)] == ch) {
                const std::vector<double> &col = cols[static_cast<size_t>(c) + 1];
                std::copy(col.begin(), col.end(), rec.values.begin() + static_cast<std::ptrdiff_t>(block * scans));
                ++block;
            }
    record = std::move(rec);
    return true;
}
