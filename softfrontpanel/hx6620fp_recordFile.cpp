#include "hx6620fp_recordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <system_error>
#include <fcntl.h>
#include <sched.h>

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

// Room for one shortest double; to_chars never needs more than 24 characters.
const int kNumberRoom = 32;
// Files are read in blocks of this size at most, so memory stays bounded whatever the file.
const qint64 kReadBlock = 8 << 20;

Q_GLOBAL_STATIC(QThreadPool, recordPool)

// Threads besides the caller: the processors this process may run on, at most the ideal count.
int helperThreads()
{
    int n = QThread::idealThreadCount();
#ifdef CPU_COUNT
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = std::min(n, CPU_COUNT(&set));
#endif
    return std::max(0, n - 1);
}

// Jobs 0..n-1, run by the caller and by up to `helpers` pool threads. The caller waits for a
// job with waitFor(), running jobs itself meanwhile; helpers only pick up jobs not yet taken,
// so a helper starting late finds nothing and touches only the shared counter.
class ParallelJobs
{
public:
    ParallelJobs(int n, std::function<void(int)> job, int helpers) : state(std::make_shared<State>())
    {
        state->n = n;
        state->job = std::move(job);
        state->done.assign(static_cast<size_t>(n), 0);
        helpers = std::min(helpers, n - 1);
        for (int i = 0; i < helpers; ++i) {
            std::shared_ptr<State> s = state;
            recordPool()->start([s] {
                while (s->runOne()) {
                }
            });
        }
    }
    ~ParallelJobs()
    {
        for (int i = 0; i < state->n; ++i)
            waitFor(i);
    }
    void waitFor(int i)
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (state->done[static_cast<size_t>(i)])
                    return;
            }
            if (!state->runOne())
                break;
        }
        std::unique_lock<std::mutex> lock(state->mutex);
        state->cv.wait(lock, [&] { return state->done[static_cast<size_t>(i)] != 0; });
    }

private:
    struct State {
        int n = 0;
        std::function<void(int)> job;
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<char> done;
        bool runOne()
        {
            const int j = next.fetch_add(1);
            if (j >= n)
                return false;
            job(j);
            std::lock_guard<std::mutex> lock(mutex);
            done[static_cast<size_t>(j)] = 1;
            cv.notify_all();
            return true;
        }
    };
    std::shared_ptr<State> state;
};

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

// One line of the file without its '\n'.
struct LineRef {
    const char *first;
    const char *last;
};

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

// Lines parsed apart from the others, and the scans they gave.
struct Piece {
    std::vector<LineRef> lines;
    std::vector<double> cols[hx6620fp_recordFile::maxChannels + 1];
    RunState run;
    Fault fault;
    bool ok = false;
    size_t rows = 0;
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

// Lines of [first, last), which ends with a line; a line longer than allowed ends the list,
// cut one past the limit.
void splitLines(const char *first, const char *last, std::vector<LineRef> &out)
{
    const int longest = hx6620fp_recordFile::maxLineLength;
    out.clear();
    out.reserve(static_cast<size_t>(last - first) / 16 + 1);
    while (first < last) {
        const char *nl = static_cast<const char *>(
            std::memchr(first, '\n', static_cast<size_t>(std::min<std::ptrdiff_t>(last - first, longest + 1))));
        if (nl) {
            out.push_back({first, nl});
            first = nl + 1;
        } else {
            out.push_back({first, std::min(last, first + longest + 1)});
            return;
        }
    }
}

// A row of plain numbers, each possibly with blanks and a '+' before it; false for anything
// else (quotes, comments, faults), which the exact path then judges.
inline bool plainRow(const char *p, const char *end, char delim, int nCols, double *vals)
{
    const bool tabs = delim != '\t';
    for (int c = 0; c < nCols; ++c) {
        while (p < end && (*p == ' ' || (tabs && *p == '\t')))
            ++p;
        if (p < end && *p == '+')
            ++p;
        const auto res = std::from_chars(p, end, vals[c]);
        if (res.ec != std::errc() || res.ptr == p)
            return false;
        p = res.ptr;
        while (p < end && (*p == ' ' || (tabs && *p == '\t')))
            ++p;
        if (c + 1 < nCols) {
            if (p == end || *p != delim)
                return false;
            ++p;
        } else if (p != end) {
            return false;
        }
        if (!std::isfinite(vals[c]))
            return false;
    }
    return true;
}

// Parses data lines (the column layout known) numbered from lineNo on. Row k of this run goes
// to out[c][k]. False at the first fault, with its line and what is wrong.
bool parseData(char delim, int nCols, const LineRef *lines, int n, int lineNo, RunState &st, double *const *out,
               Fault &fault)
{
    using RF = hx6620fp_recordFile;
    auto fail = [&](int line, const QString &what) {
        fault.line = line;
        fault.what = what;
        return false;
    };
    const int rows0 = st.rows;
    double vals[RF::maxChannels + 1];
    std::vector<Field> fields;
    for (int i = 0; i < n; ++i, ++lineNo) {
        const char *first = lines[i].first;
        const char *last = lines[i].last;
        if (last - first > RF::maxLineLength)
            return fail(lineNo, QStringLiteral("the line is longer than %1 characters.").arg(RF::maxLineLength));
        stripLineEnd(first, last);
        if (st.rows < RF::maxScans && plainRow(first, last, delim, nCols, vals) && (!st.havePrev || vals[0] > st.prev)) {
            const size_t k = static_cast<size_t>(st.rows - rows0);
            for (int c = 0; c < nCols; ++c)
                out[c][k] = vals[c];
            st.prev = vals[0];
            st.havePrev = true;
            ++st.rows;
            continue;
        }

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
        const size_t k = static_cast<size_t>(st.rows - rows0);
        for (int c = 0; c < nCols; ++c)
            out[c][k] = vals[c];
        st.prev = vals[0];
        st.havePrev = true;
        ++st.rows;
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

    if (pieces <= 1 || helperThreads() == 0) {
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
        ParallelJobs jobs(
            pieces,
            [&](int i) {
                const size_t first = static_cast<size_t>(i) * chunkScans;
                const size_t last = std::min(scans, first + chunkScans);
                Text &piece = out[static_cast<size_t>(i)];
                piece.text = QByteArray(static_cast<int>((last - first) * rowRoom), Qt::Uninitialized);
                char *begin = piece.text.data();
                piece.size = formatScans(begin, time, cols, nCols, first, last) - begin;
            },
            helperThreads());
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
    // The scans read so far, in pieces.
    std::vector<Piece> parts;
    QVector<int> metaLines;
    QStringList names;
    int lineNo = 0, nCols = 0;
    char delim = 0;
    bool columnsKnown = false;
    int ownSeen = 0;
    RunState st;
    const qint64 size = file.size();
    const qint64 cap = std::max<qint64>(size > 0 ? std::min(size + 1, kReadBlock) : kReadBlock / 4,
                                        4 * (maxLineLength + 2));
    QByteArray buf(static_cast<int>(cap), Qt::Uninitialized);
    qint64 have = 0;
    bool eof = false;
    for (;;) {
        while (!eof && have < cap) {
            const qint64 n = file.read(buf.data() + have, cap - have);
            if (n < 0)
                return fail(lineNo + 1, QStringLiteral("cannot be read: %1.").arg(file.errorString()));
            if (n == 0)
                eof = true;
            have += n;
        }
        const char *const base = buf.constData();
        const char *const end = base + have;
        const char *p = base;

        // Lines before the columns are known, one by one.
        while (!columnsKnown && p < end) {
            const char *nl = static_cast<const char *>(
                std::memchr(p, '\n', static_cast<size_t>(std::min<qint64>(end - p, maxLineLength + 1))));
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
                continue;
            }
            // The first scan.
            parts.emplace_back();
            Piece &pc = parts.back();
            double *out[maxChannels + 1];
            for (int c = 0; c < nCols; ++c) {
                pc.cols[c].resize(1);
                out[c] = pc.cols[c].data();
            }
            const LineRef line{first, last};
            Fault f;
            if (!parseData(delim, nCols, &line, 1, lineNo, st, out, f))
                return fail(f.line, f.what);
            pc.rows = 1;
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
            // Pieces of whole lines, split and parsed apart from each other, then joined in order.
            // A piece is taken as it is when nothing in it depends on the lines before; otherwise
            // it is parsed again knowing them, which finds the first fault and its line exactly.
            std::vector<const char *> bounds{p};
            while (bounds.back() < dataEnd) {
                const char *at = bounds.back() + chunkBytes;
                const void *nl = at < dataEnd ? std::memchr(at, '\n', static_cast<size_t>(dataEnd - at)) : nullptr;
                bounds.push_back(nl ? static_cast<const char *>(nl) + 1 : dataEnd);
            }
            const int pieces = static_cast<int>(bounds.size()) - 1;
            std::vector<Piece> piece(static_cast<size_t>(pieces));
            auto outOf = [&](Piece &pc, double **out) {
                for (int c = 0; c < nCols; ++c)
                    out[c] = pc.cols[c].data();
            };
            auto job = [&](int k) {
                Piece &pc = piece[static_cast<size_t>(k)];
                splitLines(bounds[static_cast<size_t>(k)], bounds[static_cast<size_t>(k) + 1], pc.lines);
                for (int c = 0; c < nCols; ++c)
                    pc.cols[c].resize(pc.lines.size());
                double *out[maxChannels + 1];
                outOf(pc, out);
                pc.ok = parseData(delim, nCols, pc.lines.data(), static_cast<int>(pc.lines.size()), 0, pc.run, out,
                                  pc.fault);
            };
            if (pieces > 1 && helperThreads() > 0) {
                ParallelJobs jobs(pieces, job, helperThreads());
            } else {
                for (int k = 0; k < pieces; ++k)
                    job(k);
            }
            for (int k = 0; k < pieces; ++k) {
                Piece &pc = piece[static_cast<size_t>(k)];
                const int before = st.rows;
                const bool alone = pc.ok && st.rows + pc.run.rows <= maxScans &&
                                   st.others + pc.run.others <= maxOtherLines &&
                                   (!st.havePrev || pc.run.rows == 0 || pc.cols[0][0] > st.prev);
                if (alone) {
                    st.rows += pc.run.rows;
                    st.others += pc.run.others;
                    if (pc.run.rows > 0) {
                        st.havePrev = true;
                        st.prev = pc.run.prev;
                    }
                } else {
                    double *out[maxChannels + 1];
                    outOf(pc, out);
                    Fault f;
                    if (!parseData(delim, nCols, pc.lines.data(), static_cast<int>(pc.lines.size()), lineNo + 1, st,
                                   out, f))
                        return fail(f.line, f.what);
                }
                pc.rows = static_cast<size_t>(st.rows - before);
                lineNo += static_cast<int>(pc.lines.size());
                pc.lines = std::vector<LineRef>();
                parts.push_back(std::move(pc));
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

    // Column c of every piece into dst.
    // Column c of every piece appended to dst.
    auto gather = [&](int c, std::vector<double> &dst) {
        for (const Piece &pc : parts)
            dst.insert(dst.end(), pc.cols[c].begin(), pc.cols[c].begin() + static_cast<std::ptrdiff_t>(pc.rows));
    };
    const size_t scans = static_cast<size_t>(st.rows);
    rec.time.reserve(scans);
    gather(0, rec.time);
    const std::vector<double> &t = rec.time;
    if (rec.sampleRate == 0.0 && t.size() >= 2) {
        const double rate = 1.0 / (t[1] - t[0]);
        if (std::isfinite(rate) && rate > 0.0)
            rec.sampleRate = rate;
    }

    rec.chanPattern = 0;
    for (int c = 0; c < nValues; ++c)
        rec.chanPattern |= 1 << chanOfCol[static_cast<size_t>(c)];
    rec.values.reserve(static_cast<size_t>(nValues) * scans);
    // Blocks in ascending channel order.
    for (int ch = 0; ch < maxChannels; ++ch)
        for (int c = 0; c < nValues; ++c)
            if (chanOfCol[static_cast<size_t>(c)] == ch)
                gather(c + 1, rec.values);
    record = std::move(rec);
    return true;
}
