#include "hx6620fp_recordWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QRunnable>
#include <utility>

hx6620fp_recordWriter::hx6620fp_recordWriter(QObject *parent) : QObject(parent)
{
    // One thread: files are written in the order of their records.
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
}

hx6620fp_recordWriter::~hx6620fp_recordWriter()
{
    pool.waitForDone();
}

QString hx6620fp_recordWriter::nextPath(const QString &folder, const QString &model, const QDateTime &time,
                                        int number) const
{
    const QString stem = QStringLiteral("%1_%2_%3")
                             .arg(model, time.toString(QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(number, 6, 10, QLatin1Char('0'));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".csv"));
    for (int k = 2; QFileInfo::exists(path) || waiting.contains(path); ++k)
        path = dir.filePath(QStringLiteral("%1-%2.csv").arg(stem).arg(k));
    return path;
}

int hx6620fp_recordWriter::begin()
{
    return ++series;
}

bool hx6620fp_recordWriter::write(const QString &path, hx6620fp_recordFile::Record record)
{
    // The GUI thread never waits for the disk.
    if (!room.tryAcquire())
        return false;
    ++pending;
    waiting << path;
    const int mySeries = series.load();
    QRunnable *job = QRunnable::create([this, path, mySeries, record = std::move(record)]() {
        // After a failure the rest of its series is skipped without a message of its own.
        const bool skip = failedSeries.load() == mySeries;
        if (!skip && beforeWrite)
            beforeWrite(path);
        QString error;
        const bool ok = !skip && hx6620fp_recordFile::write(path, record, &error);
        if (!ok && !skip)
            failedSeries.store(mySeries);
        // Queued: receivers are reached on the writer object's own (GUI) thread.
        QMetaObject::invokeMethod(
            this, [this, mySeries, path, ok, error]() { finished(mySeries, path, ok, error); },
            Qt::QueuedConnection);
        --pending;
        room.release();
    });
    pool.start(job);
    return true;
}

void hx6620fp_recordWriter::waitDone()
{
    pool.waitForDone();
}

void hx6620fp_recordWriter::finished(int seriesOf, const QString &path, bool ok, const QString &error)
{
    waiting.removeOne(path);
    if (ok)
        emit written(path);
    else if (!error.isEmpty())
        emit failed(seriesOf, path, error);
}
