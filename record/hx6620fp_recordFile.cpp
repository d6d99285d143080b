#include "hx6620fp_recordFile.h"

#include "hx6620fp_recordReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fcntl.h>

namespace {

// Output is handed to the file in pieces of this size, each write checked.
const int kChunk = 1 << 20;

const char *const kScansKey = "scans";
const char *const kUnitKey = "unit";
const char *const kUnitOffsetKey = "unit_offset_V";
const char *const kUnitMultKey = "unit_multiplier";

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

// The describing lines and the header row of a record of `scans` scans.
QByteArray headOf(const hx6620fp_recordFile::Record &record, size_t scans)
{
    using RF = hx6620fp_recordFile;
    QByteArray head;
    static const QStringList own = {kScansKey, kUnitKey, kUnitOffsetKey, kUnitMultKey};
    for (const auto &kv : record.meta)
        if (!own.contains(kv.first))
            metaLine(head, kv.first, oneLine(kv.second, false));
    metaLine(head, kScansKey, QByteArray::number(static_cast<qulonglong>(scans)));
    const bool custom = record.customUnit;
    metaLine(head, kUnitKey, custom ? oneLine(record.unit, false) : QByteArray("V"));
    if (custom) {
        metaLine(head, kUnitOffsetKey, RF::formatNumber(record.unitOffset));
        metaLine(head, kUnitMultKey, RF::formatNumber(record.unitMult));
    }
    const QByteArray unit = custom ? columnUnit(record.unit) : QByteArray("V");
    head += "time_s";
    for (int c = 0; c < RF::maxChannels; ++c) {
        if (!(record.chanPattern & (1 << c)))
            continue;
        char name[8];
        std::snprintf(name, sizeof name, ",ch%d_", c + 1);
        head += name;
        head += unit;
    }
    head += '\n';
    return head;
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
    if (first < last && *first == '+' && ++first < last && *first == '-')
        return false;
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

    const QByteArray head = headOf(record, scans);
    if (!writeAll(file, head.constData(), head.size()))
        return writeFailed();

    const double *cols[maxChannels];
    for (int k = 0; k < nCols; ++k)
        cols[k] = record.values.data() + static_cast<size_t>(k) * scans;
    const double *time = record.time.data();
    const size_t rowRoom = static_cast<size_t>(nCols + 1) * kNumberRoom;
    // One buffer, filled and written in turn.
    std::vector<char> buf(std::min(scans, static_cast<size_t>(chunkScans)) * rowRoom);
    for (size_t j = 0; j < scans; j += chunkScans) {
        const char *end = formatScans(buf.data(), time, cols, nCols, j, std::min(scans, j + chunkScans));
        if (!writeAll(file, buf.data(), end - buf.data()))
            return writeFailed();
        startWriteback(file);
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
    return hx6620fp_recordReader(path).read(record, error);
}
