/*
 * Writes runs of records to HDF5 files on a pool of one thread. begin() sets up a run's state,
 * append() queues a job per record and end() queues the closing job, which the shared queue places
 * behind the run's records. Each job holds a share of its run's state, so a new run may begin
 * while older jobs still wait. Results come back as queued calls, emitted on this object's thread.
 */
#include "hx6620fp_hdf5RunWriter.h"

#include "hx6620fp_hdf5Run.h"

#include <QDir>
#include <QFileInfo>
#include <QRunnable>
#include <utility>

hx6620fp_hdf5RunWriter::hx6620fp_hdf5RunWriter(QObject *parent) : QObject(parent)
{
    // One thread: records are appended in their order.
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
}

hx6620fp_hdf5RunWriter::~hx6620fp_hdf5RunWriter()
{
    // Jobs use this and room, so they must finish before the members are destroyed.
    end();
    pool.waitForDone();
}

QString hx6620fp_hdf5RunWriter::runPath(const QString &folder, const QString &model, const QDateTime &time)
{
    const QString stem = QStringLiteral("%1_%2_run").arg(model, time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".h5"));
    // With the plain name and "-2" taken, k reaches 3 and gives "_run-3.h5".
    for (int k = 2; QFileInfo::exists(path); ++k)
        path = dir.filePath(QStringLiteral("%1-%2.h5").arg(stem).arg(k));
    return path;
}

int hx6620fp_hdf5RunWriter::begin(const QString &path, const QDateTime &start)
{
    end();
    current = std::make_shared<Run>();
    currentPath = path;
    currentStart = start;
    return ++runNumber;
}

bool hx6620fp_hdf5RunWriter::append(hx6620fp_recordFile::Record record, double seconds)
{
    if (!current)
        return false;
    // Tested after current, so that a refusal there takes no place; the job gives the place back
    // on both of its paths.
    if (!room.tryAcquire())
        return false;
    const int run = runNumber;
    QRunnable *job = QRunnable::create([this, run, seconds, state = current, path = currentPath,
                                        start = currentStart, record = std::move(record)]() {
        // A run whose file failed is over: its later records are skipped.
        if (state->failed) {
            room.release();
            return;
        }
        QString error;
        hx6620fp_hdf5Run &file = state->file;
        // The run's first record creates the file; a failed open skips the append and keeps its
        // message.
        bool ok = file.isOpen() || file.open(path, record, start, &error);
        ok = ok && file.append(record, seconds, &error);
        if (!ok) {
            state->failed = true;
            file.close();
        }
        const qint64 count = file.count();
        QMetaObject::invokeMethod(
            this, [this, run, path, ok, count, error]() {
                if (ok)
                    emit appended(path, count);
                else
                    report(run, path, error);
            },
            Qt::QueuedConnection);
        room.release();
    });
    pool.start(job);
    return true;
}

void hx6620fp_hdf5RunWriter::end()
{
    if (!current)
        return;
    const int run = runNumber;
    QRunnable *job = QRunnable::create([this, run, state = current, path = currentPath]() {
        QString error;
        // A run that failed was already closed and reported by its record's job.
        if (!state->failed && !state->file.close(&error))
            QMetaObject::invokeMethod(
                this, [this, run, path, error]() { report(run, path, error); }, Qt::QueuedConnection);
    });
    current.reset();
    pool.start(job);
}

void hx6620fp_hdf5RunWriter::waitDone()
{
    pool.waitForDone();
}

void hx6620fp_hdf5RunWriter::report(int run, const QString &path, const QString &error)
{
    emit failed(run, path, error);
}
