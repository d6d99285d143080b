/*
 * Writes a run of equally shaped records into one growing HDF5 file that others can read
 * meanwhile. open() takes the time axis, the description and the shape from the first record,
 * creates two extendable data sets and then lets readers in, after which only rows are added.
 * append() compares a record with that shape, writes it as row number records of both data sets,
 * and counts it only after flushing. close() closes the data sets before the file and tells
 * whether all of it succeeded.
 */
#include "hx6620fp_hdf5Run.h"

#include "hx6620fp_hdf5Io.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace {

using Io = hx6620fp_hdf5Io;
using Handle = Io::Handle;
using RF = hx6620fp_recordFile;

// Record times are kept in chunks of this many.
const hsize_t kTimeChunk = 512;

// Pattern 5, binary 101, gives 2. Bits from maxChannels up are not counted, so open() has to
// refuse them by a test of its own.
int channelCount(int pattern)
{
    int n = 0;
    for (int i = 0; i < RF::maxChannels; ++i)
        n += (pattern >> i) & 1;
    return n;
}

// An extendable data set of float64 whose unwritten parts read as NaN (never as a value).
Handle extendable(hid_t file, const char *name, int rank, const hsize_t *chunk)
{
    // The first dimension starts at 0 rows and is unlimited, the others are fixed at the chunk's
    // size. chunk must have three entries even for rank 1, where HDF5 looks at the first one only.
    hsize_t dims[3] = {0, chunk[1], chunk[2]};
    hsize_t maxDims[3] = {H5S_UNLIMITED, chunk[1], chunk[2]};
    Handle space(H5Screate_simple(rank, dims, maxDims), H5Sclose);
    Handle dcpl = Io::setCreation();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!space.valid() || !dcpl.valid() || H5Pset_chunk(dcpl.get(), rank, chunk) < 0 ||
        H5Pset_fill_value(dcpl.get(), H5T_NATIVE_DOUBLE, &nan) < 0)
        return Handle();
    return Handle(H5Dcreate2(file, name, H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT), H5Dclose);
}

// Grows set by one along its first dimension and writes data (its trailing extent) there.
bool appendRow(hid_t set, int rank, hsize_t row, const hsize_t *trailing, const double *data)
{
    // The new extent is set from row, not from the present size: row 4 makes it 5. Writing the
    // same row again after a failure therefore overwrites it and leaves no gap.
    hsize_t dims[3] = {row + 1, trailing[0], trailing[1]};
    if (H5Dset_extent(set, dims) < 0)
        return false;
    // Fetched after the extent was changed; a space taken earlier would still have the old size
    // and the new row would lie outside it.
    Handle space(H5Dget_space(set), H5Sclose);
    const hsize_t start[3] = {row, 0, 0};
    const hsize_t count[3] = {1, trailing[0], trailing[1]};
    Handle mem(H5Screate_simple(rank, count, nullptr), H5Sclose);
    return space.valid() && mem.valid() &&
           H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0 &&
           H5Dwrite(set, H5T_NATIVE_DOUBLE, mem.get(), space.get(), H5P_DEFAULT, data) >= 0;
}

} // namespace

// Members are destroyed in reverse order, so the data sets go before the file. fd belongs to
// HDF5's file driver and must not be closed here.
struct hx6620fp_hdf5Run::Files {
    Handle file;
    Handle records;
    Handle times;
    int fd = -1;
};

hx6620fp_hdf5Run::hx6620fp_hdf5Run() = default;

hx6620fp_hdf5Run::~hx6620fp_hdf5Run()
{
    // The result is lost here; to learn of a failure, call close() beforehand.
    close();
}

bool hx6620fp_hdf5Run::isOpen() const
{
    return files != nullptr;
}

bool hx6620fp_hdf5Run::open(const QString &path, const Record &first, const QDateTime &start, QString *error)
{
    close();
    const QString shown = QDir::toNativeSeparators(path);
    auto fail = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("Could not write %1: %2").arg(shown, what);
        files.reset();
        return false;
    };
    // With pattern 5 and 1000 scans the record must hold 2 * 1000 = 2000 values. They are only
    // counted here, not written: the first record needs an append() like any other.
    const int columns = channelCount(first.chanPattern);
    const size_t scans = first.time.size();
    if ((first.chanPattern & ~((1 << RF::maxChannels) - 1)) || columns == 0 || scans == 0 ||
        scans > static_cast<size_t>(RF::maxScans) || first.values.size() != static_cast<size_t>(columns) * scans)
        return fail(QStringLiteral("the record is incomplete."));

    Io::quiet();
    // Everything is built in a local object and moved to files at the very end, so a failure on
    // the way leaves isOpen() false.
    auto f = std::make_unique<Files>();
    Handle fcpl = Io::fileCreation();
    Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // Readers while it is written need the newest format.
    if (!fcpl.valid() || !fapl.valid() || H5Pset_libver_bounds(fapl.get(), H5F_LIBVER_LATEST, H5F_LIBVER_LATEST) < 0)
        return fail(Io::withMessages(QStringLiteral("HDF5 cannot start a file.")));
    f->file = Handle(H5Fcreate(QFile::encodeName(path).constData(), H5F_ACC_TRUNC, fcpl.get(), fapl.get()), H5Fclose);
    if (!f->file.valid())
        return fail(Io::withMessages(QStringLiteral("it cannot be created.")));

    const hsize_t timeDims[1] = {scans};
    Handle timeSpace(H5Screate_simple(1, timeDims, nullptr), H5Sclose);
    Handle dcpl = Io::setCreation();
    Handle time(timeSpace.valid() && dcpl.valid() ? H5Dcreate2(f->file.get(), "time", H5T_IEEE_F64LE, timeSpace.get(),
                                                               H5P_DEFAULT, dcpl.get(), H5P_DEFAULT)
                                                  : H5I_INVALID_HID,
                H5Dclose);
    // One chunk is exactly one record, so an append fills one whole chunk and touches no earlier
    // one. Two channels of 1000 scans make chunks of 16000 bytes.
    const hsize_t recordChunk[3] = {1, static_cast<hsize_t>(columns), scans};
    const hsize_t timeChunk[3] = {kTimeChunk, 0, 0};
    f->records = extendable(f->file.get(), "records", 3, recordChunk);
    f->times = extendable(f->file.get(), "record_time", 1, timeChunk);
    if (!time.valid() || !f->records.valid() || !f->times.valid() ||
        H5Dwrite(time.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, first.time.data()) < 0 ||
        !Io::writeText(time.get(), QStringLiteral("unit"), QStringLiteral("s")) ||
        !Io::writeText(f->times.get(), QStringLiteral("unit"), QStringLiteral("s")))
        return fail(Io::withMessages(QStringLiteral("its data sets cannot be created.")));
    time.reset();
    QString why;
    // The description and start time must be complete before the switch below: while readers are
    // let in, HDF5 takes no new attributes or data sets.
    Handle root(H5Gopen2(f->file.get(), "/", H5P_DEFAULT), H5Gclose);
    if (!root.valid() || !Io::writeDescription(root.get(), f->records.get(), first, true, why))
        return fail(why + QLatin1Char('.'));
    // The time is given a fixed offset from UTC so that its text carries it, as in
    // 12:00:00.000+02:00.
    if (start.isValid() &&
        !Io::writeText(root.get(), QStringLiteral("start_time"), start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODateWithMs)))
        return fail(Io::withMessages(QStringLiteral("the description cannot be written.")));
    root.reset();
    // From here on only data are appended; readers may open the file.
    if (H5Fstart_swmr_write(f->file.get()) < 0)
        return fail(Io::withMessages(QStringLiteral("it cannot be opened for readers.")));
    // For HDF5's default driver this points to its file descriptor. If there is none, fd stays -1
    // and append() leaves out the sync.
    void *handle = nullptr;
    if (H5Fget_vfd_handle(f->file.get(), H5P_DEFAULT, &handle) >= 0 && handle)
        f->fd = *static_cast<int *>(handle);
    files = std::move(f);
    filePath = path;
    records = 0;
    // Keeps only what append() compares, not the first record's values.
    shape = Record();
    shape.chanPattern = first.chanPattern;
    shape.time = first.time;
    shape.customUnit = first.customUnit;
    shape.unit = first.unit;
    shape.unitOffset = first.unitOffset;
    shape.unitMult = first.unitMult;
    return true;
}

bool hx6620fp_hdf5Run::append(const Record &record, double seconds, QString *error)
{
    const QString shown = QDir::toNativeSeparators(filePath);
    auto fail = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("Could not write %1: %2").arg(shown, what);
        return false;
    };
    if (!files)
        return fail(QStringLiteral("the file is not open."));
    const int columns = channelCount(shape.chanPattern);
    const size_t scans = shape.time.size();
    if (record.chanPattern != shape.chanPattern || record.time.size() != scans ||
        record.values.size() != static_cast<size_t>(columns) * scans)
        return fail(QStringLiteral("record %1 has other channels or scans than the run's first.").arg(records + 1));
    // Offset and multiplier count only for a custom unit, and they must match exactly, because the
    // file stores them once for the whole run.
    if (record.customUnit != shape.customUnit ||
        (shape.customUnit && (record.unit != shape.unit || record.unitOffset != shape.unitOffset ||
                              record.unitMult != shape.unitMult)))
        return fail(QStringLiteral("record %1 is in another value unit than the run's first.").arg(records + 1));
    // NaN is also what an unwritten row reads as, so it must not be stored as a time.
    if (!std::isfinite(seconds))
        return fail(QStringLiteral("record %1 has no start time.").arg(records + 1));
    Io::quiet();
    const hsize_t trailing[2] = {static_cast<hsize_t>(columns), scans};
    // A row of times is a single number; with rank 1 these entries are not used.
    const hsize_t none[2] = {0, 0};
    const hsize_t row = static_cast<hsize_t>(records);
    if (!appendRow(files->records.get(), 3, row, trailing, record.values.data()) ||
        !appendRow(files->times.get(), 1, row, none, &seconds) || H5Dflush(files->records.get()) < 0 ||
        H5Dflush(files->times.get()) < 0 || H5Fflush(files->file.get(), H5F_SCOPE_GLOBAL) < 0)
        return fail(Io::withMessages(QStringLiteral("record %1 cannot be written").arg(records + 1)) + '.');
    // On the disk, not only in the system's cache: a power cut keeps it.
    if (files->fd >= 0 && ::fdatasync(files->fd) != 0)
        return fail(QStringLiteral("record %1 cannot be written: %2.").arg(records + 1).arg(qt_error_string(errno)));
    // Raised last: if append() fails at row 4, the next call writes row 4 again.
    ++records;
    return true;
}

bool hx6620fp_hdf5Run::close(QString *error)
{
    if (!files)
        return true;
    Io::quiet();
    // reset() stands before ok in these lines, so that each handle is closed even when an earlier
    // one failed.
    bool ok = files->records.reset();
    ok = files->times.reset() && ok;
    ok = files->file.reset() && ok;
    files.reset();
    if (!ok && error)
        *error = Io::withMessages(QStringLiteral("Could not complete %1").arg(QDir::toNativeSeparators(filePath))) + '.';
    return ok;
}
