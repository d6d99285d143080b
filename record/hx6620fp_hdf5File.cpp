/*
 * Stores a measurement record as an HDF5 file and reads it back, or picks one record out of a run
 * file that holds many. Reading checks the first bytes, opens the file, then takes the run path if
 * a /records data set exists and the single path otherwise. Both read /time first, because its
 * length is the scan count the other data sets must match, and fix the channel pattern before the
 * values are checked. A Fault carries the reason of a failure outwards, and the caller's record is
 * replaced only on success. Writing builds the whole file in memory, and closing it puts it on the
 * disk.
 */
#include "hx6620fp_hdf5File.h"

#include "hx6620fp_hdf5Io.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace {

using Io = hx6620fp_hdf5Io;
using Handle = Io::Handle;
using RF = hx6620fp_recordFile;
using Record = RF::Record;

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Pattern 0101 in binary gives 2. Bits from maxChannels upwards are not counted, so writeFile
// tests for them separately.
int channelCount(int pattern)
{
    int n = 0;
    for (int i = 0; i < RF::maxChannels; ++i)
        n += (pattern >> i) & 1;
    return n;
}

// Files in memory need names of their own: HDF5 refuses to open one name twice at once.
QByteArray memoryName()
{
    // Atomic, so two threads opening images at the same moment still draw different numbers.
    static std::atomic<unsigned> serial{0};
    return "hx6620fp-memory-" + QByteArray::number(++serial);
}

// A fault of the file's content: the data set (or attribute) and what is wrong with it.
struct Fault {
    // The HDF5 path of the object at fault, such as "/time"; readFrom and runRecords put it before
    // the text of what.
    QString where;
    QString what;
    // Returns false without exception, so a check can record its fault and leave the reader in a
    // single return statement.
    bool set(const QString &w, const QString &text)
    {
        where = w;
        what = text;
        return false;
    }
};

// The data are in row order, the last dimension running fastest. The data set is handed back open
// in set so that the caller can add attributes to it, and the caller has to close it before the
// file.
bool writeArray(hid_t file, const char *name, int rank, const hsize_t *dims, const double *data, Handle &set)
{
    Handle space(H5Screate_simple(rank, dims, nullptr), H5Sclose);
    Handle dcpl = Io::setCreation();
    if (!space.valid() || !dcpl.valid())
        return false;
    // The file holds little-endian 64-bit floats on every machine; HDF5 converts from the native
    // double while writing.
    set = Handle(H5Dcreate2(file, name, H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT), H5Dclose);
    return set.valid() && H5Dwrite(set.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0;
}

// The channels the value columns hold: from channel_names ("ch1".."ch4", each once), else
// 1, 2, ... in order. Sets the record's pattern.
bool readChannels(hid_t values, const QString &where, int columns, std::vector<int> &chanOfCol, Record &rec,
                  Fault &fault)
{
    QStringList names;
    QString why;
    chanOfCol.assign(static_cast<size_t>(columns), 0);
    rec.chanPattern = 0;
    // A false return with an empty why is taken as "no such attribute" and leads to the default
    // numbering; with a text in why the attribute is there but unusable, which is a fault.
    if (!Io::readTexts(values, "channel_names", names, why)) {
        if (!why.isEmpty())
            return fault.set(where, QStringLiteral("its attribute channel_names %1.").arg(why));
        for (int c = 0; c < columns; ++c) {
            chanOfCol[static_cast<size_t>(c)] = c;
            rec.chanPattern |= 1 << c;
        }
        return true;
    }
    if (names.size() != columns)
        return fault.set(where, QStringLiteral("names %1 channels but holds %2.").arg(names.size()).arg(columns));
    for (int c = 0; c < columns; ++c) {
        const QString &n = names[c];
        // Only three characters starting with "ch" yield a number: "ch3" gives 3, while "ch12" and
        // "CH1" give 0. Some other third character, as in "chx", gives a number out of range, so
        // the next test refuses it too.
        const int ch = n.size() == 3 && n.startsWith(QLatin1String("ch")) ? n.at(2).unicode() - '0' : 0;
        // The range is tested before the shift, which keeps the shift count from going negative. A
        // bit already set in the pattern means the name occurred in an earlier column.
        if (ch < 1 || ch > RF::maxChannels || (rec.chanPattern & (1 << (ch - 1))))
            return fault.set(where, QStringLiteral("the channel name \"%1\" is not one of ch1 to ch4, each once.")
                                        .arg(n.left(40)));
        chanOfCol[static_cast<size_t>(c)] = ch - 1;
        rec.chanPattern |= 1 << (ch - 1);
    }
    return true;
}

// Block of column c in the record's values: channels in ascending order.
size_t blockOf(const std::vector<int> &chanOfCol, size_t c)
{
    // The block is the number of columns with a lower channel. For columns ch3, ch1 chanOfCol is
    // {2, 0}, so column 0 goes to block 1 and column 1 to block 0. Since readChannels lets no
    // channel occur twice, no two columns share a block.
    size_t block = 0;
    for (int ch : chanOfCol)
        block += ch < chanOfCol[c] ? 1 : 0;
    return block;
}

// A missing attribute counts as success: present is false and out keeps the default the caller
// gave it. False is returned only for an attribute that is there but is not one finite number.
bool readNumberAttribute(hid_t obj, const char *name, double &out, bool &present)
{
    present = H5Aexists(obj, name) > 0;
    if (!present)
        return true;
    Handle attr(H5Aopen(obj, name, H5P_DEFAULT), H5Aclose);
    Handle space(attr.valid() ? H5Aget_space(attr.get()) : H5I_INVALID_HID, H5Sclose);
    Handle type(attr.valid() ? H5Aget_type(attr.get()) : H5I_INVALID_HID, H5Tclose);
    // Exactly one element is allowed because out has room for one double; reading a longer
    // attribute would write past it. A scalar and an array of length one both pass.
    if (!space.valid() || !type.valid() || H5Sget_simple_extent_npoints(space.get()) != 1)
        return false;
    // Integers are accepted beside floats, as HDF5 converts them to double on reading; texts and
    // compound types are not.
    const H5T_class_t cls = H5Tget_class(type.get());
    return (cls == H5T_FLOAT || cls == H5T_INTEGER) && H5Aread(attr.get(), H5T_NATIVE_DOUBLE, &out) >= 0 &&
           std::isfinite(out);
}

// The value unit from the attributes of the values' data set.
bool readUnit(hid_t values, const QString &where, Record &rec, Fault &fault)
{
    QStringList unit;
    QString why;
    const bool haveUnit = Io::readTexts(values, "unit", unit, why);
    // A missing unit is no fault and means volts further down; an unreadable one or a list of
    // several texts is.
    if (!why.isEmpty() || (haveUnit && unit.size() != 1))
        return fault.set(where, QStringLiteral("its attribute unit is not one text."));
    bool haveOffset = false, haveMult = false;
    double offset = 0.0, mult = 1.0;
    if (!readNumberAttribute(values, "unit_offset_V", offset, haveOffset))
        return fault.set(where, QStringLiteral("its attribute unit_offset_V is not a finite number."));
    if (!readNumberAttribute(values, "unit_multiplier", mult, haveMult))
        return fault.set(where, QStringLiteral("its attribute unit_multiplier is not a finite number."));
    rec.unit = haveUnit ? unit.first() : QStringLiteral("V");
    // Either number alone makes the unit a custom one, even if its text is "V". With unit "V" and
    // unit_multiplier 10 the record gets customUnit true, unitMult 10 and unitOffset 0, so the
    // scaling is not lost.
    rec.customUnit = haveOffset || haveMult || rec.unit != QLatin1String("V");
    rec.unitOffset = rec.customUnit ? offset : 0.0;
    rec.unitMult = rec.customUnit ? mult : 1.0;
    if (!rec.customUnit)
        rec.unit = QStringLiteral("V");
    return true;
}

// /time: scans strictly increasing finite seconds.
bool readTime(hid_t file, Record &rec, Fault &fault)
{
    const QString where = QStringLiteral("/time");
    Handle set;
    std::vector<hsize_t> dims;
    QString why;
    if (!Io::openValues(file, "time", set, dims, why))
        return fault.set(where, why + QLatin1Char('.'));
    if (dims.size() != 1)
        return fault.set(where, QStringLiteral("has %1 dimensions where one is expected.").arg(dims.size()));
    if (dims[0] == 0)
        return fault.set(where, QStringLiteral("holds no scans."));
    // Tested before the resize below, so that a length merely declared in the file cannot ask for
    // a huge amount of memory.
    if (dims[0] > static_cast<hsize_t>(RF::maxScans))
        return fault.set(where, QStringLiteral("holds %1 scans; the card's largest record has %2.")
                                    .arg(dims[0])
                                    .arg(RF::maxScans));
    rec.time.resize(static_cast<size_t>(dims[0]));
    if (!Io::readDoubles(set.get(), H5S_ALL, H5S_ALL, rec.time.data()))
        return fault.set(where, Io::withMessages(QStringLiteral("cannot be read")) + QLatin1Char('.'));
    for (size_t j = 0; j < rec.time.size(); ++j) {
        if (!std::isfinite(rec.time[j]))
            return fault.set(where, QStringLiteral("the time of scan %1 is not a finite number.").arg(j + 1));
        // Equal times fail as well: 0, 0.1, 0.1 is refused at scan 3. readRoot relies on this
        // order, since it divides by the difference of the first two times.
        if (j > 0 && !(rec.time[j] > rec.time[j - 1]))
            return fault.set(where, QStringLiteral("the time of scan %1 does not come after that of scan %2.")
                                        .arg(j + 1)
                                        .arg(j));
    }
    return true;
}

// The root's attributes as the record's description; the scan count must agree.
bool readRoot(hid_t file, Record &rec, Fault &fault)
{
    // The times must have been read before this, because both the scan count and the fallback for
    // the sampling rate come from them.
    QVector<QPair<QString, QString>> all;
    QString why;
    Handle root(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose);
    if (!root.valid() || !Io::readAttributes(root.get(), all, why))
        return fault.set(QStringLiteral("/"), (why.isEmpty() ? Io::withMessages("cannot be read") : why) + '.');
    rec.meta.clear();
    for (const auto &kv : all) {
        // The comparison is between texts, so "1000" agrees with 1000 scans but "1000.0" would
        // not. A file without this attribute passes.
        if (kv.first == QLatin1String("scans") && kv.second != QString::number(rec.scans()))
            return fault.set(QStringLiteral("/"), QStringLiteral("the attribute scans says %1 where /time holds %2.")
                                                      .arg(kv.second.left(40))
                                                      .arg(rec.scans()));
        if (!Io::isOwnKey(kv.first))
            rec.meta.append(kv);
    }
    // Without a date the start_time attribute takes its place. For a run this has to happen before
    // describeRunRecord, which reads the date as the start of the run.
    if (rec.metaValue(QStringLiteral("date")).isEmpty()) {
        for (const auto &kv : all)
            if (kv.first == QLatin1String("start_time") && !kv.second.isEmpty())
                rec.meta.append({QStringLiteral("date"), kv.second});
    }
    const QByteArray rate = rec.metaValue(QStringLiteral("sampling_rate_Hz")).toUtf8();
    double v = 0.0;
    rec.sampleRate = 0.0;
    // A positive finite sampling_rate_Hz wins. Otherwise the first two times give the rate: 0 and
    // 0.002 s make 500 Hz. With a single scan and no usable attribute it stays 0. The finite test
    // in the second branch catches a time step so small that its reciprocal overflows.
    if (RF::parseNumber(rate.constData(), rate.constData() + rate.size(), v) && std::isfinite(v) && v > 0.0)
        rec.sampleRate = v;
    else if (rec.time.size() >= 2 && std::isfinite(1.0 / (rec.time[1] - rec.time[0])))
        rec.sampleRate = 1.0 / (rec.time[1] - rec.time[0]);
    return true;
}

// The value columns' data set: floating point, channels within 1..4.
bool openValueSet(hid_t file, const char *name, size_t rank, Handle &set, std::vector<hsize_t> &dims, Fault &fault)
{
    const QString where = QLatin1Char('/') + QLatin1String(name);
    QString why;
    if (!Io::openValues(file, name, set, dims, why))
        return fault.set(where, why + QLatin1Char('.'));
    // The rank is settled before a dimension is looked up. /channels is laid out as scans by
    // channels, /records as records by channels by scans.
    if (dims.size() != rank)
        return fault.set(where, QStringLiteral("has %1 dimensions where %2 are expected.").arg(dims.size()).arg(rank));
    const hsize_t columns = dims[rank == 2 ? 1 : 1];
    // This limit also protects readOne, whose array of block pointers has maxChannels entries.
    if (columns == 0 || columns > static_cast<hsize_t>(RF::maxChannels))
        return fault.set(where, QStringLiteral("holds %1 channels; a record holds 1 to %2.").arg(columns).arg(RF::maxChannels));
    return true;
}

// Needs values already sorted into blocks and chanPattern set, since it works back from a position
// in values to a scan and a channel.
bool checkFinite(const Record &rec, const QString &where, const QString &prefix, Fault &fault)
{
    const long long bad = Io::firstNonFinite(rec.values.data(), rec.values.size());
    if (bad < 0)
        return true;
    const size_t n = rec.time.size();
    // Each block is n values long, so the quotient is the block and the remainder the scan. With n
    // = 1000, position 2345 is block 2, scan 346; for pattern 1011 in binary the third enabled
    // channel is ch4.
    int chan = 0, block = static_cast<int>(static_cast<size_t>(bad) / n);
    // The block number counts down on enabled channels only, thanks to the order of the two
    // conditions. After the match it is negative and cannot match again.
    for (int c = 0; c < RF::maxChannels; ++c)
        if ((rec.chanPattern & (1 << c)) && block-- == 0)
            chan = c + 1;
    return fault.set(where, QStringLiteral("%1scan %2 of ch%3 is not a finite number.")
                                .arg(prefix)
                                .arg(static_cast<size_t>(bad) % n + 1)
                                .arg(chan));
}

bool readOne(hid_t file, Record &rec, Fault &fault)
{
    if (!readTime(file, rec, fault))
        return false;
    Handle set;
    std::vector<hsize_t> dims;
    if (!openValueSet(file, "channels", 2, set, dims, fault))
        return false;
    const QString where = QStringLiteral("/channels");
    const size_t scans = rec.time.size(), columns = static_cast<size_t>(dims[1]);
    if (dims[0] != scans)
        return fault.set(where, QStringLiteral("has %1 scans where /time has %2.").arg(dims[0]).arg(scans));
    // Channels come before values: blockOf needs chanOfCol, and checkFinite needs the pattern set
    // here.
    std::vector<int> chanOfCol;
    if (!readChannels(set.get(), where, static_cast<int>(columns), chanOfCol, rec, fault) ||
        !readUnit(set.get(), where, rec, fault))
        return false;
    RF::Samples rows(scans * columns);
    if (!Io::readDoubles(set.get(), H5S_ALL, H5S_ALL, rows.data()))
        return fault.set(where, Io::withMessages(QStringLiteral("cannot be read")) + QLatin1Char('.'));
    rec.values.resize(scans * columns);
    // Rows into the channels' blocks, read in order.
    double *to[RF::maxChannels];
    // One write position per file column, at the start of its channel's block. Columns ch3, ch1
    // with the rows (30, 10) and (31, 11) end up in values as 10, 11, 30, 31.
    for (size_t c = 0; c < columns; ++c)
        to[c] = rec.values.data() + blockOf(chanOfCol, c) * scans;
    const double *from = rows.data();
    for (size_t j = 0; j < scans; ++j)
        for (size_t c = 0; c < columns; ++c)
            to[c][j] = *from++;
    // The root is read last and only for finite values; it takes its scan count from the times
    // read at the start.
    return checkFinite(rec, where, QString(), fault) && readRoot(file, rec, fault);
}

// Records a run file holds whole: the shorter of /records and /record_time, less a last
// record whose chunk never reached the file.
bool runExtent(hid_t file, qint64 fileBytes, Handle &set, std::vector<hsize_t> &dims, Handle &times, qint64 &count,
               Fault &fault)
{
    if (!openValueSet(file, "records", 3, set, dims, fault))
        return false;
    const QString where = QStringLiteral("/records");
    // Checked here although readRun compares with /time later, because runRecords uses this
    // function alone and never reads /time.
    if (dims[2] == 0 || dims[2] > static_cast<hsize_t>(RF::maxScans))
        return fault.set(where, QStringLiteral("has records of %1 scans; the card's largest record has %2.")
                                    .arg(dims[2])
                                    .arg(RF::maxScans));
    // Every record takes at least one byte of the file (its chunk's address, if nothing else).
    if (dims[0] > static_cast<hsize_t>(std::max<qint64>(fileBytes, 0)))
        return fault.set(where, QStringLiteral("declares %1 records; a file of %2 bytes cannot hold them.")
                                    .arg(dims[0])
                                    .arg(fileBytes));
    std::vector<hsize_t> timeDims;
    QString why;
    if (!Io::openValues(file, "record_time", times, timeDims, why))
        return fault.set(QStringLiteral("/record_time"), why + QLatin1Char('.'));
    if (timeDims.size() != 1)
        return fault.set(QStringLiteral("/record_time"), QStringLiteral("has %1 dimensions where one is expected.")
                                                             .arg(timeDims.size()));
    // The two data sets may differ in length: with 7 records and 6 times the count is 6, as a
    // record without its time is not complete.
    count = static_cast<qint64>(std::min(dims[0], timeDims[0]));
    Handle dcpl(H5Dget_create_plist(set.get()), H5Pclose);
    // Only a chunked data set has an address for each chunk; for other layouts the count stands as
    // it is.
    if (count > 0 && dcpl.valid() && H5Pget_layout(dcpl.get()) == H5D_CHUNKED) {
        // The first value of the last counted record, which names the chunk to ask about.
        hsize_t at[3] = {static_cast<hsize_t>(count - 1), 0, 0};
        unsigned mask = 0;
        haddr_t addr = HADDR_UNDEF;
        hsize_t size = 0;
        // An undefined address means that nothing was stored for the chunk, and reading it would
        // yield fill values instead of measurements. A failed query is treated the same way. Only
        // the last record is tested, so the count drops by one at most.
        if (H5Dget_chunk_info_by_coord(set.get(), at, &mask, &addr, &size) < 0 || addr == HADDR_UNDEF)
            --count;
        // Clears what a failed query left on the error stack, so that it cannot be mistaken for
        // the cause of a later fault.
        H5Eclear2(H5E_DEFAULT);
    }
    return true;
}

// When record index started, in seconds since the run's start.
bool readRecordTime(hid_t times, qint64 index, double &seconds, Fault &fault)
{
    Handle timeSpace(H5Dget_space(times), H5Sclose);
    // Selects a single element of the file, with a memory space of one element to match the one
    // double behind seconds. The index must already be resolved and below the count.
    const hsize_t one = 1, at = static_cast<hsize_t>(index);
    Handle oneSpace(H5Screate_simple(1, &one, nullptr), H5Sclose);
    if (!timeSpace.valid() || !oneSpace.valid() ||
        H5Sselect_hyperslab(timeSpace.get(), H5S_SELECT_SET, &at, nullptr, &one, nullptr) < 0 ||
        !Io::readDoubles(times, timeSpace.get(), oneSpace.get(), &seconds) || !std::isfinite(seconds))
        return fault.set(QStringLiteral("/record_time"),
                         QStringLiteral("the time of record %1 cannot be read or is not finite.").arg(index + 1));
    return true;
}

// The run's description, with the record's own time and place in the run.
void describeRunRecord(Record &rec, qint64 index, double seconds)
{
    // The run's start has to be taken before the loop below removes the date entry.
    const QDateTime start = QDateTime::fromString(rec.metaValue(QStringLiteral("date")), Qt::ISODate);
    // Backwards, so that removing an entry does not shift those still to be visited.
    for (int i = rec.meta.size() - 1; i >= 0; --i)
        if (rec.meta[i].first == QLatin1String("date") || rec.meta[i].first == QLatin1String("run_record"))
            rec.meta.removeAt(i);
    // A start of 10:00:00 and 2.5 seconds give 10:00:02.500. If the start is missing or not in ISO
    // form, the record is left without a date, since the run's own would not be that of the
    // record.
    if (start.isValid())
        rec.meta.append(qMakePair(QStringLiteral("date"),
                                  start.addMSecs(qRound64(seconds * 1000.0)).toString(Qt::ISODateWithMs)));
    // Records are numbered from 1 here and in the messages, while index counts from 0.
    rec.meta.append(qMakePair(QStringLiteral("run_record"), QString::number(index + 1)));
}

bool readRun(hid_t file, qint64 fileBytes, qint64 index, Record &rec, Fault &fault)
{
    Handle set, times;
    std::vector<hsize_t> dims;
    qint64 count = 0;
    if (!runExtent(file, fileBytes, set, dims, times, count, fault))
        return false;
    const QString where = QStringLiteral("/records");
    if (count == 0)
        return fault.set(where, QStringLiteral("holds no complete record."));
    // A negative index asks for the last complete record. It is resolved before the range test and
    // before anything uses it as an offset in the file.
    if (index < 0)
        index = count - 1;
    if (index >= count)
        return fault.set(where, QStringLiteral("holds %1 complete records; there is no record %2.").arg(count).arg(index + 1));
    if (!readTime(file, rec, fault))
        return false;
    const size_t scans = rec.time.size(), columns = static_cast<size_t>(dims[1]);
    if (dims[2] != scans)
        return fault.set(where, QStringLiteral("has records of %1 scans where /time has %2.").arg(dims[2]).arg(scans));
    std::vector<int> chanOfCol;
    if (!readChannels(set.get(), where, static_cast<int>(columns), chanOfCol, rec, fault) ||
        !readUnit(set.get(), where, rec, fault))
        return false;

    // Only the one record is read.
    Handle fileSpace(H5Dget_space(set.get()), H5Sclose);
    const hsize_t start[3] = {static_cast<hsize_t>(index), 0, 0};
    const hsize_t extent[3] = {1, columns, scans};
    Handle memSpace(H5Screate_simple(3, extent, nullptr), H5Sclose);
    // Within a run record the values already lie channel by channel, so whole blocks are copied
    // below and only their order may change. Columns ch3, ch1 swap their two blocks.
    RF::Samples blocks(columns * scans);
    if (!fileSpace.valid() || !memSpace.valid() ||
        H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) < 0 ||
        !Io::readDoubles(set.get(), fileSpace.get(), memSpace.get(), blocks.data()))
        return fault.set(where, Io::withMessages(QStringLiteral("record %1 cannot be read").arg(index + 1)) + '.');
    rec.values.resize(columns * scans);
    for (size_t c = 0; c < columns; ++c)
        std::memcpy(rec.values.data() + blockOf(chanOfCol, c) * scans, blocks.data() + c * scans,
                    scans * sizeof(double));
    if (!checkFinite(rec, where, QStringLiteral("record %1, ").arg(index + 1), fault))
        return false;

    // readRoot must come before describeRunRecord: it clears and refills the description, and
    // would wipe out the record's own date and number.
    double seconds = 0.0;
    if (!readRecordTime(times.get(), index, seconds, fault) || !readRoot(file, rec, fault))
        return false;
    describeRunRecord(rec, index, seconds);
    return true;
}

// The presence of /records alone decides; a failed lookup is negative and counts as not a run.
bool isRun(hid_t file)
{
    return H5Lexists(file, "records", H5P_DEFAULT) > 0;
}

// Only files in HDF5's newer format are handed to the library: their metadata carry checksums,
// so a damaged file is refused before HDF5 1.10 decodes it (its decoders trust what they read).
bool checkedFormat(const QByteArray &head, QString &why)
{
    static const QByteArray signature("\x89HDF\r\n\x1a\n", 8);
    if (!head.startsWith(signature)) {
        why = QStringLiteral("is not an HDF5 file");
        return false;
    }
    // The byte after the signature is the superblock version. A file that ends with the signature
    // gives -1 and is refused below; the cast keeps bytes from 128 up from turning negative.
    const int version = head.size() > 8 ? static_cast<unsigned char>(head[8]) : -1;
    if (version < 2) {
        why = QStringLiteral("is in an older HDF5 format without checksums (superblock version %1); records are "
                             "read in the newer format only (h5py: libver=\"latest\")")
                  .arg(version);
        return false;
    }
    return true;
}

// Opens a file on disk (a run being written only as one of its readers) or in memory.
Handle openFile(const QString *path, const QByteArray *bytes, QString &why)
{
    Io::quiet();
    if (!bytes) {
        // Read with plain file access first, so that the library sees no byte of a file that fails
        // the check. The QFile is closed at the end of this block, before HDF5 opens the same
        // path.
        QFile f(*path);
        if (!f.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("cannot be opened: %1").arg(f.errorString());
            return Handle();
        }
        // Nine bytes: eight of signature and one for the version.
        if (!checkedFormat(f.read(9), why))
            return Handle();
    } else if (!checkedFormat(bytes->left(9), why)) {
        return Handle();
    }
    if (bytes) {
        // The core driver keeps the file in memory, and its last argument of 0 means that nothing
        // is written to disk. HDF5 takes its own copy of the image and does not change the buffer,
        // so casting away const does no harm.
        Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
        if (!fapl.valid() || H5Pset_fapl_core(fapl.get(), 64 * 1024, 0) < 0 ||
            H5Pset_file_image(fapl.get(), const_cast<char *>(bytes->constData()), static_cast<size_t>(bytes->size())) < 0) {
            why = Io::withMessages(QStringLiteral("cannot be opened"));
            return Handle();
        }
        Handle file(H5Fopen(memoryName().constData(), H5F_ACC_RDONLY, fapl.get()), H5Fclose);
        if (!file.valid())
            why = Io::withMessages(QStringLiteral("is not an HDF5 file or is damaged"));
        return file;
    }
    const QByteArray name = QFile::encodeName(*path);
    Handle file(H5Fopen(name.constData(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (file.valid())
        return file;
    const QString said = Io::messages();
    why = Io::withMessages(QStringLiteral("is not an HDF5 file or is damaged"));
    // Only a file reported as open elsewhere or locked is worth a second try. For all others the
    // invalid handle goes back with the reason in why.
    if (!said.contains(QLatin1String("already open")) && !said.contains(QLatin1String("lock")))
        return file;
    H5Eclear2(H5E_DEFAULT);
    // A run still being written (or cut off by a crash) opens as one of its readers.
    file = Handle(H5Fopen(name.constData(), H5F_ACC_RDONLY | H5F_ACC_SWMR_READ, H5P_DEFAULT), H5Fclose);
    // If the second try fails too, why still holds the message of the first one.
    if (file.valid())
        why.clear();
    return file;
}

// Exactly one of path and bytes is given, the other is null. The index matters only for a run;
// readOne takes none.
bool readFrom(const QString &shown, const QString *path, const QByteArray *bytes, qint64 index, Record &record,
              QString *error)
{
    auto fail = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(shown, what);
        return false;
    };
    // Asked before readability, because a folder can be readable too and would then fail with a
    // less helpful message.
    if (path && QFileInfo(*path).isDir())
        return fail(QStringLiteral("this is a folder, not a record file."));
    if (path && !QFileInfo(*path).isReadable())
        return fail(QStringLiteral("cannot be opened: %1.").arg(QFileInfo::exists(*path) ? "no permission to read it"
                                                                                         : "no such file"));
    QString why;
    Handle file = openFile(path, bytes, why);
    if (!file.valid())
        return fail(why + QLatin1Char('.'));
    const qint64 fileBytes = bytes ? bytes->size() : QFileInfo(*path).size();
    // Filled here and moved to the caller at the end, so a failure halfway leaves the caller's
    // record untouched.
    Record rec;
    Fault fault;
    const bool ok = isRun(file.get()) ? readRun(file.get(), fileBytes, index, rec, fault) : readOne(file.get(), rec, fault);
    if (!ok)
        return fail(QStringLiteral("data set %1: %2").arg(fault.where, fault.what));
    record = std::move(rec);
    return true;
}

// Writes the record as a new file of that name: built in memory, put on the disk as it closes.
bool writeFile(const QByteArray &name, const Record &record, QString &why)
{
    const int columns = channelCount(record.chanPattern);
    const size_t scans = record.time.size();
    // The size of values is checked against channels times scans because the loop below indexes it
    // by both and would otherwise read past its end. Bits beyond the known channels are refused,
    // as channelCount ignores them.
    if ((record.chanPattern & ~((1 << RF::maxChannels) - 1)) || columns == 0 || scans == 0 ||
        scans > static_cast<size_t>(RF::maxScans) || record.values.size() != static_cast<size_t>(columns) * scans) {
        why = QStringLiteral("the record is incomplete.");
        return false;
    }
    Io::quiet();
    Handle fcpl = Io::fileCreation();
    // The core driver is used here with its last argument at 1, so the memory is saved to the
    // named file on closing; it grows in steps of 1 MiB. The version bounds give the file a
    // superblock that checkedFormat accepts, without which these files could not be read back
    // here.
    Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // The newer format: metadata with checksums.
    if (!fcpl.valid() || !fapl.valid() || H5Pset_fapl_core(fapl.get(), 1 << 20, 1) < 0 ||
        H5Pset_libver_bounds(fapl.get(), H5F_LIBVER_V18, H5F_LIBVER_V18) < 0) {
        why = Io::withMessages(QStringLiteral("HDF5 cannot start a file.")) ;
        return false;
    }
    Handle file(H5Fcreate(name.constData(), H5F_ACC_TRUNC, fcpl.get(), fapl.get()), H5Fclose);
    if (!file.valid()) {
        why = Io::withMessages(QStringLiteral("the file cannot be created")) + QLatin1Char('.');
        return false;
    }
    // Rows of scans: one value per enabled channel.
    std::vector<double> rows(scans * static_cast<size_t>(columns));
    // Turns channel blocks into rows of scans. With 2 channels and 3 scans, the first value of the
    // second channel moves from position 3 to position 1.
    for (size_t c = 0; c < static_cast<size_t>(columns); ++c)
        for (size_t j = 0; j < scans; ++j)
            rows[j * static_cast<size_t>(columns) + c] = record.values[c * scans + j];
    const hsize_t timeDims[1] = {scans};
    const hsize_t valueDims[2] = {scans, static_cast<hsize_t>(columns)};
    Handle time, values;
    if (!writeArray(file.get(), "time", 1, timeDims, record.time.data(), time) ||
        !Io::writeText(time.get(), QStringLiteral("unit"), QStringLiteral("s")) ||
        !writeArray(file.get(), "channels", 2, valueDims, rows.data(), values)) {
        why = Io::withMessages(QStringLiteral("the data cannot be written")) + QLatin1Char('.');
        return false;
    }
    Handle root(H5Gopen2(file.get(), "/", H5P_DEFAULT), H5Gclose);
    if (!root.valid() || !Io::writeDescription(root.get(), values.get(), record, false, why)) {
        why += QLatin1Char('.');
        return false;
    }
    // Everything inside the file is closed first. HDF5 puts off the real closing of a file while
    // objects in it are open, and the data would then not be on the disk after the next step.
    root.reset();
    time.reset();
    values.reset();
    // The data reach the disk only now, so a full disk shows up here and not in the writes above.
    if (!file.reset()) {
        why = Io::withMessages(QStringLiteral("the file cannot be completed")) + QLatin1Char('.');
        return false;
    }
    return true;
}

} // namespace

bool hx6620fp_hdf5File::image(const Record &record, QByteArray &out, QString *error)
{
    // The folder and the file in it are deleted when this goes out of scope, on success and on
    // failure alike.
    QTemporaryDir dir;
    QString why;
    const QString path = dir.filePath(QStringLiteral("record.h5"));
    // The folder is tested first, so nothing is written when it could not be made; the message
    // below makes the same distinction.
    if (!dir.isValid() || !writeFile(QFile::encodeName(path), record, why)) {
        if (error)
            *error = dir.isValid() ? why : QStringLiteral("no temporary folder.");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    out = file.readAll();
    return true;
}

bool hx6620fp_hdf5File::write(const QString &path, const Record &record, QString *error)
{
    // Beside the target, then put in its place: a failed write leaves the old file as it was.
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
    QString why;
    auto fail = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("Could not write %1: %2").arg(shownPath(path), what);
        return false;
    };
    // Opening creates the file and settles its unique name. It is then closed so that HDF5 can
    // write to that name, but stays on the disk until temp is destroyed.
    if (!temp.open())
        return fail(temp.errorString() + QLatin1Char('.'));
    const QString tempPath = temp.fileName();
    temp.close();
    if (!writeFile(QFile::encodeName(tempPath), record, why))
        return fail(why);
    // Opened again only to get a descriptor for fsync. The content must be on the disk before the
    // rename, or a crash could leave the target's name on an incomplete file.
    QFile done(tempPath);
    if (!done.open(QIODevice::ReadWrite) || ::fsync(done.handle()) != 0)
        return fail(QStringLiteral("the file cannot be completed: %1.").arg(qt_error_string(errno)));
    done.close();
    // Replaces an existing target in one step, which works because both names are in the same
    // folder and so normally on one file system. On failure temp still deletes the new file.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QStringLiteral("%1.").arg(qt_error_string(errno)));
    // The temporary name no longer exists after the rename, so the destructor has nothing left to
    // delete.
    temp.setAutoRemove(false);
    return true;
}

bool hx6620fp_hdf5File::read(const QString &path, Record &record, QString *error, qint64 index)
{
    return readFrom(shownPath(path), &path, nullptr, index, record, error);
}

// The name serves only to begin the error messages; no file of that name is opened.
bool hx6620fp_hdf5File::readImage(const QByteArray &bytes, const QString &name, Record &record, QString *error,
                                  qint64 index)
{
    return readFrom(name, nullptr, &bytes, index, record, error);
}

// Returns -1 for a failure. A return of 0 means either a file with a single record or a run
// without a complete one yet.
qint64 hx6620fp_hdf5File::runRecords(const QString &path, QString *error)
{
    const QString shown = shownPath(path);
    QString why;
    Handle file = openFile(&path, nullptr, why);
    if (!file.valid()) {
        if (error)
            *error = QStringLiteral("%1: %2.").arg(shown, why);
        return -1;
    }
    if (!isRun(file.get()))
        return 0;
    Handle set, times;
    std::vector<hsize_t> dims;
    qint64 count = 0;
    Fault fault;
    if (!runExtent(file.get(), QFileInfo(path).size(), set, dims, times, count, fault)) {
        if (error)
            *error = QStringLiteral("%1: data set %2: %3").arg(shown, fault.where, fault.what);
        return -1;
    }
    return count;
}

// The suffix is enough, even for a file that is missing or damaged, so that reading it later gives
// a message about HDF5. Other names are judged by the signature. A true result does not promise
// that the file can be read, as openFile also demands the newer format.
bool hx6620fp_hdf5File::isHdf5(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("h5") || suffix == QLatin1String("hdf5"))
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("\x89HDF\r\n\x1a\n", 8);
}

QString hx6620fp_hdf5File::libraryVersion()
{
    // Asks the library loaded at run time, which may differ from the headers this was built with.
    unsigned major = 0, minor = 0, release = 0;
    H5get_libversion(&major, &minor, &release);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(release);
}
