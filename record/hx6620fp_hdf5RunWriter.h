// Appends the records of a run to one HDF5 run file on a thread of its own, so that the GUI
// thread never waits for the disk. A failed record ends its run: the file keeps the records
// before it and later ones are not written. A full queue refuses the record instead of waiting.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "hx6620fp_hdf5Run.h"

class hx6620fp_hdf5RunWriter : public QObject
{
    Q_OBJECT
public:
    // Records that may wait at once (the one being written included).
    static constexpr int maxQueued = 8;

    explicit hx6620fp_hdf5RunWriter(QObject *parent = nullptr);
    // Waits until every queued record is written and the file is closed.
    ~hx6620fp_hdf5RunWriter() override;

    // "MODEL_yyyyMMdd-HHmmss_run.h5" in folder; a name already taken gets "-2", "-3"...
    static QString runPath(const QString &folder, const QString &model, const QDateTime &time);
    // Starts a run into path (created with its first record) and returns its number.
    int begin(const QString &path, const QDateTime &start);
    // Queues a record of the current run that started seconds after it. False, without waiting,
    // when maxQueued records are waiting: the record is not written.
    bool append(hx6620fp_recordFile::Record record, double seconds);
    // Closes the current run's file once its records are written.
    void end();
    // Waits until everything queued is done.
    void waitDone();
    // Records queued and not yet appended or skipped.
    int queued() const { return maxQueued - room.available(); }

signals:
    void appended(const QString &path, qint64 records);
    // The first failure of a run; the message names the file.
    void failed(int run, const QString &path, const QString &error);

private:
    void report(int run, const QString &path, const QString &error);

    QThreadPool pool;
    QSemaphore room{maxQueued};
    int runNumber = 0;
    // The file of a run and whether it failed, used on the writing thread only.
    struct Run {
        hx6620fp_hdf5Run file;
        bool failed = false;
    };
    std::shared_ptr<Run> current;
    QString currentPath;
    QDateTime currentStart;
};
