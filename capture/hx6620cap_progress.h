// Progress on standard error: on a terminal one line rewritten in place (records done / to do,
// records per second, time left, the last file); otherwise a plain line per record.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

class hx6620cap_progress
{
public:
    // wanted: records to take, 0 when open-ended; seconds: the duration, 0 when none.
    void begin(int wanted, double seconds, bool quiet, std::FILE *out = stderr);
    void recordDone(int done, const QString &file);
    // Ends the line in place (on a terminal).
    void end();
    // Prints a message on its own line (ends the line in place first).
    void message(const QString &text);

    double recordsPerSecond(int done) const;
    // Seconds left, or a negative number when unknown.
    double secondsLeft(int done) const;
    // The text of the line for done records.
    QString line(int done, const QString &file) const;

private:
    std::FILE *out = stderr;
    bool terminal = false;
    bool quiet = false;
    bool inPlace = false;  // a line is shown without its end
    int wanted = 0;
    double seconds = 0.0;
    QElapsedTimer clock;
};
