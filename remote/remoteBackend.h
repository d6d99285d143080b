// What remote control drives: the card's settings, its acquisition and the last complete
// record. The panel and the capture tool give one over their acquisition engine; tests and the
// fuzz target give stand-ins.
#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include "hx6620fp_recordFile.h"

class remoteBackend : public QObject
{
    Q_OBJECT
public:
    static constexpr int channels = 4;
    static constexpr int maxScans = 65534;
    static constexpr int maxDecimation = 10;
    static constexpr double minOffset = -5.0;
    static constexpr double maxOffset = 4.9;

    struct Channel {
        bool enabled = false;
        int source = 1;       // 0 Differential, 1 Single-Ended, 2 Volt Ref, 3 Ground
        int coupling = 0;     // 0 DC, 1 AC
        int gain = 1;         // a value of gains()
        double offset = 0.0;  // volts
        int termination = 1;  // 0 50 ohm, 1 1 Mohm
    };
    struct Settings {
        Channel channel[channels];
        int scans = 100;
        int decimation = 0;
        int clock = 0;    // 0 internal, 1 external
        int synch = 0;    // 0 internal, 1 external
        int trigger = 0;  // 0 None, 1 External High, 2 External Low, 3 Motherboard
        int start = 0;    // 0 immediately, 1 by trigger
        int count = 1;    // records of one INITiate
    };
    struct Identity {
        QString maker;
        QString model;
        QString serial;    // "0" when the card has none
        QString firmware;
        QString program;
    };

    using QObject::QObject;

    virtual Settings settings() const = 0;
    // Writes s to the card (the panel's controls follow). False with a message: nothing changed.
    virtual bool apply(const Settings &s, QString *error) = 0;
    // The gains the card offers.
    virtual QVector<int> gains() const = 0;
    // Sampling rate of the present settings, Hz.
    virtual double sampleRate() const = 0;
    // Starts settings().count records. False with a message when it cannot start.
    virtual bool start(QString *error) = 0;
    // Stops an acquisition or run; the record of a stopped acquisition is not kept.
    virtual void abort() = 0;
    // Sends the trigger pulse.
    virtual bool trigger(QString *error) = 0;
    // Acquisition state 0..5 as the status lamp names it; -1 when unknown.
    virtual int state() const = 0;
    // An acquisition (or a run of them) is in progress.
    virtual bool busy() const = 0;
    // The last complete record, null when there is none.
    virtual const hx6620fp_recordFile::Record *lastRecord() const = 0;
    // Counts the records kept: a new last record has a new number.
    quint64 recordSerial() const { return serial; }
    virtual Identity identity() const = 0;
    // The card's reset, as the panel's Reset Device.
    virtual bool reset(QString *error) = 0;
    // 0 when the card answers as it should.
    virtual int selfTest() = 0;
    // Saves the record as "Save Record..." does, atomically. False with a message, and no file,
    // when the path's folder is not writable or the write fails.
    virtual bool saveRecord(const QString &path, const hx6620fp_recordFile::Record &record, QString *error);

protected:
    // A subclass calls this whenever it replaces the last record.
    void recordReplaced() { ++serial; }

signals:
    // The acquisition or run ended; recordKept: it completed a record.
    void finished(bool recordKept);

private:
    quint64 serial = 0;
};
