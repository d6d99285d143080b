/*
 * Plays the instrument for remote-control tests without timing of its own. apply() stores the
 * settings, start() only marks the run as active, and the test ends it through finish() or
 * abort(). finish() builds its record from the settings held at that moment, not from those at the
 * start.
 */
#include "FakeRemoteBackend.h"

#include <cmath>

void FakeRemoteBackend::makeRecord(int scans, int pattern)
{
    record = hx6620fp_recordFile::Record();
    record.chanPattern = pattern;
    record.sampleRate = sampleRate();
    record.time.resize(static_cast<size_t>(scans));
    for (int k = 0; k < scans; ++k)
        record.time[static_cast<size_t>(k)] = k / record.sampleRate;
    record.values.clear();
    // Values lie channel after channel: pattern 0x5 with 2 scans gives 1, 1.001, 3, 3.001.
    for (int c = 0; c < channels; ++c)
        if (pattern & (1 << c))
            for (int k = 0; k < scans; ++k)
                record.values.push_back((c + 1) + k / 1000.0);
    record.meta = {{QStringLiteral("model"), QStringLiteral("6620")}};
    // Set before the notification, so lastRecord() already returns the new record during it.
    hasRecord = true;
    recordReplaced();
}

void FakeRemoteBackend::finish(bool keep)
{
    // Cleared before the signal, so a slot sees busy() false. Without keep, an earlier record
    // stays in place.
    running = false;
    if (keep) {
        int pattern = 0;
        for (int c = 0; c < channels; ++c)
            pattern |= current.channel[c].enabled ? 1 << c : 0;
        makeRecord(current.scans, pattern);
    }
    emit finished(keep);
}

bool FakeRemoteBackend::apply(const Settings &s, QString *)
{
    current = s;
    ++applies;
    return true;
}

double FakeRemoteBackend::sampleRate() const
{
    // Decimation 2 gives 625000 / 4 = 156250 Hz.
    return 625000.0 / std::pow(2.0, current.decimation);
}

bool FakeRemoteBackend::start(QString *error)
{
    bool any = false;
    for (const Channel &c : current.channel)
        any = any || c.enabled;
    if (!any) {
        *error = QStringLiteral("No channel was enabled, cannot start Acquisition");
        return false;
    }
    ++starts;
    running = true;
    return true;
}

void FakeRemoteBackend::abort()
{
    // An idle abort emits nothing.
    if (!running)
        return;
    running = false;
    emit finished(false);
}

remoteBackend::Identity FakeRemoteBackend::identity() const
{
    return {QStringLiteral("Halvex"), QStringLiteral("Korvid 6620"), QString(), QStringLiteral("3.1.0.7"),
            QStringLiteral("4.3.1")};
}

bool FakeRemoteBackend::reset(QString *)
{
    current = Settings();
    ++resets;
    return true;
}
