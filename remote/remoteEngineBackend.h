// Remote control on the acquisition engine. The settings live here (written to the card
// through the engine as a client changes them), or with a host that shows them, such as the
// panel, through the two hooks. Any acquisition of the engine counts, whoever started it;
// the last complete record is copied when it is read.
#pragma once

#include <functional>

#include "hx6620_acqEngine.h"
#include "remoteBackend.h"

class remoteEngineBackend : public remoteBackend
{
    Q_OBJECT
public:
    explicit remoteEngineBackend(hx6620_acqEngine *engine, QObject *parent = nullptr);

    // The host's settings, and how a client's are applied there; unset, the backend's own.
    std::function<hx6620_acqSettings()> readHook;
    std::function<bool(const hx6620_acqSettings &, QString *)> writeHook;
    // Stands in for the card's reset where the host has its own (the panel's Reset Device).
    std::function<bool(QString *)> resetHook;
    // The record just read, where the host takes the engine's values away (the panel swaps them
    // into its own buffer); false when there is none.
    std::function<bool(hx6620fp_recordFile::Record &)> recordHook;
    // The program's version for *IDN?.
    QString programVersion;

    // The backend's own settings without writing them (what the card already holds).
    void setSettings(const hx6620_acqSettings &s) { own = s; }

    static hx6620_acqSettings toEngine(const Settings &s);
    static Settings fromEngine(const hx6620_acqSettings &s, int count);

    Settings settings() const override;
    bool apply(const Settings &s, QString *error) override;
    QVector<int> gains() const override;
    double sampleRate() const override;
    bool start(QString *error) override;
    void abort() override;
    bool trigger(QString *error) override;
    int state() const override;
    bool busy() const override;
    const hx6620fp_recordFile::Record *lastRecord() const override;
    Identity identity() const override;
    bool reset(QString *error) override;
    int selfTest() override;

private:
    void recordReady();
    void stateChanged(hx6620_acqEngine::State state);
    void takeRecord();
    bool writeChannels(const hx6620_acqSettings &s, QString *error);

    hx6620_acqEngine *engine;
    hx6620_acqSettings own;
    int count = 1;
    hx6620fp_recordFile::Record record;
    bool hasRecord = false;
    // A record was read since the acquisition started.
    bool recordSinceStart = false;
    bool wasRunning = false;
};
