// Reads a record file, or a CSV of time and value columns as other tools write them, in one
// sequential pass. Lines before the first scan are describing lines ("# key: value"), a
// preamble of key,value rows, the header and a row of units; the header decides the columns.
// QtCore only; one reader per file and thread.
#pragma once

#include <QFile>
#include <QString>
#include <functional>
#include <vector>

#include "hx6620fp_columnLayout.h"
#include "hx6620fp_lineSource.h"
#include "hx6620fp_recordFile.h"

class hx6620fp_recordReader
{
public:
    explicit hx6620fp_recordReader(const QString &path);
    // False with a message naming the file, the line and the fault in *error.
    bool read(hx6620fp_recordFile::Record &record, QString *error);

    // Called after each line read, with its number (tests change the file from it).
    std::function<void(int lineNo)> lineRead;

private:
    using Layout = hx6620fp_columnLayout;
    // A line before the first scan that is neither a comment nor blank.
    struct TextLine {
        QByteArray text;
        int line = 0;
    };

    bool fail(int line, const QString &what);
    bool fileChanged();
    bool readLines();
    bool fastRows();
    bool fastRow();
    bool line(const hx6620fp_lineSource::Line &l);
    bool otherLine(const char *first, const char *last, int lineNo);
    bool headLine(const char *first, const char *last, int lineNo);
    bool keepText(const char *first, const char *last, int lineNo);
    bool settleColumns(const char *dataFirst, const char *dataLast, int dataLine);
    bool preambleRow(const TextLine &t);
    bool dataLine(const char *first, const char *last, int lineNo);
    bool store(const double *fields, bool exact);
    bool describedBy();
    bool finish();

    const QString path;
    QString fault;
    QFile file;
    hx6620fp_lineSource src;
    hx6620fp_recordFile::Record rec;
    QVector<int> metaLines;
    int others = 0;
    int ownSeen = 0;
    // From a "sep=X" first line; 0 when the file names none.
    char forcedSep = 0;
    bool columnsKnown = false;
    // The last two text lines before the first scan; earlier ones are the preamble.
    std::vector<TextLine> texts;
    // The last comment line, while only blank lines followed it.
    TextLine lastComment;
    Layout layout;
    int rows = 0;
    double prevTime = 0.0;
    // Value columns in field order; joined in ascending channel order at the end.
    std::vector<double> values[hx6620fp_recordFile::maxChannels];
    std::vector<hx6620fp_columnLayout::Field> fields;
    // Size and change time when opened (regular files only).
    bool regular = false;
    qint64 sizeAtOpen = 0;
    qint64 changedAtOpen = 0;
};
