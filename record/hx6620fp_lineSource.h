// The lines of a file in one pass, read in blocks so that memory stays bounded whatever the
// file. A line ends at LF, CRLF or a CR alone; its length counts everything before the LF (the
// CR of a CRLF included) or before the lone CR. QtCore only.
#pragma once

#include <QFile>
#include <QString>

class hx6620fp_lineSource
{
public:
    // Bytes asked of the file at once.
    static constexpr int blockBytes = 64 * 1024;

    hx6620fp_lineSource(QFile &file, int maxLineLength);

    // Keeps at least one longest line and its end in memory from here(), or all that is left of
    // the input. False when reading fails (see readError()).
    bool fill();
    // The unread bytes in memory; the input has nothing more once atEnd().
    const char *here() const { return buf.constData() + pos; }
    const char *end() const { return buf.constData() + have; }
    bool atEnd() const { return eof && pos == have; }
    // Nothing more comes from the file than what is in memory.
    bool inputDone() const { return eof; }
    // Marks everything before `next` (the start of the following line) as read: one line more.
    void advance(const char *next, bool ended)
    {
        pos = next - buf.constData();
        ++lines;
        hadEnd = ended;
    }

    struct Line {
        const char *first;
        const char *last;
        // Longer than allowed: [first, last) is then cut after one character too many.
        bool tooLong;
    };
    // The line at here(), read: fill() must have been called.
    Line take();

    // Lines read so far; the number of the last line taken.
    int lineNo() const { return lines; }
    // Bytes read so far, and whether the last line read had an end.
    qint64 consumed() const { return done + pos; }
    bool lastHadEnd() const { return hadEnd; }
    QString readError() const { return error; }

private:
    // Where the line at here() ends within n bytes, and where the next one starts; null if not.
    const char *findEnd(qint64 n, const char **next) const;

    QFile &file;
    const int maxLine;
    QByteArray buf;
    qint64 pos = 0;
    qint64 have = 0;
    // Bytes dropped from the front of buf.
    qint64 done = 0;
    bool eof = false;
    int lines = 0;
    bool hadEnd = true;
    QString error;
};
