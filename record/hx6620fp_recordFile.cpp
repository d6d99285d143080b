#include "hx6620fp_recordFile.h"

#include "hx6620fp_jobTeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <charconv>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <algorithm>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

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

// A bit for each key the writer writes itself, else 0.
int ownKeyBit(const QString &key)
{
    const char *const own[] = {kScansKey, kUnitKey, kUnitOffsetKey, kUnitMultKey};
    for (int i = 0; i < 4; ++i)
        if (key == QLatin1String(own[i]))
            return 1 << i;
    return 0;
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
    // Blanks inside quotes are not part of the unit; a saved file could not keep them.
    unit = name.mid(4).trimmed();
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

// Starts writing what the file holds so far to disk, so that the sync at commit has less left
// to wait for.
void startWriteback(QSaveFile &file)
{
#ifdef SYNC_FILE_RANGE_WRITE
    const int fd = file.handle();
    if (fd >= 0)
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(file);
#endif
}

// Channels of the value columns: from their names when every one names a different channel
// in one unit (then given in unit), else in order.
std::vector<int> channelsOfColumns(const QStringList &names, int nCols, QString &unit)
{
    const int nValues = nCols - 1;
    std::vector<int> chanOfCol(static_cast<size_t>(nValues));
    unit.clear();
    bool named = names.size() == nCols;
    int seen = 0;
    for (int c = 0; c < nValues && named; ++c) {
        QString u;
        const int ch = channelOfName(names[c + 1], u);
        if (ch == 0 || (seen & (1 << (ch - 1))) || (c > 0 && u != unit)) {
            named = false;
            break;
        }
        unit = u;
        seen |= 1 << (ch - 1);
        chanOfCol[static_cast<size_t>(c)] = ch - 1;
    }
    if (!named) {
        unit.clear();
        for (int c = 0; c < nValues; ++c)
            chanOfCol[static_cast<size_t>(c)] = c;
    }
    return chanOfCol;
}

// Room for one shortest double; to_chars never needs more than 24 characters.
const int kNumberRoom = 32;
// Files are read in blocks of this size at most, so memory stays bounded whatever the file.
const qint64 kReadBlock = 8 << 20;
// A block is read in ranges of this size side by side.
const qint64 kReadRange = 128 << 10;

void metaLine(QByteArray &out, const QString &key, const QByteArray &value)
{
    out += "# ";
    out += oneLine(key, true);
    out += ": ";
    out += value;
    out += '\n';
}

// Scans [first, last) as text rows into p, which has room for kNumberRoom per number.
char *formatScans(char *p, const double *time, const double *const *cols, int nCols, size_t first, size_t last)
{
    for (size_t j = first; j < last; ++j) {
        p = std::to_chars(p, p + kNumberRoom, time[j]).ptr;
        for (int k = 0; k < nCols; ++k) {
            *p++ = ',';
            p = std::to_chars(p, p + kNumberRoom, cols[k][j]).ptr;
        }
        *p++ = '\n';
    }
    return p;
}

// What a data line needs to know of the lines before it.
struct RunState {
    int rows = 0;
    int others = 0;
    bool havePrev = false;
    double prev = 0.0;
};

struct Fault {
    int line = 0;
    QString what;
};

// Whole lines parsed apart from the others straight into the record's arrays at the row they
// would have if every line were a scan.
struct Piece {
    const char *first = nullptr;
    const char *last = nullptr;
    // Lines in [first, last): its line ends, and one more for a last line without an end.
    int lines = 0;
    // Row of the first scan; the piece is parsed apart only when all its lines fit.
    size_t at = 0;
    bool parsed = false;
    RunState run;
    Fault fault;
    bool ok = false;
};

bool isControl(const char *first, const char *last)
{
    for (const char *p = first; p < last; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 && *p != '\t')
            return true;
    return false;
}

void stripLineEnd(const char *first, const char *&last)
{
    while (last > first && (last[-1] == '\n' || last[-1] == '\r'))
        --last;
}

// Line ends in [first, last), counted sixteen bytes at a time.
int countLineEnds(const char *first, const char *last)
{
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const Bytes lineEnd = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                           '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
    const Bytes one = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int n = 0;
    const char *p = first;
    while (last - p >= 16) {
        // Per byte lane a count of line ends, summed before a lane can overflow.
        Bytes lanes = {};
        const char *stop = p + 16 * std::min<std::ptrdiff_t>((last - p) / 16, 255);
        for (; p < stop; p += 16) {
            Bytes v;
            std::memcpy(&v, p, 16);
            lanes += (Bytes)(v == lineEnd) & one;
        }
        for (int i = 0; i < 16; ++i)
            n += lanes[i];
    }
    for (; p < last; ++p)
        n += *p == '\n';
    return n;
}

// Line ends of a buffer counted per stretch of kCountStretch bytes from origin on, so that the
// line ends before any place are known after a scan of at most one stretch.
const qint64 kCountStretch = 64 << 10;
struct LineIndex {
    const char *base = nullptr;
    qint64 origin = 0;
    // Line ends before stretch k (before origin for k = 0).
    std::vector<int> before;
    int at(const char *x) const
    {
        const qint64 off = x - base;
        if (off <= origin || before.size() < 2)
            return countLineEnds(base, x);
        const size_t k = std::min(static_cast<size_t>((off - origin) / kCountStretch), before.size() - 1);
        const char *from = base + origin + static_cast<qint64>(k) * kCountStretch;
        return before[k] + countLineEnds(from, x);
    }
    // Lines of [first, last): its line ends, and one more for a last line without an end.
    int lines(const char *first, const char *last) const
    {
        return at(last) - at(first) + (last > first && last[-1] != '\n' ? 1 : 0);
    }
};

// A line of plain numbers from p on, each possibly with blanks and a '+' before it, ended by
// '\n' or by end with any '\r' before that: the place after the line. Anything else (quotes,
// comments, faults) gives nullptr, and the exact path judges the line.
inline const char *plainLine(const char *p, const char *end, char delim, int nCols, double *vals)
{
    const bool tabs = delim != '\t';
    for (int c = 0; c < nCols; ++c) {
        while (p < end && (*p == ' ' || (tabs && *p == '\t')))
            ++p;
        if (p < end && *p == '+')
            ++p;
        const auto res = std::from_chars(p, end, vals[c]);
        if (res.ec != std::errc() || res.ptr == p || !std::isfinite(vals[c]))
            return nullptr;
        p = res.ptr;
        while (p < end && (*p == ' ' || (tabs && *p == '\t')))
            ++p;
        if (c + 1 < nCols) {
            if (p == end || *p != delim)
                return nullptr;
            ++p;
        }
    }
    while (p < end && *p == '\r')
        ++p;
    if (p == end)
        return p;
    return *p == '\n' ? p + 1 : nullptr;
}

// Parses the data lines of [text, end) (the column layout known), numbered from lineNo on. Row
// k of this run goes to out[c][k], k < room. A line longer than allowed is cut one past the
// limit and refused. False at the first fault, with its line and what is wrong.
bool parseData(char delim, int nCols, const char *text, const char *end, int lineNo, RunState &st,
               double *const *out, size_t room, Fault &fault)
{
    using RF = hx6620fp_recordFile;
    auto fail = [&](int line, const QString &what) {
        fault.line = line;
        fault.what = what;
        return false;
    };
    const int rows0 = st.rows;
    double vals[RF::maxChannels + 1];
    // Appends the row in vals; false when the run has no room left for it.
    auto storeRow = [&]() {
        const size_t k = static_cast<size_t>(st.rows - rows0);
        if (k >= room)
            return false;
        for (int c = 0; c < nCols; ++c)
            out[c][k] = vals[c];
        st.prev = vals[0];
        st.havePrev = true;
        ++st.rows;
        return true;
    };
    std::vector<Field> fields;
    for (; text < end; ++lineNo) {
        if (st.rows < RF::maxScans) {
            const char *next = plainLine(text, end, delim, nCols, vals);
            if (next && next - text - (next[-1] == '\n' ? 1 : 0) <= RF::maxLineLength &&
                (!st.havePrev || vals[0] > st.prev)) {
                if (!storeRow())
                    return fail(lineNo, QStringLiteral("more scans than lines counted."));
                text = next;
                continue;
            }
        }
        const char *first = text;
        const char *nl = static_cast<const char *>(
            std::memchr(text, '\n', static_cast<size_t>(std::min<std::ptrdiff_t>(end - text, RF::maxLineLength + 1))));
        const char *last = nl ? nl : std::min(end, text + RF::maxLineLength + 1);
        text = nl ? nl + 1 : end;
        if (last - first > RF::maxLineLength)
            return fail(lineNo, QStringLiteral("the line is longer than %1 characters.").arg(RF::maxLineLength));
        stripLineEnd(first, last);

        // The exact path: every check in order, for comments, blanks, quotes and faults.
        if (isControl(first, last))
            return fail(lineNo, QStringLiteral("binary data, not text."));
        trim(first, last);
        if (first == last || *first == '#') {
            if (++st.others > RF::maxOtherLines)
                return fail(lineNo,
                            QStringLiteral("more than %1 comment or blank lines.").arg(RF::maxOtherLines));
            continue;
        }
        splitFields(first, last, delim, fields);
        if (static_cast<int>(fields.size()) != nCols)
            return fail(lineNo, QStringLiteral("%1 columns where the file has %2.").arg(fields.size()).arg(nCols));
        if (st.rows >= RF::maxScans)
            return fail(lineNo, QStringLiteral("more than %1 scans; the card's largest record has %1.").arg(RF::maxScans));
        for (int c = 0; c < nCols; ++c) {
            const Field &f = fields[static_cast<size_t>(c)];
            double v;
            if (!RF::parseNumber(f.first, f.last, v))
                return fail(lineNo, QStringLiteral("column %1 is not a number: \"%2\".").arg(c + 1).arg(f.text().left(40)));
            if (!std::isfinite(v))
                return fail(lineNo, QStringLiteral("column %1 is not a finite number: \"%2\".").arg(c + 1).arg(f.text()));
            if (c == 0 && st.havePrev && !(v > st.prev))
                return fail(lineNo, QStringLiteral("the time %1 s does not come after %2 s.")
                                        .arg(QString::fromLatin1(RF::formatNumber(v)),
                                             QString::fromLatin1(RF::formatNumber(st.prev))));
            vals[c] = v;
        }
        if (!storeRow())
            return fail(lineNo, QStringLiteral("more scans than lines counted."));
    }
    return true;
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
    auto writeFailed = [&] {
        if (error)
            *error = writeFailure(path, file);
        file.cancelWriting();
        return false;
    };

    QByteArray head;
    static const QStringList own = {kScansKey, kUnitKey, kUnitOffsetKey, kUnitMultKey};
    for (const auto &kv : record.meta)
        if (!own.contains(kv.first))
            metaLine(head, kv.first, oneLine(kv.second, false));
    metaLine(head, kScansKey, QByteArray::number(static_cast<qulonglong>(scans)));
    const bool custom = record.customUnit;
    metaLine(head, kUnitKey, custom ? oneLine(record.unit, false) : QByteArray("V"));
    if (custom) {
        metaLine(head, kUnitOffsetKey, formatNumber(record.unitOffset));
        metaLine(head, kUnitMultKey, formatNumber(record.unitMult));
    }
    const QByteArray unit = custom ? columnUnit(record.unit) : QByteArray("V");
    head += "time_s";
    for (int c = 0; c < maxChannels; ++c) {
        if (!(record.chanPattern & (1 << c)))
            continue;
        char name[8];
        std::snprintf(name, sizeof name, ",ch%d_", c + 1);
        head += name;
        head += unit;
    }
    head += '\n';
    if (!writeAll(file, head.constData(), head.size()))
        return writeFailed();

    const double *cols[maxChannels];
    for (int k = 0; k < nCols; ++k)
        cols[k] = record.values.data() + static_cast<size_t>(k) * scans;
    const double *time = record.time.data();
    const size_t rowRoom = static_cast<size_t>(nCols + 1) * kNumberRoom;
    const int pieces = static_cast<int>((scans + chunkScans - 1) / chunkScans);

    if (pieces <= 1 || hx6620fp_jobTeam::helpers() == 0) {
        // One buffer, filled and written in turn.
        std::vector<char> buf(std::min(scans, static_cast<size_t>(chunkScans)) * rowRoom);
        for (size_t j = 0; j < scans; j += chunkScans) {
            const char *end = formatScans(buf.data(), time, cols, nCols, j, std::min(scans, j + chunkScans));
            if (!writeAll(file, buf.data(), end - buf.data()))
                return writeFailed();
            startWriteback(file);
        }
    } else {
        // Pieces formatted on the pool, written in order as soon as each is ready.
        struct Text {
            QByteArray text;
            qint64 size = 0;
        };
        std::vector<Text> out(static_cast<size_t>(pieces));
        hx6620fp_jobTeam::Batch jobs(
            pieces,
            [&](int i) {
                const size_t first = static_cast<size_t>(i) * chunkScans;
                const size_t last = std::min(scans, first + chunkScans);
                Text &piece = out[static_cast<size_t>(i)];
                piece.text = QByteArray(static_cast<int>((last - first) * rowRoom), Qt::Uninitialized);
                char *begin = piece.text.data();
                piece.size = formatScans(begin, time, cols, nCols, first, last) - begin;
            });
        for (int i = 0; i < pieces; ++i) {
            jobs.waitFor(i);
            Text &piece = out[static_cast<size_t>(i)];
            if (!writeAll(file, piece.text.constData(), piece.size))
                return writeFailed();
            startWriteback(file);
            piece.text = QByteArray();
        }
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
    std::vector<Field> fields;
    QVector<int> metaLines;
    QStringList names;
    int lineNo = 0, nCols = 0;
    char delim = 0;
    bool columnsKnown = false;
    int ownSeen = 0;
    RunState st;
    // Channel of each value column.
    std::vector<int> chanOfCol;
    // The unit the column names give, when they name the channels.
    QString headerUnit;
    // Scans go straight to their place: time to rec.time, each value column to the block of
    // its channel in rec.values; both hold `stride` rows until the end.
    size_t stride = 0;
    double *out[maxChannels + 1] = {};
    const qint64 size = file.size();
    const qint64 cap = std::max<qint64>(size > 0 ? std::min(size + 1, kReadBlock) : kReadBlock / 4,
                                        4 * (maxLineLength + 2));
    QByteArray buf(static_cast<int>(cap), Qt::Uninitialized);
    qint64 have = 0, filePos = 0;
    bool eof = false;
    const int fd = file.isSequential() ? -1 : file.handle();
    int readError = 0;
    LineIndex index;
    std::vector<int> stretchEnds;
    // Line ends of the stretches of n bytes read at from, stretch `first` on.
    auto countStretches = [&](const char *from, qint64 n, size_t first) {
        for (qint64 off = 0; off < n; off += kCountStretch, ++first)
            stretchEnds[first] = countLineEnds(from + off, from + std::min(n, off + kCountStretch));
    };
    // Reads up to want bytes to have: a file in ranges side by side, anything else in turn.
    auto readRanges = [&](qint64 want) -> bool {
        if (fd < 0) {
            const qint64 origin = have;
            while (!eof && have < cap) {
                const qint64 n = file.read(buf.data() + have, cap - have);
                if (n < 0)
                    return false;
                if (n == 0)
                    eof = true;
                have += n;
            }
            const qint64 got = have - origin;
            const int parts = static_cast<int>((got + kReadRange - 1) / kReadRange);
            hx6620fp_jobTeam::run(parts, [&](int k) {
                const qint64 off = static_cast<qint64>(k) * kReadRange;
                countStretches(buf.constData() + origin + off, std::min(kReadRange, got - off),
                               static_cast<size_t>(off / kCountStretch));
            });
            return true;
        }
        const int ranges = static_cast<int>((want + kReadRange - 1) / kReadRange);
        std::vector<qint64> got(static_cast<size_t>(ranges));
        std::vector<int> err(static_cast<size_t>(ranges));
        auto job = [&](int k) {
            const qint64 off = static_cast<qint64>(k) * kReadRange;
            const qint64 len = std::min(kReadRange, want - off);
            char *dst = buf.data() + have + off;
            qint64 n = 0;
            while (n < len) {
                const ssize_t r = ::pread(fd, dst + n, static_cast<size_t>(len - n), filePos + off + n);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0)
                    err[static_cast<size_t>(k)] = errno;
                if (r <= 0)
                    break;
                n += r;
            }
            got[static_cast<size_t>(k)] = n;
            countStretches(dst, n, static_cast<size_t>(off / kCountStretch));
        };
        hx6620fp_jobTeam::run(ranges, job);
        // What came in one piece from the start; a range cut short is the end of the file.
        for (int k = 0; k < ranges; ++k) {
            const size_t i = static_cast<size_t>(k);
            if (err[i]) {
                readError = err[i];
                return false;
            }
            have += got[i];
            filePos += got[i];
            if (got[i] < std::min(kReadRange, want - static_cast<qint64>(k) * kReadRange)) {
                eof = true;
                break;
            }
        }
        return true;
    };
    // Fills buf up to cap, the line ends of what came counted on the way.
    auto fill = [&]() -> bool {
        const qint64 origin = have;
        const qint64 want = cap - have;
        stretchEnds.assign(static_cast<size_t>((want + kCountStretch - 1) / kCountStretch), 0);
        if (!readRanges(want))
            return false;
        index.base = buf.constData();
        index.origin = origin;
        index.before.assign(1, countLineEnds(buf.constData(), buf.constData() + origin));
        for (size_t k = 0; k < stretchEnds.size() && origin + static_cast<qint64>(k) * kCountStretch < have; ++k)
            index.before.push_back(index.before.back() + stretchEnds[k]);
        return true;
    };
    for (;;) {
        if (!fill())
            return fail(lineNo + 1, QStringLiteral("cannot be read: %1.")
                                        .arg(readError ? qt_error_string(readError) : file.errorString()));
        const char *const base = buf.constData();
        const char *const end = base + have;
        const char *p = base;

        // Lines before the columns are known, one by one.
        while (!columnsKnown && p < end) {
            const char *nl = static_cast<const char *>(
                std::memchr(p, '\n', static_cast<size_t>(std::min<qint64>(end - p, maxLineLength + 1))));
            const char *const start = p;
            const char *first = p;
            const char *last;
            if (nl)
                last = nl;
            else if (end - p > maxLineLength)
                last = p + maxLineLength + 1;
            else if (eof)
                last = end;
            else
                break;
            p = nl ? nl + 1 : last;
            ++lineNo;
            if (last - first > maxLineLength)
                return fail(lineNo, QStringLiteral("the line is longer than %1 characters.").arg(maxLineLength));
            stripLineEnd(first, last);
            if (isControl(first, last))
                return fail(lineNo, QStringLiteral("binary data, not text."));
            trim(first, last);

            if (first == last || *first == '#') {
                // "# key: value" before the columns describes the record.
                QString key, text;
                int colon = -1;
                if (first != last) {
                    text = QString::fromUtf8(first + 1, static_cast<int>(last - first - 1));
                    colon = text.indexOf(QLatin1Char(':'));
                    if (colon > 0)
                        key = text.left(colon).trimmed();
                }
                // The first line of each key the writer adds itself is not counted, so that a
                // file read within the limit is within it again once saved.
                const int own = colon > 0 ? ownKeyBit(key) : 0;
                const bool exempt = own && !(ownSeen & own);
                ownSeen |= own;
                if (!exempt && ++st.others > maxOtherLines)
                    return fail(lineNo, QStringLiteral("more than %1 comment or blank lines.").arg(maxOtherLines));
                if (colon > 0) {
                    rec.meta.append({key, text.mid(colon + 1).trimmed()});
                    metaLines.append(lineNo);
                }
                continue;
            }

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
            double probe;
            if (!parseNumber(fields[0].first, fields[0].last, probe)) {
                // A header row.
                for (const Field &f : fields)
                    names.append(f.text());
            } else {
                // The first scan: read with the others.
                p = start;
                --lineNo;
            }
            chanOfCol = channelsOfColumns(names, nCols, headerUnit);
        }

        // The data lines up to the last whole one (or a last one already too long).
        const char *dataEnd = p;
        if (columnsKnown && p < end) {
            if (eof) {
                dataEnd = end;
            } else {
                const void *lastNl = memrchr(p, '\n', static_cast<size_t>(end - p));
                dataEnd = lastNl ? static_cast<const char *>(lastNl) + 1 : p;
                if (end - dataEnd > maxLineLength)
                    dataEnd = end;
            }
        }
        if (dataEnd > p) {
            // Pieces of whole lines, parsed apart from each other straight into the arrays at the
            // row they would start at if every line before were a scan, then joined in order. A
            // piece is taken as it is when nothing in it depends on the lines before (its scans
            // moved down over the lines that were none); otherwise it is parsed again knowing
            // them, which finds the first fault and its line exactly.
            std::vector<Piece> piece;
            for (const char *at = p; at < dataEnd;) {
                const char *from = at + chunkBytes;
                const void *nl = from < dataEnd ? std::memchr(from, '\n', static_cast<size_t>(dataEnd - from)) : nullptr;
                Piece pc;
                pc.first = at;
                pc.last = nl ? static_cast<const char *>(nl) + 1 : dataEnd;
                piece.push_back(pc);
                at = pc.last;
            }
            const int pieces = static_cast<int>(piece.size());
            const int linesBefore = index.at(p);
            if (stride == 0) {
                // The whole rest of the file is here: room for its lines; else for the largest record.
                const size_t lines = static_cast<size_t>(index.lines(p, dataEnd));
                stride = eof ? std::min(lines, static_cast<size_t>(maxScans)) : static_cast<size_t>(maxScans);
                rec.time.resize(stride);
                rec.values.resize(stride * static_cast<size_t>(nCols - 1));
                out[0] = rec.time.data();
                for (int c = 1; c < nCols; ++c) {
                    // Blocks in ascending channel order.
                    size_t block = 0;
                    for (int ch : chanOfCol)
                        block += ch < chanOfCol[static_cast<size_t>(c - 1)] ? 1 : 0;
                    out[c] = rec.values.data() + block * stride;
                }
            }
            auto outAt = [&](size_t row, double **o) {
                for (int c = 0; c < nCols; ++c)
                    o[c] = out[c] + row;
            };
            hx6620fp_jobTeam::run(pieces, [&](int k) {
                Piece &pc = piece[static_cast<size_t>(k)];
                pc.lines = index.lines(pc.first, pc.last);
                pc.at = static_cast<size_t>(st.rows + index.at(pc.first) - linesBefore);
                pc.parsed = pc.at + static_cast<size_t>(pc.lines) <= stride;
                if (!pc.parsed)
                    return;
                double *o[maxChannels + 1];
                outAt(pc.at, o);
                pc.ok = parseData(delim, nCols, pc.first, pc.last, 0, pc.run, o, static_cast<size_t>(pc.lines),
                                  pc.fault);
            });
            for (Piece &pc : piece) {
                const size_t row = static_cast<size_t>(st.rows);
                const bool alone = pc.parsed && pc.ok && st.rows + pc.run.rows <= maxScans &&
                                   st.others + pc.run.others <= maxOtherLines &&
                                   (!st.havePrev || pc.run.rows == 0 || out[0][pc.at] > st.prev);
                if (alone) {
                    if (pc.run.rows > 0 && pc.at != row)
                        for (int c = 0; c < nCols; ++c)
                            std::memmove(out[c] + row, out[c] + pc.at,
                                         static_cast<size_t>(pc.run.rows) * sizeof(double));
                    st.rows += pc.run.rows;
                    st.others += pc.run.others;
                    if (pc.run.rows > 0) {
                        st.havePrev = true;
                        st.prev = pc.run.prev;
                    }
                } else {
                    double *o[maxChannels + 1];
                    outAt(row, o);
                    Fault f;
                    if (!parseData(delim, nCols, pc.first, pc.last, lineNo + 1, st, o, stride - row, f))
                        return fail(f.line, f.what);
                }
                lineNo += pc.lines;
            }
            p = dataEnd;
        }

        const qint64 rest = end - p;
        if (eof && rest == 0)
            break;
        if (rest > 0 && p > base)
            std::memmove(buf.data(), p, static_cast<size_t>(rest));
        have = rest;
    }

    if (lineNo == 0)
        return fail(0, QStringLiteral("the file is empty."));
    if (!columnsKnown || st.rows == 0)
        return fail(lineNo, QStringLiteral("the file holds no scans."));
    const int nValues = nCols - 1;

    // What the writer's own lines say.
    QVector<QPair<QString, QString>> kept;
    bool haveUnit = false, haveOffset = false, haveMult = false;
    for (int i = 0; i < rec.meta.size(); ++i) {
        const QString &key = rec.meta[i].first;
        const QByteArray value = rec.meta[i].second.toUtf8();
        double v = 0.0;
        const bool isNumber = parseNumber(value.constData(), value.constData() + value.size(), v);
        if (key == QLatin1String(kScansKey)) {
            if (!isNumber || v != static_cast<double>(st.rows))
                return fail(metaLines[i], QStringLiteral("the file says %1 scans but holds %2.")
                                              .arg(rec.meta[i].second)
                                              .arg(st.rows));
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

    // The arrays down to the scans read.
    const size_t scans = static_cast<size_t>(st.rows);
    for (int c = 1; c < nValues; ++c)
        std::memmove(rec.values.data() + static_cast<size_t>(c) * scans,
                     rec.values.data() + static_cast<size_t>(c) * stride, scans * sizeof(double));
    rec.time.resize(scans);
    rec.values.resize(scans * static_cast<size_t>(nValues));
    const Samples &t = rec.time;
    if (rec.sampleRate == 0.0 && t.size() >= 2) {
        const double rate = 1.0 / (t[1] - t[0]);
        if (std::isfinite(rate) && rate > 0.0)
            rec.sampleRate = rate;
    }

    // Value blocks in ascending channel order.
    rec.chanPattern = 0;
    for (int c = 0; c < nValues; ++c)
        rec.chanPattern |= 1 << chanOfCol[static_cast<size_t>(c)];
    record = std::move(rec);
    return true;
}
