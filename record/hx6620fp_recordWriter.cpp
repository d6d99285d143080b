#include "hx6620fp_recordWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRunnable>
#include <QSemaphore>
#include <utility>

struct hx6620fp_recordWriter::Shared {
    QMutex mutex;
    QSemaphore room{maxQueued};
    int pending = 0;
    int failedSeries = -1;
    // Queued and not yet finished, and those that failed or were skipped.
    QStringList unfinished;
    QStringList notWritten;
    // The writer is gone: nothing more is written or reported to it.
    bool abandoned = false;
};

hx6620fp_recordWriter::hx6620fp_recordWriter(QObject *parent)
    : QObject(parent), shared(std::make_shared<Shared>()), pool(std::make_unique<QThreadPool>())
{
    // One thread: files are written in the order of their records.
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
}

hx6620fp_recordWriter::~hx6620fp_recordWriter()
{
    const QStringList lost = finish(boundMs);
    if (!lost.isEmpty())
        qWarning("%s", qPrintable(notWrittenText(lost)));
    QMutexLocker lock(&shared->mutex);
    shared->abandoned = true;
    // A write that hangs keeps its thread: the pool is left to it rather than waited for.
    if (shared->pending > 0)
        pool.release();
}

QString hx6620fp_recordWriter::notWrittenText(const QStringList &paths)
{
    QStringList shown;
    for (const QString &p : paths)
        shown << QDir::toNativeSeparators(p);
    return QStringLiteral("Records not written: %1").arg(shown.join(QStringLiteral(", ")));
}

int hx6620fp_recordWriter::queued() const
{
    QMutexLocker lock(&shared->mutex);
    return shared->pending;
}

QStringList hx6620fp_recordWriter::finish(int timeoutMs)
{
    int before;
    {
        QMutexLocker lock(&shared->mutex);
        before = shared->notWritten.size();
    }
    pool->waitForDone(timeoutMs);
    QMutexLocker lock(&shared->mutex);
    return shared->notWritten.mid(before) + shared->unfinished;
}

QString hx6620fp_recordWriter::nextPath(const QString &folder, const QString &model, const QDateTime &time,
                                        int number, const QString &suffix) const
{
    const QString stem = QStringLiteral("%1_%2_%3")
                             .arg(model, time.toString(QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(number, 6, 10, QLatin1Char('0'));
    const QDir dir(folder);
    QString path = dir.filePath(stem + suffix);
    for (int k = 2; QFileInfo::exists(path) || waiting.contains(path); ++k)
        path = dir.filePath(QStringLiteral("%1-%2%3").arg(stem).arg(k).arg(suffix));
    return path;
}

int hx6620fp_recordWriter::begin()
{
    return ++series;
}


bool hx6620fp_recordWriter::write(const QString &path, hx6620fp_recordFile::Record record)
{
    // The GUI thread never waits for the disk.
    if (!shared->room.tryAcquire())
        return false;
    {
        QMutexLocker lock(&shared->mutex);
        ++shared->pending;
        shared->unfinished << path;
    }
    waiting << path;
    const int mySeries = series;
    QRunnable *job = QRunnable::create(
        [this, s = shared, hold = beforeWrite, path, mySeries, record = std::move(record)]() {
            bool skip;
            {
                // After a failure the rest of its series is skipped without a message of its own.
                QMutexLocker lock(&s->mutex);
                skip = s->abandoned || s->failedSeries == mySeries;
            }
            if (!skip && hold)
                hold(path);
            QString error;
            const bool ok = !skip && hx6620fp_recordFile::write(path, record, &error);
            QMutexLocker lock(&s->mutex);
            s->unfinished.removeOne(path);
            if (!ok)
                s->notWritten << path;
            if (!ok && !skip)
                s->failedSeries = mySeries;
            --s->pending;
            s->room.release();
            // Queued: receivers are reached on the writer object's own (GUI) thread.
            if (!s->abandoned)
                QMetaObject::invokeMethod(
                    this, [this, mySeries, path, ok, error]() { finished(mySeries, path, ok, error); },
                    Qt::QueuedConnection);
        });
    pool->start(job);
    return true;
}

void hx6620fp_recordWriter::waitDone()
{
    pool->waitForDone();
}

void hx6620fp_recordWriter::finished(int seriesOf, const QString &path, bool ok, const QString &error)
{
    waiting.removeOne(path);
    if (ok)
        emit written(path);
    else if (!error.isEmpty())
        emit failed(seriesOf, path, error);
}
