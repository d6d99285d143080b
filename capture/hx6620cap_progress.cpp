/*
 * Measures a run and prints how far it has got. begin() sets the stream, the targets and the start
 * time; recordDone() then has line() build a text from the rate and the time left, and prints it.
 * The inPlace flag tells end() and message() that a line still lacks its newline.
 */
#include "hx6620cap_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to whole seconds before splitting, so 59.6 gives 1:00 and 3725 gives 1:02:05.
QString clockText(double s)
{
    const long t = std::lround(s);
    return t >= 3600 ? QStringLiteral("%1:%2:%3").arg(t / 3600).arg(t / 60 % 60, 2, 10, QChar('0')).arg(t % 60, 2, 10, QChar('0'))
                     : QStringLiteral("%1:%2").arg(t / 60).arg(t % 60, 2, 10, QChar('0'));
}

} // namespace

void hx6620cap_progress::begin(int wantedRecords, double durationSeconds, bool beQuiet, std::FILE *stream)
{
    out = stream;
    terminal = ::isatty(::fileno(stream)) == 1;
    quiet = beQuiet;
    inPlace = false;
    wanted = wantedRecords;
    seconds = durationSeconds;
    clock.start();
}

double hx6620cap_progress::recordsPerSecond(int done) const
{
    const double elapsed = clock.elapsed() / 1000.0;
    return elapsed > 0.0 ? done / elapsed : 0.0;
}

double hx6620cap_progress::secondsLeft(int done) const
{
    const double elapsed = clock.elapsed() / 1000.0;
    // A duration takes precedence over a record count, and the result stops at 0 when the run
    // overshoots.
    if (seconds > 0.0)
        return std::max(0.0, seconds - elapsed);
    const double rate = recordsPerSecond(done);
    // The rate is 0 until time has passed and a record is done; leaving here also avoids dividing
    // by it below.
    if (wanted <= 0 || rate <= 0.0)
        return -1.0;
    return std::max(0, wanted - done) / rate;
}

QString hx6620cap_progress::line(int done, const QString &file) const
{
    QString text = wanted > 0 ? QStringLiteral("%1/%2 records").arg(done).arg(wanted)
                              : QStringLiteral("%1 records").arg(done);
    text += QStringLiteral(", %1/s").arg(recordsPerSecond(done), 0, 'f', 1);
    const double left = secondsLeft(done);
    if (left >= 0.0)
        text += QStringLiteral(", %1 left").arg(clockText(left));
    if (!file.isEmpty())
        text += QStringLiteral(", ") + file;
    return text;
}

void hx6620cap_progress::recordDone(int done, const QString &file)
{
    if (quiet)
        return;
    const QByteArray text = line(done, file).toLocal8Bit();
    if (terminal) {
        // Return to column one and erase to the end of the line, so a shorter text leaves no tail
        // of a longer one.
        std::fprintf(out, "\r\033[K%s", text.constData());
        inPlace = true;
    } else {
        std::fprintf(out, "%s\n", text.constData());
    }
    std::fflush(out);
}

void hx6620cap_progress::end()
{
    if (inPlace)
        std::fputc('\n', out);
    inPlace = false;
    std::fflush(out);
}

void hx6620cap_progress::message(const QString &text)
{
    end();
    std::fprintf(out, "%s\n", text.toLocal8Bit().constData());
    std::fflush(out);
}
