// Writes records to files on a thread of its own, one after another, so that the GUI thread
// never waits for a disk. A failed write ends its series: later records of it are not written.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <atomic>

#include "hx6620fp_recordFile.h"

class hx6620fp_recordWriter : public QObject
{
    Q_OBJECT
public:
    // Records that may wait at once; one more makes write() wait for the oldest.
    static constexpr int maxQueued = 8;

    explicit hx6620fp_recordWriter(QObject *parent = nullptr);
    // Waits until every queued record is written.
    ~hx6620fp_recordWriter() override;

    // "MODEL_yyyyMMdd-HHmmss_NNNNNN.csv" in folder; a name already used or waiting gets "-2", "-3"...
    QString nextPath(const QString &folder, const QString &model, const QDateTime &time, int number) const;
    // Starts a new series: the failure of an earlier one no longer holds records back.
    void begin();
    // Queues the record for path (atomic write, as Save Record writes it).
    void write(const QString &path, hx6620fp_recordFile::Record record);
    // Waits until every queued record is written or skipped.
    void waitDone();
    // Records queued and not yet written or skipped.
    int queued() const { return pending.load(); }

signals:
    void written(const QString &path);
    // The first failure of a series; the message names the file.
    void failed(const QString &path, const QString &error);

private:
    void finished(const QString &path, bool ok, const QString &error);

    QThreadPool pool;
    QSemaphore room{maxQueued};
    std::atomic<int> pending{0};
    std::atomic<int> series{0};
    std::atomic<int> failedSeries{-1};
    // Paths queued and not yet finished (GUI thread only).
    QStringList waiting;
};
