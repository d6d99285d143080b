// Record file: '#' "key: value" lines, a header row (time_s, chN_<unit>), one comma-separated
// row per scan. Numbers are written in their shortest round-trip form with '.' as the decimal
// point and read back without regard to the locale. QtCore only; every function is reentrant,
// so records may be written from a worker thread.
#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>
#include <vector>

class hx6620fp_recordFile
{
public:
    // The card's largest record; a file beyond it is refused.
    static constexpr int maxScans = 65536;
    static constexpr int maxChannels = 4;
    // Longest line read; a longer one is refused rather than buffered.
    static constexpr int maxLineLength = 4096;
    // Comment and blank lines accepted in one file.
    static constexpr int maxOtherLines = 4096;
    // Scans formatted into one buffer before it is written.
    static constexpr int chunkScans = 4096;

    using Samples = std::vector<double>;

    struct Record {
        // Describing "key: value" lines in file order. The writer adds scans and the unit itself;
        // the reader keeps every line but those.
        QVector<QPair<QString, QString>> meta;
        // Value unit: volts, or a custom unit shown as (volts - unitOffset) * unitMult.
        bool customUnit = false;
        QString unit = QStringLiteral("V");
        double unitOffset = 0.0;
        double unitMult = 1.0;
        // Bit i set when channel i+1 has a column.
        int chanPattern = 0;
        // Seconds, one per scan, strictly increasing.
        Samples time;
        // In the value unit: per channel in ascending order a block of time.size() values.
        Samples values;
        // From the file's sampling rate line, else from the first two times; 0 when unknown.
        double sampleRate = 0.0;

        int scans() const { return static_cast<int>(time.size()); }
        QString metaValue(const QString &key) const;
    };

    // Writes the record to path atomically. False with a message naming the path and the
    // system's reason in *error; no file is left behind then.
    static bool write(const QString &path, const Record &record, QString *error);
    // Reads a record file, or leniently any CSV of time and value columns. False with a message
    // naming the file, the line and the fault in *error; record is then unchanged.
    static bool read(const QString &path, Record &record, QString *error);

    // Writes data to path through a temporary file beside it, checking every write's count.
    static bool writeAtomically(const QString &path, const QByteArray &data, QString *error);

    // The shortest text that reads back as the same double.
    static QByteArray formatNumber(double v);
    // Whole-field parse, '.' as the decimal point; a leading '+' is allowed, but not before a sign.
    static bool parseNumber(const char *first, const char *last, double &out);
};
