/*
 * Cuts received bytes into command lines. append() adds a piece to the buffer and next() is called
 * until it returns false; pos marks how far lines have been taken, and the two flags carry an
 * overlong line across calls.
 */
#include "scpiLineSplitter.h"

#include <cstring>

void scpiLineSplitter::append(const char *data, int size)
{
    // Taken lines are removed here in one go rather than in next(), which just moves pos.
    if (pos > 0) {
        buffer.remove(0, pos);
        pos = 0;
    }
    int start = 0;
    if (discarding) {
        // Drop what belongs to the long line; keep from its end on.
        const char *nl = static_cast<const char *>(memchr(data, '\n', static_cast<size_t>(size)));
        if (!nl)
            return;
        start = static_cast<int>(nl - data) + 1;
        discarding = false;
    }
    buffer.append(data + start, size - start);
    // With a newline in the buffer nothing is dropped yet, because complete lines may still wait
    // in front of the long one; next() then does this test.
    if (buffer.indexOf('\n') < 0 && buffer.size() > maxLine) {
        buffer.clear();
        discarding = true;
        overflowPending = true;
    }
}

bool scpiLineSplitter::next(QByteArray &line, bool &overflowed)
{
    overflowed = false;
    // Reported before the buffer is searched, since bytes held now arrived after the dropped line.
    if (overflowPending) {
        overflowPending = false;
        overflowed = true;
        line.clear();
        return true;
    }
    const int nl = buffer.indexOf('\n', pos);
    if (nl < 0) {
        if (buffer.size() - pos > maxLine) {
            // Complete lines were taken; what is left is one long line without its end.
            buffer.clear();
            pos = 0;
            discarding = true;
            overflowed = true;
            line.clear();
            return true;
        }
        return false;
    }
    int end = nl;
    // The long line is complete here, so skipping past its newline is enough and discarding stays
    // off. A '\r' counts towards the length.
    if (end - pos > maxLine) {
        pos = nl + 1;
        overflowed = true;
        line.clear();
        return true;
    }
    if (end > pos && buffer.at(end - 1) == '\r')
        --end;
    line = buffer.mid(pos, end - pos);
    pos = nl + 1;
    return true;
}
