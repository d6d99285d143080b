/*
 * Carries remote commands to the acquisition engine and its results back. A client's settings are
 * converted, checked and then either handed to the host through writeHook or written to the card
 * channel by channel, with what the card reports back kept in own. start() passes the current
 * settings to the engine, whose signals lead the way back: recordReady() notes that a record came,
 * and stateChanged() decides at the end whether it counts, copies it and emits finished(). In a
 * run the copy is made at each recordReady() instead.
 */
#include "remoteEngineBackend.h"

#include <cmath>


// Both engine signals are connected here, so an acquisition started elsewhere is followed as well.
// Channel 1 (index 0) starts enabled, the same state that reset() returns to.
remoteEngineBackend::remoteEngineBackend(hx6620_acqEngine *engine_, QObject *parent)
    : remoteBackend(parent), engine(engine_)
{
    connect(engine, &hx6620_acqEngine::recordReady, this, &remoteEngineBackend::recordReady);
    connect(engine, &hx6620_acqEngine::stateChanged, this, &remoteEngineBackend::stateChanged);
    own.channel[0].enabled = true;
}

// The braces fill each channel by position, so their order must follow the member order of the
// engine's Channel; fromEngine() depends on the same order in the other direction. The acquisition
// count has no place in the engine's settings: it is left behind here and travels separately.
hx6620_acqSettings remoteEngineBackend::toEngine(const Settings &s)
{
    hx6620_acqSettings e;
    for (int c = 0; c < channels; ++c) {
        const Channel &in = s.channel[c];
        e.channel[c] = {in.enabled, in.source, in.coupling, in.gain, in.offset, in.termination};
    }
    e.scans = s.scans;
    e.decimation = s.decimation;
    e.clock = s.clock;
    e.synch = s.synch;
    e.trigger = s.trigger;
    e.start = s.start;
    return e;
}

remoteBackend::Settings remoteEngineBackend::fromEngine(const hx6620_acqSettings &e, int count)
{
    Settings s;
    for (int c = 0; c < channels; ++c) {
        const hx6620_acqSettings::Channel &in = e.channel[c];
        s.channel[c] = {in.enabled, in.source, in.coupling, in.gain, in.offset, in.termination};
    }
    s.scans = e.scans;
    s.decimation = e.decimation;
    s.clock = e.clock;
    s.synch = e.synch;
    s.trigger = e.trigger;
    s.start = e.start;
    s.count = count;
    return s;
}

// With a readHook the host's settings are fetched anew at each call, while count comes from this
// object in either case, because the hook does not carry it.
remoteBackend::Settings remoteEngineBackend::settings() const
{
    return fromEngine(readHook ? readHook() : own, count);
}

// Writes the channels that differ from own and stores what the engine read back. A failure at
// channel 3 leaves channels 1 and 2 already updated in own, so own still follows the card and a
// repeated apply() skips those that match.
bool remoteEngineBackend::writeChannels(const hx6620_acqSettings &s, QString *error)
{
    for (int c = 0; c < channels; ++c) {
        hx6620_acqSettings::Channel want = s.channel[c];
        // Enabling is left out of the comparison: a channel that is merely switched on or off
        // causes no write here. apply() takes the new flag over afterwards.
        want.enabled = own.channel[c].enabled;
        if (want == own.channel[c])
            continue;
        hx6620_acqSettings::Channel back;
        // The engine counts channels from 1, the arrays from 0.
        const QString failed = engine->writeChannel(c + 1, want, &back);
        if (!failed.isEmpty()) {
            *error = failed;
            return false;
        }
        // The values read back may differ from those asked for, and settings() must report what is
        // in effect. The enabled flag is put back from want, so it does not depend on the
        // readback.
        own.channel[c] = back;
        own.channel[c].enabled = want.enabled;
    }
    return true;
}

// Nothing is written until the whole set has passed check(). With a writeHook the host owns the
// settings and own stays as it was. On any failure count keeps its old value.
bool remoteEngineBackend::apply(const Settings &s, QString *error)
{
    const hx6620_acqSettings e = toEngine(s);
    const QString bad = e.check();
    if (!bad.isEmpty()) {
        *error = bad;
        return false;
    }
    if (writeHook && !writeHook(e, error))
        return false;
    if (!writeHook) {
        if (!writeChannels(e, error))
            return false;
        // Scans, clock, trigger and the rest come from the request, but the channels come from
        // own, where writeChannels() has put the readback. Assigning e directly would lose the
        // values the card reported.
        hx6620_acqSettings next = e;
        for (int c = 0; c < channels; ++c) {
            next.channel[c] = own.channel[c];
            next.channel[c].enabled = e.channel[c].enabled;
        }
        own = next;
    }
    count = s.count;
    return true;
}

// A zero ends the list: 1, 2, 5, 0, 0 gives 1, 2, 5.
QVector<int> remoteEngineBackend::gains() const
{
    QVector<int> out;
    for (quint16 g : engine->cardInfo().gains) {
        if (g == 0)
            break;
        out.append(g);
    }
    if (out.isEmpty())
        out.append(engine->cardInfo().gains[0]);
    return out;
}

// Decimation is a power of two: a value of 3 divides the base frequency by 8. It is taken from
// settings(), so a host's own decimation counts. The demo's rate is fixed and ignores it.
double remoteEngineBackend::sampleRate() const
{
    if (engine->isDemo())
        return hx6620_cardFacts::demoSampleRate;
    return engine->cardInfo().baseFreq / std::ldexp(1.0, settings().decimation);
}

bool remoteEngineBackend::start(QString *error)
{
    const Settings s = settings();
    const QString failed = engine->start(toEngine(s), s.count);
    if (!failed.isEmpty()) {
        *error = failed;
        return false;
    }
    return true;
}

// Emits nothing itself; finished() follows from stateChanged() when the engine reports Stopped.
void remoteEngineBackend::abort()
{
    engine->stop();
}

bool remoteEngineBackend::trigger(QString *error)
{
    const ViStatus status = engine->pulseTrigger();
    // In VISA only negative codes are errors; positive ones are completions with a remark and
    // count as success.
    if (status < 0) {
        *error = hx6620_acqEngine::failureText(QStringLiteral("hx6620_pulseITRI(d_vi, 2)"), status);
        return false;
    }
    return true;
}

// Combines the engine's state with the last polled one. While Started, a negative poll value is
// reported as 1. Once Stopped, a polled 0 stays 0 and any other value, such as 3, becomes 5.
int remoteEngineBackend::state() const
{
    // The card's last polled state; before the first poll of an acquisition it is not known.
    const int polled = engine->cardState();
    switch (engine->state()) {
    case hx6620_acqEngine::Idle:
        return 0;
    case hx6620_acqEngine::Stopped:
        // The card's own end state, or Stopped for an end the panel made (demo, stop, failure).
        return polled == 0 ? 0 : 5;
    case hx6620_acqEngine::Started:
        return polled >= 0 ? polled : 1;
    default:
        return polled;
    }
}

bool remoteEngineBackend::busy() const
{
    return engine->isRunning();
}

// Points to the member itself, so the contents change under the caller when takeRecord() stores
// the next record.
const hx6620fp_recordFile::Record *remoteEngineBackend::lastRecord() const
{
    return hasRecord ? &record : nullptr;
}

remoteBackend::Identity remoteEngineBackend::identity() const
{
    const hx6620_acqEngine::CardInfo &card = engine->cardInfo();
    Identity id;
    id.maker = QStringLiteral("Halvex");
    const hx6620_acqEngine::Identity &session = engine->identity();
    // What the session found out about the instrument goes before the general card data; the
    // firmware below follows the same order, with the demo in between.
    id.model = session.variant.isEmpty() ? card.model : session.variant;
    id.serial = QStringLiteral("0");
    id.firmware = !session.firmware.isEmpty() ? session.firmware
                  : engine->isDemo()          ? QStringLiteral("demo")
                                              : card.firmwareRevision;
    id.program = programVersion;
    return id;
}

// A resetHook replaces everything below, including the return of count to 1. Otherwise the card is
// reset first and own rebuilt afterwards, so a refused or failed reset leaves own unchanged.
bool remoteEngineBackend::reset(QString *error)
{
    if (resetHook)
        return resetHook(error);
    count = 1;
    if (engine->isDemo()) {
        own = hx6620_acqSettings();
        own.channel[0].enabled = true;
        return true;
    }
    if (engine->isRunning()) {
        *error = QStringLiteral("An acquisition is running");
        return false;
    }
    const ViStatus status = engine->resetCard();
    if (status < 0) {
        *error = hx6620_acqEngine::failureText(QStringLiteral("hx6620_reset(d_vi)"), status);
        return false;
    }
    own = hx6620_acqSettings();
    for (int c = 0; c < channels; ++c) {
        hx6620_acqSettings::Channel back;
        // After the reset the card's values are read rather than assumed. A channel that cannot be
        // read keeps the defaults, and the reset still succeeds.
        if (engine->readChannel(c + 1, back).isEmpty())
            own.channel[c] = back;
        own.channel[c].enabled = c == 0;
    }
    return true;
}

// Zero means passed. The test on a real card is whether the settings of channel 1 can be read.
int remoteEngineBackend::selfTest()
{
    if (engine->isDemo())
        return 0;
    hx6620_acqSettings::Channel back;
    return engine->readChannel(1, back).isEmpty() ? 0 : 1;
}

void remoteEngineBackend::takeRecord()
{
    // Read into a local first, so that a failed read leaves the previous record available.
    hx6620fp_recordFile::Record r;
    if (recordHook ? recordHook(r) : engine->record(r)) {
        record = std::move(r);
        hasRecord = true;
        recordReplaced();
    }
}

void remoteEngineBackend::recordReady()
{
    recordSinceStart = true;
    // A single acquisition's record is the host's complete one only once it has ended.
    if (engine->isRun())
        takeRecord();
}

// Follows one acquisition from its first Started to Stopped. Further Started signals in between
// are ignored thanks to wasRunning; otherwise they would clear recordSinceStart and a record
// already read would be forgotten.
void remoteEngineBackend::stateChanged(hx6620_acqEngine::State state)
{
    if (state == hx6620_acqEngine::Started && !wasRunning) {
        wasRunning = true;
        recordSinceStart = false;
        return;
    }
    if (state != hx6620_acqEngine::Stopped)
        return;
    wasRunning = false;
    // A single acquisition must have completed, whereas a run also counts when it ended otherwise,
    // since its records were copied as they came. Both need a record since the start and no read
    // failure.
    const bool kept = recordSinceStart && !engine->readFailed()
                      && (engine->endReason() == hx6620_acqEngine::Completed || engine->isRun());
    // The copy precedes finished(), so a listener that asks for lastRecord() at once gets the new
    // one.
    if (kept && !engine->isRun())
        takeRecord();
    emit finished(kept);
}
