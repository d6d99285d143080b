// A run of records written into one HDF5 file as they come:
//   /time         float64 [scans], the records' common time axis
//   /records      float64 [records][channels][scans], one chunk per record, extendable
//   /record_time  float64 [records], each record's start in seconds since the run's start
// with the run's settings (its first record's description) on the root and start_time, the
// run's start. The file is written for single-writer/multiple-reader access: readers may open it
// while it grows, and every record appended is on the disk before append() returns, so that a
// crash keeps the records before it. hx6620fp_hdf5File reads the records back.
#pragma once

#include <QDateTime>
#include <QString>
#include <memory>

#include "hx6620fp_recordFile.h"

class hx6620fp_hdf5Run
{
public:
    using Record = hx6620fp_recordFile::Record;

    hx6620fp_hdf5Run();
    ~hx6620fp_hdf5Run();
    hx6620fp_hdf5Run(const hx6620fp_hdf5Run &) = delete;
    hx6620fp_hdf5Run &operator=(const hx6620fp_hdf5Run &) = delete;

    // Creates (or replaces) the file for records shaped like first (scans, channels, unit), which
    // is not yet appended. False with a message naming the path in *error.
    bool open(const QString &path, const Record &first, const QDateTime &start, QString *error);
    // Appends a record that started seconds after the run; false (nothing appended) when it is
    // shaped differently from the run's or cannot be written.
    bool append(const Record &record, double seconds, QString *error);
    // Closes the file; false when what was left could not be written.
    bool close(QString *error = nullptr);

    bool isOpen() const;
    qint64 count() const { return records; }
    QString path() const { return filePath; }

private:
    struct Files;
    std::unique_ptr<Files> files;
    QString filePath;
    qint64 records = 0;
    Record shape;
};
