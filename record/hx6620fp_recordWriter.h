// Writes records to files on a thread of its own, one after another, so that the GUI thread
// never waits for a disk. A failed write ends its series: later records of it are not written.
// A full queue refuses the record instead of waiting for the disk. A folder that hangs holds
// the program's end back for boundMs at most.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>

#include "hx6620fp_recordFile.h"

class hx6620fp_recordWriter : public QObject
{
    Q_OBJECT
public:
    // Records that may wait at once (the one being written included); write() refuses one more.
    static constexpr int maxQueued = 8;

    explicit hx6620fp_recordWriter(QObject *parent = nullptr);
    // Waits for the queued records boundMs at most; says on the log which were not written.
    ~hx6620fp_recordWriter() override;

    // "MODEL_yyyyMMdd-HHmmss_NNNNNN.csv" in folder (or with another suffix); a name already used
    // or waiting gets "-2", "-3"...
    QString nextPath(const QString &folder, const QString &model, const QDateTime &time, int number,
                     const QString &suffix = QStringLiteral(".csv")) const;
    // Starts a new series and returns its number: the failure of an earlier one no longer holds
    // records back.
    int begin();
    // Queues the record for path in the current series (atomic write, as Save Record writes it).
    // False, without waiting, when maxQueued records are waiting: the record is not written.
    bool write(const QString &path, hx6620fp_recordFile::Record record);
    // Waits until every queued record is written or skipped.
    void waitDone();
    // Waits at most timeoutMs for the queued records; the files not written meanwhile (failed,
    // skipped, or still waiting or being written), in order.
    QStringList finish(int timeoutMs);
    // Records queued and not yet written or skipped.
    int queued() const;
    // "Records not written: …", naming the files.
    static QString notWrittenText(const QStringList &paths);

    // How long closing and ending the program wait for the queued records.
    int boundMs = 3000;

    // Runs on the writing thread before each file (tests hold the writes back with it). Set it
    // while nothing is queued.
    std::function<void(const QString &path)> beforeWrite;

signals:
    void written(const QString &path);
    // The first failure of a series; the message names the file.
    void failed(int series, const QString &path, const QString &error);

private:
    struct Shared;
    void finished(int series, const QString &path, bool ok, const QString &error);

    // What the writing thread shares with the writer; it outlives a writer that gave up on a
    // write that hangs.
    std::shared_ptr<Shared> shared;
    std::unique_ptr<QThreadPool> pool;
    int series = 0;
    // Paths queued and not yet finished (GUI thread only).
    QStringList waiting;
};
