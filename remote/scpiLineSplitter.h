// Splits a byte stream into newline-ended lines (a '\r' before the '\n' is dropped). A line
// longer than maxLine is not kept: next() reports it once as overflowed as soon as it is
// too long, and its bytes are dropped up to its newline, so the memory held stays below maxLine plus one appended piece.
#pragma once

#include <QByteArray>

class scpiLineSplitter
{
public:
    static constexpr int maxLine = 64 * 1024;

    void append(const char *data, int size);
    // The next complete line, without its line end. overflowed: the line was too long and
    // line is empty. False when no complete line is there yet.
    bool next(QByteArray &line, bool &overflowed);
    // Bytes held that are not yet part of a complete line.
    int pending() const { return buffer.size() - pos; }

private:
    QByteArray buffer;
    int pos = 0;
    // Dropping the rest of a line that was too long.
    bool discarding = false;
    // A dropped line's overflow has not been reported yet.
    bool overflowPending = false;
};
