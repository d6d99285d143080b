// A stand-in for the instrument behind remote control: settings held in memory, an acquisition
// that runs until the test ends it, and a record of known values (channel c, scan k:
// c + k / 1000 volts).
#pragma once

#include "remoteBackend.h"

class FakeRemoteBackend : public remoteBackend
{
    Q_OBJECT
public:
    using remoteBackend::remoteBackend;

    Settings current;
    hx6620fp_recordFile::Record record;
    bool hasRecord = false;
    bool running = false;
    int applies = 0;
    int starts = 0;
    int resets = 0;
    int triggers = 0;

    // Ends the acquisition; with a record, one of current's scans and channels.
    void finish(bool keep = true);
    // Fills record as finish() does.
    void makeRecord(int scans, int pattern);

    Settings settings() const override { return current; }
    bool apply(const Settings &s, QString *error) override;
    QVector<int> gains() const override { return {1, 2, 5, 10, 20, 50, 100}; }
    double sampleRate() const override;
    bool start(QString *error) override;
    void abort() override;
    bool trigger(QString *) override { ++triggers; return true; }
    int state() const override { return running ? 4 : 0; }
    bool busy() const override { return running; }
    const hx6620fp_recordFile::Record *lastRecord() const override { return hasRecord ? &record : nullptr; }
    Identity identity() const override;
    bool reset(QString *) override;
    int selfTest() override { return 0; }
};
