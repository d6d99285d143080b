// One invocation of the capture tool: settings from the options and a --like record, the card
// opened through the engine, records taken, written in the background and measured, until the
// count or the duration is reached, a signal asks to end, or a call or a write fails.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include "hx6620_acqEngine.h"
#include "hx6620_acqSettings.h"
#include "hx6620cap_options.h"
#include "hx6620cap_progress.h"
#include "hx6620fp_hdf5RunWriter.h"
#include "hx6620fp_recordFile.h"
#include "hx6620fp_recordWriter.h"

class hx6620cap_capture : public QObject
{
    Q_OBJECT
public:
    explicit hx6620cap_capture(const hx6620cap_options &options, QObject *parent = nullptr);

    // Takes the records; returns the exit status (hx6620cap_options::Status, or 128 + signal).
    int run();
    // Lists the cards the VISA search finds on standard output; returns the exit status.
    static int scan(const hx6620cap_options &options);

public slots:
    // SIGINT or SIGTERM: ends after the record being taken; a second one ends at once.
    void interrupt(int signal);

private:
    int prepareSettings();
    int applyOverrides();
    int prepareOutput();
    int openCard();
    int checkGains();
    int writeChannels();
    int acquire();
    int probePort();
    int serve();

    void recordReady();
    void stateChanged(hx6620_acqEngine::State state);
    void callFailed(const QString &callText, int status);
    void writeFailed(const QString &error);
    // Ends after the record being taken (at once while the card waits for a pulse or trigger).
    void finishAfterRecord();
    void stopNow();

    QString pathFor(int number, const QDateTime &time) const;
    bool writeToStandardOutput(const hx6620fp_recordFile::Record &record);
    void keep(const QString &path, hx6620fp_recordFile::Record record);
    void queueWrite(const QString &path, hx6620fp_recordFile::Record record);
    void queueAppend(hx6620fp_recordFile::Record record);
    void finishWrites();
    void printMeasurement(const QString &path, const hx6620fp_recordFile::Record &record);
    void printSettings();
    // Keeps the first cause of failure; prints message (when given) on standard error.
    int fail(int status, const QString &message = QString());
    void note(const QString &message);

    const hx6620cap_options &options;
    hx6620_acqEngine engine;
    hx6620fp_recordWriter writer;
    hx6620fp_hdf5RunWriter runWriter;
    hx6620cap_progress progress;
    hx6620_acqSettings settings;
    QString resource;
    int card = 1;
    bool demo = false;
    QString folder;   // several records: where they go
    QString runFile;  // HDF5, several records: the run's file
    // HDF5 run: the run's start, and the start of the record being taken since then.
    QElapsedTimer runClock;
    double recordStart = 0.0;
    int status = 0;
    int done = 0;
    int signalsSeen = 0;
    bool finishing = false;
    bool opening = false;
    // --serve: the engine's acquisitions are the clients'.
    bool serving = false;
    QEventLoop loop;
    QTimer durationTimer;
};
