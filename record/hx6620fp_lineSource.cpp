/*
 * Splits a file into lines inside one fixed buffer. The caller alternates fill(), which tops up
 * the unread bytes, with take(), which finds the next line end and moves past it. Lines point into
 * the buffer, so they hold only until the next fill().
 */
#include "hx6620fp_lineSource.h"

#include <algorithm>
#include <cstring>

hx6620fp_lineSource::hx6620fp_lineSource(QFile &f, int maxLineLength)
    : file(f), maxLine(maxLineLength), buf(blockBytes + 2 * (maxLineLength + 2), Qt::Uninitialized)
{
}

bool hx6620fp_lineSource::fill()
{
    const qint64 room = maxLine + 2;
    if (eof || have - pos >= room)
        return true;
    // The rest moves to the front, and the file fills what is free behind it.
    std::memmove(buf.data(), buf.constData() + pos, static_cast<size_t>(have - pos));
    done += pos;
    have -= pos;
    pos = 0;
    while (!eof && have - pos < room) {
        const bool first = done == 0 && have == 0;
        // Fewer than room bytes were left, so the free space is never zero and a read of 0 means
        // the end of the file.
        const qint64 n = file.read(buf.data() + have, std::min<qint64>(blockBytes, buf.size() - have));
        if (n < 0) {
            error = file.errorString();
            return false;
        }
        eof = n == 0;
        have += n;
        // A byte order mark is not part of the first line.
        if (first && have >= 3 && std::memcmp(buf.constData(), "\xEF\xBB\xBF", 3) == 0)
            pos = 3;
    }
    return true;
}

const char *hx6620fp_lineSource::findEnd(qint64 n, const char **next) const
{
    const char *p = here();
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(n)));
    const char *stop = lf ? lf : p + n;
    // A CR is a line end of its own unless a LF follows it.
    for (const char *cr = static_cast<const char *>(std::memchr(p, '\r', static_cast<size_t>(stop - p))); cr;
         cr = static_cast<const char *>(std::memchr(cr + 1, '\r', static_cast<size_t>(stop - cr - 1)))) {
        // fill() keeps one byte more than take() searches, so a CR is last in memory only at the
        // end of the input.
        if (cr + 1 < end() && cr[1] == '\n')
            break;
        *next = cr + 1;
        return cr;
    }
    if (lf)
        *next = lf + 1;
    return lf;
}

hx6620fp_lineSource::Line hx6620fp_lineSource::take()
{
    const qint64 n = std::min<qint64>(have - pos, maxLine + 1);
    const char *next = nullptr;
    const char *stop = findEnd(n, &next);
    const char *first = here();
    if (!stop) {
        // With maxLine 4, "abcd" and CRLF give n = 5 without the LF: too long, as the CR counts.
        // The rest would be taken as another line.
        if (n > maxLine || !eof) {
            advance(first + n, false);
            return {first, first + n, true};
        }
        advance(end(), false);
        return {first, end(), false};
    }
    advance(next, true);
    const char *last = stop;
    if (*stop == '\n' && last > first && last[-1] == '\r')
        --last;
    return {first, last, stop - first > maxLine};
}
