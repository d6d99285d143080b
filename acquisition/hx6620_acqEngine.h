// The acquisition engine of the 6620 card, free of widgets: the driver session (or demo mode),
// the settings sent in their fixed order, the acquisition state, the poll, the read into the
// record buffers, stop, trigger pulse, the demo record and repeated runs. The panel, the
// command-line tool and remote control all acquire through it.
//
// Every call returns after at most one driver call's time: a running acquisition advances
// only in poll(), called every 50 ms by the caller's timer or, with autoPoll on (the default),
// by the engine's own timer. Each checked driver call is reported through callFailed() as soon
// as it returns with a status other than VI_SUCCESS, before the next call is made; lastCalls()
// lists every call of the last operation with its status.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <vector>

#include "hx6620_acqSettings.h"
#include "hx6620_cardFacts.h"
#include "hx6620fp_recordFile.h"
#include "visa_types.h"

// One driver call as the engine made it.
struct hx6620_acqCall {
    // The call as written, e.g. "hx6620_setNScans(d_vi, scans)".
    QString text;
    // Its status: 0 success, negative error, positive warning.
    ViStatus status = 0;
    // False for a call whose status is ignored (the first stop of a start).
    bool checked = true;
};

class hx6620_acqEngine : public QObject
{
    Q_OBJECT
public:
    // What the acquisition is doing. Armed .. Running are the card's states 1..4 while it
    // acquires; CardUnknown while it acquires but the last poll gave no valid state.
    enum State {
        Idle,        // nothing acquired since the session was set
        Started,     // settings sent and the card started; no poll has answered yet
        Armed,       // card waits for the external synchronisation pulse
        Synch,       // card performs the synchronisation cycle
        Ready,       // card waits for the input trigger
        Running,     // card acquires
        CardUnknown, // acquiring; the last poll failed or reported a state outside 0..5
        Reading,     // the card reported the end (Idle or Stopped); the samples are being read
        Stopped      // the acquisition (or the run) has ended; see endReason()
    };
    Q_ENUM(State)

    // Why the last acquisition or run ended.
    enum EndReason {
        NotEnded,  // none has ended yet, or one is running
        Completed, // the card reported its end and the record was read (see readFailed())
        StoppedByCaller, // stop() or abort()
        Failed     // a failing call ended it (a run's first failing call, or a failed poll)
    };
    Q_ENUM(EndReason)

    // Card facts read by readCard().
    struct CardInfo {
        // The gain table, 8 entries; a 0 entry ends the list of valid gains.
        quint16 gains[hx6620_cardFacts::gainCount] = {1, 2, 5, 10, 20, 50, 100, 0};
        // Base sampling frequency, Hz (positive and finite; the default when the card cannot tell).
        double baseFreq = hx6620_cardFacts::defaultBaseFreq;
        // "6620-AA" .. "6620-BB" (base frequency letter, then gain-set letter).
        QString model = QStringLiteral("6620-AA");
        QString firmwareRevision;
        QString driverRevision;
    };

    // What the record's description names besides the settings: the card and its session.
    struct Identity {
        QString model;    // model text, "6620"
        QString variant;  // "6620-AA" ...
        QString resource; // VISA resource descriptor, "demo" in demo mode
        QString card;     // function-card number, "demo" in demo mode
        QString firmware; // instrument firmware revision, "demo" in demo mode
        QString driver;   // driver revision, "demo" in demo mode
    };

    explicit hx6620_acqEngine(QObject *parent = nullptr);
    // Stops nothing; closes a session that open() opened.
    ~hx6620_acqEngine() override;

    // --- Session ---------------------------------------------------------------------------
    // Uses a session opened elsewhere (not closed by the engine). vi 0 with demo true: demo
    // mode, in which no driver call is made. A running acquisition ends without a driver call;
    // the state becomes Idle.
    void setSession(ViSession vi, bool demo);
    // Opens the card at position card (1..8) of resource with hx6620_init; the engine closes
    // it again. Empty on success, else the failure text.
    QString open(const QString &resource, int card);
    // Closes a session that open() opened (hx6620_close); nothing otherwise.
    void close();
    // The driver session (0 in demo mode), and whether the engine runs in demo mode.
    ViSession session() const { return m_vi; }
    bool isDemo() const { return m_demo; }

    // Reads gain table, base frequency and revisions from the card (hx6620_getGainSet,
    // viGetAttribute(VI_ATTR_USER_DATA), hx6620_revision_query, in this order, each reported);
    // in demo mode sets the demo's facts without a call. A base frequency the card cannot
    // give, or one that would give infinite time values, is replaced by the default and
    // warning() says so. Also fills the identity's variant and revisions.
    void readCard();
    // The facts readCard() found (or setCardInfo() gave); the defaults before either.
    const CardInfo &cardInfo() const { return m_card; }
    // Sets the facts without asking the card (a caller that read them itself).
    void setCardInfo(const CardInfo &info) { m_card = info; }
    // The record's description names these. open() and readCard() fill them in (in demo mode
    // "demo" for resource, card and revisions); a caller may set its own.
    void setIdentity(const Identity &identity) { m_identity = identity; }
    const Identity &identity() const { return m_identity; }

    // --- Acquisition -----------------------------------------------------------------------
    // Starts an acquisition with these settings: records 1 a single acquisition, 0 a repeated
    // run until stop(), N > 1 a run that ends by itself after N records. Empty when started;
    // else why not (settings.check(), no channel enabled: "No channel was enabled, cannot start
    // Acquisition", already running, or "<call> failed (status 0x...)" for the run's first
    // failing call, after callFailed()), and nothing runs then (a run's failing call leaves the
    // state Stopped with endReason Failed).
    // Sends, not in demo mode: stop (unchecked), scans, channel pattern, trigger source, synch,
    // clock, start mode, decimation, start. A single acquisition goes on after a failing call;
    // a run ends at its first call that does not return VI_SUCCESS.
    QString start(const hx6620_acqSettings &settings, int records = 1);
    // One poll of the card's state; the end of an acquisition reads the record. No effect
    // unless an acquisition runs, nor while an engine call is in progress (from a box).
    void poll();
    // Ends the acquisition or run now: the card is stopped (checked call) and nothing is read;
    // in demo mode a single acquisition (or a run without a record yet) gives its demo record.
    // May be called from within the engine's signals (e.g. recordReady to end a run).
    void stop();
    // Ends the acquisition or run after a failure shown elsewhere: with stopCard the card is
    // stopped by an unchecked call; no record.
    void abort(bool stopCard);
    // Sends one pulse on the input trigger line (hx6620_pulseITRI(d_vi, 2)); nothing in demo
    // mode. Returns the call's status (0 in demo mode).
    ViStatus pulseTrigger();
    // Stops the card by an unchecked call whatever the engine's state (a run that a failing call
    // ended leaves the card as it was); nothing in demo mode or while an acquisition runs. It may
    // be called from callFailed().
    void stopCard();
    // Resets the card (hx6620_reset(d_vi)), reported as every call; nothing in demo mode or while
    // an acquisition runs. Returns the call's status (0 when nothing was sent).
    ViStatus resetCard();

    // Polls from an own 50 ms timer while an acquisition runs (default on). A caller that
    // drives poll() from its own timer turns it off.
    void setAutoPoll(bool on);
    bool autoPoll() const { return m_autoPoll; }

    // The state now; stateChanged() reports every change.
    State state() const { return m_state; }
    // True from a successful start until the acquisition or run has ended.
    bool isRunning() const;
    // The card's last polled state 0..5, -1 when unknown.
    int cardState() const { return m_cardState; }
    // Why the last acquisition or run ended (NotEnded while one runs).
    EndReason endReason() const { return m_endReason; }
    // The settings of the acquisition running or last started.
    const hx6620_acqSettings &settings() const { return m_settings; }
    // Records asked for at the start (0: until stop) and read so far in this run.
    int recordsWanted() const { return m_recordsWanted; }
    int recordCount() const { return m_recordCount; }
    // True while a run (records other than 1) is in progress or was the last one.
    bool isRun() const { return m_recordsWanted != 1; }

    // Sampling rate of the running or last acquisition: base frequency / 2^decimation, or
    // demoSampleRate in demo mode.
    double sampleRate() const { return m_sampleRate; }
    // Seconds the card needs for the record: scans / sampleRate.
    double expectedSeconds() const;
    // Seconds since the card first reported Running in this acquisition (0 before; in demo
    // mode since the start).
    double runningSeconds() const;

    // --- The record ------------------------------------------------------------------------
    // The last record read: per enabled channel in ascending order a block of recordScans()
    // volts. The buffer holds room for the largest record a card can deliver.
    const std::vector<double> &values() const { return m_values; }
    // Scans per channel of the last record (as the read reported, clamped to 0 .. maxScans).
    int recordScans() const { return m_recordScans; }
    // Channel pattern of the last record.
    int recordPattern() const { return m_recordPattern; }
    // The read of the last single acquisition failed: values() is no complete record.
    bool readFailed() const { return m_readFailed; }
    // Exchanges the record buffer with the caller's (no copy); the engine reuses the caller's
    // old buffer for its next read.
    void swapValues(std::vector<double> &other) { m_values.swap(other); }
    // The last record as a record file holds it (volts, times i / sampleRate, the noted
    // description). False when there is none.
    bool record(hx6620fp_recordFile::Record &out) const;
    // The description noted at the start (identity, settings; in demo mode only what the demo
    // applied), with its date and rate filled in when the record was read.
    const hx6620_acqSettings::Meta &recordMeta() const { return m_meta; }
    // When the last record was read.
    QDateTime recordTime() const { return m_recordTime; }

    // --- One channel's front end -----------------------------------------------------------
    // Writes channel chan's (1..4) front end (hx6620_setChanConfig), then reads it back
    // (hx6620_getChanConfig) into readBack, both reported. Its enabled flag is not sent. Empty
    // on success, else the first failure's text; in demo mode nothing is sent and readBack is
    // the input. The gain must be in the card's gain table.
    QString writeChannel(int chan, const hx6620_acqSettings::Channel &in, hx6620_acqSettings::Channel *readBack);
    // Reads channel chan's (1..4) front end from the card (hx6620_getChanConfig).
    QString readChannel(int chan, hx6620_acqSettings::Channel &out);

    // The calls of the last operation (start, poll, stop, pulse, read-back), in order.
    const QVector<hx6620_acqCall> &lastCalls() const { return m_calls; }
    // "<call> failed due to [<driver's message>]", the panel's text for a failed call.
    static QString failureText(const QString &callText, ViStatus status);

    // The legal state changes, in one place: true when from -> to is allowed.
    static bool legalTransition(State from, State to);
    // True when every time value i / rate of a record of scans scans is finite: the rate is a
    // normal positive number and the last time value does not overflow.
    static bool usableRate(double rate, int scans);

signals:
    // The state has changed; emitted once per change, after the engine has taken it.
    void stateChanged(hx6620_acqEngine::State state);
    // A record has been read into values(): count is its number in a run (1, 2, ...), or 0 for
    // the record of a single acquisition. Emitted before the state leaves Reading.
    void recordReady(int count);
    // A checked call returned status != VI_SUCCESS; emitted at once, before the next call.
    void callFailed(const QString &callText, int status);
    // A fact the caller should tell the user (e.g. the base frequency assumed).
    void warning(const QString &text);
    // writeChannel() has set channel chan (1..4); now holds what the card reported back (the
    // input in demo mode). A panel shows it.
    void channelWritten(int chan, const hx6620_acqSettings::Channel &now);

private:
    bool setState(State to);
    ViStatus call(ViStatus status, const char *text, bool checked = true);
    void beginCalls();
    void readBaseFreq();
    bool sendSettings();
    void noteSettings();
    void beginRecord();
    void finishRecord();
    void pollCard();
    void pollDemo();
    void readSingle();
    void readRun();
    bool deliverRecord();
    void continueRun();
    void endAcquisition(EndReason reason);
    void writeDemoRecord();
    QString readChannelInto(int chan, hx6620_acqSettings::Channel &out);

    ViSession m_vi = 0;
    bool m_demo = true;
    bool m_ownSession = false;
    CardInfo m_card;
    Identity m_identity;
    State m_state = Idle;
    int m_cardState = -1;
    EndReason m_endReason = NotEnded;
    hx6620_acqSettings m_settings;
    int m_recordsWanted = 1;
    int m_recordCount = 0;
    double m_sampleRate = hx6620_cardFacts::demoSampleRate;
    QElapsedTimer m_running;
    bool m_sawRunning = false;
    std::vector<double> m_values;
    std::vector<double> m_readBuf;
    int m_recordScans = 0;
    // Scans the last poll reported; the single acquisition's read starts from it.
    ViInt32 m_polledScans = 0;
    int m_recordPattern = 0;
    bool m_readFailed = false;
    bool m_hasRecord = false;
    hx6620_acqSettings::Meta m_meta;
    QDateTime m_recordTime;
    QVector<hx6620_acqCall> m_calls;
    QTimer m_timer;
    bool m_autoPoll = true;
    // An engine call is in progress (a box shown from a signal runs a nested event loop).
    bool m_busy = false;
};
