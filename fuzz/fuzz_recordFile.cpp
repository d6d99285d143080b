// The record file: arbitrary bytes read as a record. No crash; a refusal names the file and a
// line of it and leaves the record as it was; an accepted record is within the card's shape
// (1..4 channels, 1..65536 scans, finite strictly increasing times, finite values) and, written
// again and read back, gives the same bits. The same bytes with a block of long blank lines in
// their middle cross the reader's read blocks and must give the same outcome, the lines after
// the block moved on. The custom mutator edits the file line by line (rows, fields, header,
// "# key: value" lines) so that the search reaches the data rows.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "RecordShape.h"
#include "hx6620fp_recordFile.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

using RF = hx6620fp_recordFile;

// Long blank lines inserted in the middle: together more than one read block of the reader.
const int kPadLines = 66;
const int kPadLength = 4000;

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "record file: %s\n  %s\n", what, qPrintable(detail));
    std::abort();
}

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString scratchPath(const char *name)
{
    return QDir(scratch().path()).filePath(QString::fromLatin1(name));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail("cannot write the scratch file", path);
}

// Where each line starts, as the reader counts lines: LF, CRLF and a CR alone end one, and text
// after the last end is one more.
QVector<int> lineStarts(const QByteArray &bytes)
{
    QVector<int> starts;
    int at = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        const bool end = bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
        if (end) {
            starts << at;
            at = i + 1;
        }
    }
    if (at < bytes.size())
        starts << at;
    return starts;
}

int lineCount(const QByteArray &bytes)
{
    return lineStarts(bytes).size();
}

template <typename A, typename B>
bool sameBits(const std::vector<double, A> &a, const std::vector<double, B> &b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What differs between two records, or nothing.
QString difference(const RF::Record &a, const RF::Record &b)
{
    if (a.chanPattern != b.chanPattern)
        return QStringLiteral("channels %1 / %2").arg(a.chanPattern).arg(b.chanPattern);
    if (!sameBits(a.time, b.time))
        return QStringLiteral("times");
    if (!sameBits(a.values, b.values))
        return QStringLiteral("values");
    if (a.customUnit != b.customUnit || a.unit != b.unit || !sameBits(a.unitOffset, b.unitOffset) ||
        !sameBits(a.unitMult, b.unitMult))
        return QStringLiteral("unit \"%1\" %2 %3 / \"%4\" %5 %6")
            .arg(a.unit)
            .arg(a.unitOffset)
            .arg(a.unitMult)
            .arg(b.unit)
            .arg(b.unitOffset)
            .arg(b.unitMult);
    if (!sameBits(a.sampleRate, b.sampleRate))
        return QStringLiteral("sampling rate %1 / %2").arg(a.sampleRate).arg(b.sampleRate);
    if (a.meta != b.meta) {
        QStringList lines;
        for (const auto *m : {&a.meta, &b.meta}) {
            QStringList kv;
            for (const auto &p : *m)
                kv << p.first + QLatin1Char('=') + p.second;
            lines << kv.join(QLatin1Char('|'));
        }
        return QStringLiteral("describing lines %1 / %2").arg(lines[0], lines[1]);
    }
    return QString();
}

// A record unlike anything the reader gives, to see that a refusal leaves it alone.
RF::Record sentinel()
{
    RF::Record r;
    r.meta = {{QStringLiteral("kept"), QStringLiteral("yes")}};
    r.customUnit = true;
    r.unit = QStringLiteral("sentinel");
    r.unitOffset = 7.0;
    r.unitMult = -3.0;
    r.chanPattern = 0x5;
    r.time = {1.0, 2.0};
    r.values = {3.0, 4.0, 5.0, 6.0};
    r.sampleRate = 1.0;
    return r;
}

// A refusal: the file named, a line of it, and the record untouched. Returns the line (0 for
// a message without one).
int checkRefusal(const QString &path, const QByteArray &bytes, const QString &error, const RF::Record &rec)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!difference(rec, sentinel()).isEmpty())
        fail("a refused file changed the record", error);
    if (error.contains(QLatin1Char('\n')) || error.contains(QLatin1Char('\r')))
        fail("the message spans more than one line", error);
    if (bytes.isEmpty() || bytes == "\xEF\xBB\xBF") {
        if (error != shown + QStringLiteral(": the file is empty."))
            fail("an empty file without its message", error);
        return 0;
    }
    static const QRegularExpression lineRe(QStringLiteral("^, line (\\d+): \\S"));
    if (!error.startsWith(shown))
        fail("the message does not name the file", error);
    const QRegularExpressionMatch m = lineRe.match(error.mid(shown.size()));
    if (!m.hasMatch())
        fail("the message names no line", error);
    const int line = m.captured(1).toInt();
    if (line < 1 || line > lineCount(bytes))
        fail("the message names a line outside the file", error + QStringLiteral(" (%1 lines)").arg(lineCount(bytes)));
    return line;
}

void checkShape(const RF::Record &rec)
{
    const QString shape = RecordShape::fault(rec);
    if (!shape.isEmpty())
        fail("record of a wrong shape", shape);
    if (!std::isfinite(rec.sampleRate) || rec.sampleRate < 0.0)
        fail("the sampling rate is not a finite non-negative number", QString::number(rec.sampleRate));
    if (!rec.customUnit && (rec.unit != QLatin1String("V") || rec.unitOffset != 0.0 || rec.unitMult != 1.0))
        fail("volts with a unit conversion", rec.unit);
}

// The bytes with kPadLines long blank lines before the line in their middle. *at is the number
// of lines before the block.
QByteArray padded(const QByteArray &bytes, int *at)
{
    const QVector<int> starts = lineStarts(bytes);
    *at = starts.size() / 2;
    const int pos = starts[*at];
    QByteArray pad;
    QByteArray line(kPadLength, ' ');
    line += '\n';
    for (int i = 0; i < kPadLines; ++i)
        pad += line;
    return bytes.left(pos) + pad + bytes.mid(pos);
}

// --- the mutator ---------------------------------------------------------------------------

const char *const kNumbers[] = {"0", "1", "-1", "0.5", "+2", "1e-3", "-0", "1e308", "-1e308", "5e-324",
                                "2.2250738585072014e-308", "1.7976931348623157e308", "nan", "inf", "-inf",
                                "1,5", "+-1", "\"3\"", " 4 ", "0x10", "1e", ".", "", "9007199254740993", "1e309",
                                "abc", "1.0000000000000002"};
const char *const kLines[] = {"# scans: 1", "# unit: V", "# unit: mA", "# unit_offset_V: 0.5",
                              "# unit_multiplier: 1000", "# unit_multiplier: inf", "# sampling_rate_Hz: 1000",
                              "# program: test", "#", "", "time_s,ch1_V", "time_s,ch1_V,ch3_V",
                              "time_s,ch1_mV,ch2_mV,ch3_mV,ch4_mV", "\"time_s\";\"ch1_V\"", "t\ta\tb",
                              "time_s,ch2_V,ch2_V", "time_s,x,y,z,w,v", "0,1", "1,2", "0;1,5", "2\t3\t4",
                              "sep=;", ",time_s,ch1_V", "0,1,2", "Time (ms),CH2 (mV),Channel 4",
                              "s,V,V", "Model,X", "# time_s,ch2_V", "\xEF\xBB\xBFtime_s,ch1_V", "0;1,5;"};

template <size_t N>
const char *pick(const char *const (&list)[N], std::minstd_rand &rng)
{
    return list[rng() % N];
}

char delimiterOf(const QList<QByteArray> &lines)
{
    for (const QByteArray &l : lines)
        if (!l.startsWith('#'))
            for (char d : {';', ',', '\t'})
                if (l.contains(d))
                    return d;
    return ',';
}

bool isRow(const QByteArray &l)
{
    return !l.isEmpty() && (std::isdigit(static_cast<unsigned char>(l[0])) || l[0] == '-' || l[0] == '+');
}

int rowCount(const QList<QByteArray> &lines)
{
    int n = 0;
    for (const QByteArray &l : lines)
        n += isRow(l);
    return n;
}

// One change of the file's structure.
void mutateLines(QList<QByteArray> &lines, std::minstd_rand &rng)
{
    if (lines.isEmpty()) {
        lines << "time_s,ch1_V" << "0,1";
        return;
    }
    const char delim = delimiterOf(lines);
    const int i = int(rng() % unsigned(lines.size()));
    QByteArray &line = lines[i];
    switch (rng() % 10) {
    case 0: { // one field replaced
        QList<QByteArray> fields = line.split(delim);
        fields[int(rng() % unsigned(fields.size()))] = pick(kNumbers, rng);
        line = fields.join(delim);
        break;
    }
    case 1: { // a row after it, later in time
        QList<QByteArray> fields = line.split(delim);
        bool ok = false;
        const double t = fields[0].toDouble(&ok);
        fields[0] = RF::formatNumber(ok ? t + double(rng() % 4) : double(rng() % 100));
        for (int k = 1; k < fields.size(); ++k)
            fields[k] = RF::formatNumber(double(int(rng() % 2001) - 1000) / 8.0);
        lines.insert(i + 1, fields.join(delim));
        break;
    }
    case 2: // a line dropped
        lines.removeAt(i);
        break;
    case 3: // a line copied
        lines.insert(i, line);
        break;
    case 4: // a column added or taken away
        if (rng() % 2 || !line.contains(delim))
            line += delim + QByteArray(pick(kNumbers, rng));
        else
            line.truncate(line.lastIndexOf(delim));
        break;
    case 5: // a known line
        lines.insert(i, pick(kLines, rng));
        break;
    case 6: // the scans line made true
        lines.insert(0, "# scans: " + QByteArray::number(rowCount(lines)));
        break;
    case 7: { // another delimiter for the whole file
        const char to = ",;\t"[rng() % 3];
        for (QByteArray &l : lines)
            if (!l.startsWith('#'))
                l.replace(delim, to);
        break;
    }
    case 8: // a line end of two characters, or blanks
        if (rng() % 2)
            line += '\r';
        else
            line = "  " + line + " ";
        break;
    default: // times made to increase again, renumbered from a random start
    {
        double t = double(int(rng() % 5) - 2);
        for (QByteArray &l : lines) {
            if (!isRow(l))
                continue;
            const int cut = l.indexOf(delim);
            l = RF::formatNumber(t) + (cut < 0 ? QByteArray() : l.mid(cut));
            t += rng() % 3 ? 1.0 : 1e-3;
        }
        break;
    }
    }
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand rng(seed);
    if (rng() % 4 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    QByteArray text(reinterpret_cast<const char *>(data), int(size));
    const bool endsWithNl = text.endsWith('\n') || text.isEmpty();
    QList<QByteArray> lines = text.split('\n');
    if (endsWithNl && !lines.isEmpty())
        lines.removeLast();
    const int changes = 1 + int(rng() % 3);
    for (int k = 0; k < changes; ++k)
        mutateLines(lines, rng);
    QByteArray out = lines.join('\n');
    if (endsWithNl || rng() % 2)
        out += '\n';
    if (size_t(out.size()) > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.constData(), size_t(out.size()));
    return size_t(out.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!scratch().isValid())
        fail("no scratch folder");
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString path = scratchPath("input.csv");
    writeFile(path, bytes);

    RF::Record rec = sentinel();
    QString error;
    const bool ok = RF::read(path, rec, &error);
    int line = 0;
    if (ok) {
        if (!error.isEmpty())
            fail("an accepted file with a message", error);
        checkShape(rec);
        // Written and read back: the same record.
        const QString again = scratchPath("again.csv");
        QString werror;
        if (!RF::write(again, rec, &werror))
            fail("an accepted record cannot be written", werror);
        RF::Record back = sentinel();
        QString rerror;
        if (!RF::read(again, back, &rerror))
            fail("a written record is refused", rerror);
        const QString diff = difference(rec, back);
        if (!diff.isEmpty())
            fail("the record read back differs", diff);
    } else {
        line = checkRefusal(path, bytes, error, rec);
    }

    // Long enough for pieces on the pool: the same outcome, lines after the block moved on.
    if (lineCount(bytes) >= 2) {
        int at = 0;
        const QByteArray big = padded(bytes, &at);
        const QString bigPath = scratchPath("padded.csv");
        writeFile(bigPath, big);
        RF::Record bigRec = sentinel();
        QString bigError;
        const bool bigOk = RF::read(bigPath, bigRec, &bigError);
        // The block counts towards the comment lines allowed.
        const bool tooMany = bigError.contains(QLatin1String("comment or blank lines"));
        if (bigOk != ok && !tooMany)
            fail("the padded file has another outcome", error + QStringLiteral(" / ") + bigError);
        if (ok && bigOk) {
            const QString diff = difference(rec, bigRec);
            if (!diff.isEmpty())
                fail("the padded file gives another record", diff);
        } else if (!ok && !bigOk && !tooMany) {
            const int bigLine = checkRefusal(bigPath, big, bigError, bigRec);
            const int want = line > at ? line + kPadLines : line;
            const QString what = error.mid(error.indexOf(QLatin1String(": "), QDir::toNativeSeparators(path).size()));
            const QString bigWhat =
                bigError.mid(bigError.indexOf(QLatin1String(": "), QDir::toNativeSeparators(bigPath).size()));
            if (bigLine != want || what != bigWhat)
                fail("the padded file is refused otherwise", error + QStringLiteral(" / ") + bigError);
        }
        QFile::remove(bigPath);
    }
    return 0;
}
