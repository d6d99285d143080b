// A record as an HDF5 file, and reading the records of a run file (hx6620fp_hdf5Run).
//   /time      float64 [scans], seconds
//   /channels  float64 [scans][channels], in volts or the custom unit; attributes channel_names
//              ("ch1", "ch3", ...), unit, and in a custom unit unit_offset_V and unit_multiplier
//   root       every "key: value" of the CSV format with the same key, numbers as numbers and
//              texts as strings, sampling_rate_Hz, and start_time (ISO 8601)
// A run file holds /records float64 [records][channels][scans] and /record_time instead of
// /channels. Texts are UTF-8 of fixed length; files are written, and read only, in HDF5's newer
// format, whose metadata carry checksums. QtCore only; reentrant (the library is built
// thread-safe).
#pragma once

#include <QByteArray>
#include <QString>

#include "hx6620fp_recordFile.h"

class hx6620fp_hdf5File
{
public:
    using Record = hx6620fp_recordFile::Record;

    // Writes the record to path atomically. False with a message naming the path in *error; no
    // file is left behind then.
    static bool write(const QString &path, const Record &record, QString *error);
    // The bytes write() puts into the file.
    static bool image(const Record &record, QByteArray &out, QString *error);

    // Reads a one-record file, or record index (0-based; -1 the last) of a run file. False with
    // a message naming the file and the data set in *error; record is then unchanged.
    static bool read(const QString &path, Record &record, QString *error, qint64 index = -1);
    // The same from a file's bytes in memory; name stands for the file in messages.
    static bool readImage(const QByteArray &bytes, const QString &name, Record &record, QString *error,
                          qint64 index = -1);
    // Records of a run file, 0 for a one-record file, -1 with *error set when it cannot be read.
    static qint64 runRecords(const QString &path, QString *error);

    // Version of the HDF5 library in use ("1.10.8").
    static QString libraryVersion();

    // The name ends in .h5 or .hdf5, or the file begins with HDF5's signature.
    static bool isHdf5(const QString &path);
};
