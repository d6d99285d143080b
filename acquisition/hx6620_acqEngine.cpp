#include "hx6620_acqEngine.h"

#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hx_api.h"

namespace facts = hx6620_cardFacts;

namespace {

const double kPi = 3.141592653589793;
const char *const kDateKey = "date";
const char *const kRateKey = "sampling_rate_Hz";
const char *const kReadText = "hx6620_readAcquisition(d_vi, hx6620_FLUSH_EMPTY, -1, 0,NULL, &scans, daqBuf)";
const char *const kStopText = "hx6620_stopDAQ(d_vi)";
const char *const kPollText = "hx6620_checkAcquisition(d_vi, &state, &err, &scans)";
const char *const kSetChanText = "hx6620_setChanConfig(d_vi, this->chan, source->currentIndex(), coup->value(), "
                                 "gainArr[gain->currentIndex()], offset->value(), term->value())";
const char *const kGetChanText = "hx6620_getChanConfig(d_vi, this->chan, &src, &cp, &gn, &off, &tm)";

// Room for the largest record a card can deliver: the read has no length argument.
const size_t kReadRoom = static_cast<size_t>(facts::channels) * static_cast<size_t>(facts::maxScans);

bool acquiring(hx6620_acqEngine::State s)
{
    return s >= hx6620_acqEngine::Started && s <= hx6620_acqEngine::CardUnknown;
}

hx6620_acqEngine::State stateOfCard(int cardState)
{
    switch (cardState) {
    case hx6620_ARMED:
        return hx6620_acqEngine::Armed;
    case hx6620_SYNCH:
        return hx6620_acqEngine::Synch;
    case hx6620_READY:
        return hx6620_acqEngine::Ready;
    case hx6620_RUNNING:
        return hx6620_acqEngine::Running;
    default:
        return hx6620_acqEngine::CardUnknown;
    }
}

void setMeta(hx6620_acqSettings::Meta &meta, const QString &key, const QString &value)
{
    for (auto &kv : meta)
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    meta.append({key, value});
}

QString isoDateTime(const QDateTime &t)
{
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

int clampScans(ViInt32 n)
{
    return std::max(0, std::min<int>(n, facts::maxScans));
}

int gainEntries(const quint16 *gains)
{
    int n = 0;
    while (n < facts::gainCount && gains[n] != 0)
        ++n;
    return n;
}

} // namespace

hx6620_acqEngine::hx6620_acqEngine(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(facts::pollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &hx6620_acqEngine::poll);
}

hx6620_acqEngine::~hx6620_acqEngine()
{
    close();
}

bool hx6620_acqEngine::legalTransition(State from, State to)
{
    if (from == to)
        return false;
    switch (from) {
    case Idle:
        // A run whose first call fails ends before it has started.
        return to == Started || to == Stopped;
    case Stopped:
        return to == Started || to == Idle;
    case Reading:
        // A run starts its next record, or ends.
        return to == Started || to == Stopped;
    default:
        // Acquiring: the card moves on, ends (Reading) or is stopped.
        return acquiring(to) || to == Reading || to == Stopped;
    }
}

bool hx6620_acqEngine::setState(State to)
{
    if (!legalTransition(m_state, to)) {
        if (m_state != to)
            qWarning("hx6620_acqEngine: no transition from state %d to %d", int(m_state), int(to));
        return false;
    }
    m_state = to;
    emit stateChanged(to);
    return true;
}

bool hx6620_acqEngine::isRunning() const
{
    return acquiring(m_state) || m_state == Reading;
}

void hx6620_acqEngine::setSession(ViSession vi, bool demo)
{
    if (isRunning())
        abort(false);
    close();
    m_vi = demo ? 0 : vi;
    m_demo = demo;
    m_hasRecord = false;
    m_endReason = NotEnded;
    setState(Idle);
}

QString hx6620_acqEngine::open(const QString &resource, int card)
{
    setSession(0, true);
    if (card < 1 || card > 8)
        return QStringLiteral("Card %1 is outside 1..8").arg(card);
    const QByteArray name = resource.toLocal8Bit();
    ViSession vi = 0;
    beginCalls();
    const ViStatus status = call(hx6620_init(name.constData(), static_cast<ViUInt16>(card), 1, 1, &vi),
                                 "hx6620_init(resource, card, 1, 1, &vi)");
    if (status < 0)
        return failureText(QStringLiteral("hx6620_init(resource, card, 1, 1, &vi)"), status);
    setSession(vi, false);
    m_ownSession = true;
    m_identity.model = QStringLiteral("6620");
    m_identity.resource = resource;
    m_identity.card = QString::number(card);
    return QString();
}

void hx6620_acqEngine::close()
{
    if (m_ownSession && !m_demo)
        hx6620_close(m_vi);
    m_ownSession = false;
}

void hx6620_acqEngine::beginCalls()
{
    m_calls.clear();
}

ViStatus hx6620_acqEngine::call(ViStatus status, const char *text, bool checked)
{
    m_calls.append(hx6620_acqCall{QString::fromLatin1(text), status, checked});
    if (checked && status != VI_SUCCESS)
        emit callFailed(QString::fromLatin1(text), status);
    return status;
}

QString hx6620_acqEngine::failureText(const QString &callText, ViStatus status)
{
    char buffer[hx6620_ERROR_MESSAGE_LEN];
    std::memset(buffer, 0, sizeof buffer);
    hx6620_error_message(VI_NULL, status, buffer);
    buffer[sizeof buffer - 1] = '\0';
    return QStringLiteral("%1 failed due to [%2]").arg(callText, QString::fromLocal8Bit(buffer));
}

bool hx6620_acqEngine::usableRate(double rate, int scans)
{
    if (!std::isnormal(rate) || rate < 0.0)
        return false;
    return std::isfinite(static_cast<double>(std::max(1, scans) - 1) / rate);
}

void hx6620_acqEngine::readCard()
{
    if (m_demo) {
        m_card = CardInfo();
        m_card.firmwareRevision = QStringLiteral("1.0.1.0 (DEMO)");
        const QString demo = QStringLiteral("demo");
        m_identity = Identity{QStringLiteral("6620"), m_card.model, demo, demo, demo, demo};
        return;
    }
    beginCalls();
    // A failing query leaves the table as it was.
    ViUInt16 gains[hx6620_GAIN_COUNT];
    std::copy(m_card.gains, m_card.gains + facts::gainCount, gains);
    if (call(hx6620_getGainSet(m_vi, gains), "hx6620_getGainSet(d_vi, gainArr)") >= 0)
        std::copy(gains, gains + facts::gainCount, m_card.gains);
    readBaseFreq();
    m_card.model = QStringLiteral("6620-");
    m_card.model += m_card.baseFreq == facts::fastBaseFreq ? QLatin1Char('B') : QLatin1Char('A');
    m_card.model += m_card.gains[7] == 1000 ? QLatin1Char('B') : QLatin1Char('A');

    char driverRevision[hx6620_REVISION_LEN] = "";
    char instrumentRevision[hx6620_REVISION_LEN] = "";
    const ViStatus status = call(hx6620_revision_query(m_vi, driverRevision, instrumentRevision),
                                 "hx6620_revision_query(d_vi, driverRevision, instrumentFirmwareRevision)");
    m_card.firmwareRevision.clear();
    m_card.driverRevision.clear();
    if (status >= 0) {
        driverRevision[sizeof driverRevision - 1] = '\0';
        instrumentRevision[sizeof instrumentRevision - 1] = '\0';
        m_card.firmwareRevision = QString::fromLocal8Bit(instrumentRevision);
        m_card.driverRevision = QString::fromLocal8Bit(driverRevision);
    }
    m_identity.variant = m_card.model;
    m_identity.firmware = m_card.firmwareRevision;
    m_identity.driver = m_card.driverRevision;
}

// The environment record is valid only when the query succeeded; its frequency is used only
// when the largest record at the largest decimation has finite time values.
void hx6620_acqEngine::readBaseFreq()
{
    hx6620_instEnv *instEnv = nullptr;
    const ViStatus status =
        call(viGetAttribute(m_vi, VI_ATTR_USER_DATA, &instEnv), "viGetAttribute(d_vi, VI_ATTR_USER_DATA, &instEnv)");
    char note[160];
    if (status != VI_SUCCESS || !instEnv) {
        m_card.baseFreq = facts::defaultBaseFreq;
        std::snprintf(note, sizeof note, "The card's base sampling frequency is not available; %.0f Hz is assumed.",
                      facts::defaultBaseFreq);
        emit warning(QString::fromLatin1(note));
        return;
    }
    m_card.baseFreq = instEnv->baseFreq;
    if (!usableRate(std::ldexp(m_card.baseFreq, -facts::maxDecim), facts::maxScans)) {
        std::snprintf(note, sizeof note,
                      "The card reports an invalid base sampling frequency (%g Hz); %.0f Hz is assumed.",
                      m_card.baseFreq, facts::defaultBaseFreq);
        m_card.baseFreq = facts::defaultBaseFreq;
        emit warning(QString::fromLatin1(note));
    }
}

QString hx6620_acqEngine::start(const hx6620_acqSettings &settings, int records)
{
    if (isRunning())
        return QStringLiteral("An acquisition is already running");
    if (m_busy)
        return QStringLiteral("The engine is busy");
    const QString bad = settings.check();
    if (!bad.isEmpty())
        return bad;
    if (settings.enabledChannels() == 0)
        return QStringLiteral("No channel was enabled, cannot start Acquisition");
    if (records < 0)
        return QStringLiteral("records %1 is negative").arg(records);
    m_settings = settings;
    m_recordsWanted = records;
    m_recordCount = 0;
    m_endReason = NotEnded;
    m_cardState = -1;
    beginCalls();
    m_busy = true;
    const bool sent = sendSettings();
    m_busy = false;
    if (!sent) {
        endAcquisition(Failed);
        // No further driver call for the message: failureText() gives it to a caller who wants it.
        const hx6620_acqCall &failed = m_calls.last();
        return QStringLiteral("%1 failed (status 0x%2)").arg(failed.text).arg(quint32(failed.status), 8, 16, QLatin1Char('0'));
    }
    noteSettings();
    beginRecord();
    setState(Started);
    if (m_autoPoll)
        m_timer.start();
    return QString();
}

// Sends the settings in order and starts the card. In a run the first call that does not
// succeed ends the sequence (false); a single acquisition goes on after it.
bool hx6620_acqEngine::sendSettings()
{
    if (m_demo) {
        m_sampleRate = facts::demoSampleRate;
        return true;
    }
    const bool run = isRun();
    auto ok = [&](ViStatus status, const char *text) { return call(status, text) == VI_SUCCESS || !run; };
    const hx6620_acqSettings &s = m_settings;
    call(hx6620_stopDAQ(m_vi), kStopText, false);
    if (!ok(hx6620_setNScans(m_vi, s.scans), "hx6620_setNScans(d_vi, scans)") ||
        !ok(hx6620_setChanPattern(m_vi, static_cast<ViUInt16>(s.chanPattern())),
            "hx6620_setChanPattern(d_vi, chanPattern)") ||
        !ok(hx6620_setITRI(m_vi, static_cast<ViUInt16>(s.triggerSource())), "hx6620_setITRI(d_vi, trgSrc)") ||
        !ok(hx6620_setSynchSrc(m_vi, s.synch), "hx6620_setSynchSrc(d_vi, daqPanel->Synch->currentIndex())") ||
        !ok(hx6620_setClockSrc(m_vi, s.clock), "hx6620_setClockSrc(d_vi, daqPanel->Clock->currentIndex())") ||
        !ok(hx6620_setDAQmode(m_vi, s.start, 0, 0), "hx6620_setDAQmode(d_vi, daqPanel->Start->currentIndex(), 0, 0)") ||
        !ok(hx6620_setDecimFactor(m_vi, s.decimation), "hx6620_setDecimFactor(d_vi, daqPanel->Decim->value())"))
        return false;
    // The base frequency was checked when it was read; should it still give time values that
    // are not finite, the default one stands in.
    const double rate = m_card.baseFreq / std::ldexp(1.0, s.decimation);
    m_sampleRate = usableRate(rate, s.scans) ? rate : facts::defaultBaseFreq / std::ldexp(1.0, s.decimation);
    return ok(hx6620_startDAQ(m_vi), "hx6620_startDAQ(d_vi)");
}

// The record's description: who took it and, from the settings, what the card was told. The demo
// applies only the scans and the channels (its columns), at its own rate.
void hx6620_acqEngine::noteSettings()
{
    hx6620_acqSettings::Meta meta;
    meta.append({QStringLiteral("model"), m_identity.model});
    meta.append({QStringLiteral("variant"), m_identity.variant});
    meta.append({QStringLiteral("resource"), m_identity.resource});
    meta.append({QStringLiteral("card"), m_identity.card});
    meta.append({QStringLiteral("firmware"), m_identity.firmware});
    meta.append({QStringLiteral("driver"), m_identity.driver});
    // Filled in when the record is read.
    meta.append({QString::fromLatin1(kDateKey), QString()});
    meta.append({QString::fromLatin1(kRateKey), QString()});
    if (!m_demo)
        meta += m_settings.toMeta();
    m_meta = meta;
}

void hx6620_acqEngine::beginRecord()
{
    m_sawRunning = m_demo;
    m_running.start();
}

void hx6620_acqEngine::finishRecord()
{
    m_recordTime = QDateTime::currentDateTime();
    setMeta(m_meta, QString::fromLatin1(kDateKey), isoDateTime(m_recordTime));
    setMeta(m_meta, QString::fromLatin1(kRateKey), hx6620_acqSettings::numberText(m_sampleRate));
    m_recordPattern = m_settings.chanPattern();
    m_hasRecord = true;
}

void hx6620_acqEngine::setAutoPoll(bool on)
{
    m_autoPoll = on;
    if (!on)
        m_timer.stop();
    else if (acquiring(m_state))
        m_timer.start();
}

void hx6620_acqEngine::poll()
{
    if (m_busy || !acquiring(m_state))
        return;
    m_busy = true;
    beginCalls();
    if (m_demo)
        pollDemo();
    else
        pollCard();
    m_busy = false;
}

// A demo acquisition lasts one poll: the card "runs", and its record is there.
void hx6620_acqEngine::pollDemo()
{
    m_cardState = hx6620_RUNNING;
    setState(Running);
    setState(Reading);
    writeDemoRecord();
    if (deliverRecord())
        continueRun();
}

void hx6620_acqEngine::pollCard()
{
    ViInt16 state = -1;
    ViInt32 err = 0;
    ViInt32 polled = 0;
    const ViStatus status = hx6620_checkAcquisition(m_vi, &state, &err, &polled);
    // A failed call or a state outside the table leaves the card's state unknown; polling goes
    // on, so that a card that answers again is followed further.
    const bool known = status >= 0 && state >= 0 && state <= hx6620_STOPPED;
    if (!known) {
        m_cardState = -1;
        setState(CardUnknown);
    }
    call(status, kPollText);
    if (!acquiring(m_state))
        return;
    if (status != VI_SUCCESS && (isRun() || status < 0)) {
        // A run ends at its first failing call; a single acquisition at an error.
        if (isRun())
            call(hx6620_stopDAQ(m_vi), kStopText, false);
        else
            call(hx6620_stopDAQ(m_vi), kStopText);
        if (isRunning())
            endAcquisition(Failed);
        return;
    }
    if (!known)
        return;
    m_cardState = state;
    m_polledScans = polled;
    if (state != hx6620_IDLE && state != hx6620_STOPPED) {
        if (state == hx6620_RUNNING && !m_sawRunning) {
            m_sawRunning = true;
            m_running.start();
        }
        setState(stateOfCard(state));
        return;
    }
    setState(Reading);
    if (isRun())
        readRun();
    else
        readSingle();
}

// The end of a single acquisition: the read writes the card's record into the record buffer,
// whatever it holds; a failed read still leaves what it wrote there.
void hx6620_acqEngine::readSingle()
{
    if (m_values.size() < kReadRoom)
        m_values.resize(kReadRoom);
    ViInt32 n = m_polledScans;
    const ViStatus status = hx6620_readAcquisition(m_vi, hx6620_FLUSH_EMPTY, -1, 0, NULL, &n, m_values.data());
    call(status, kReadText);
    // Only what the read reports is used, and never more than the buffer can hold.
    m_recordScans = clampScans(n);
    m_readFailed = status < 0;
    if (m_state == Reading && deliverRecord())
        endAcquisition(Completed);
}

// The end of one acquisition of a run: read into the spare buffer, so that a failed read leaves
// the last record as it was; then the next one starts at once.
void hx6620_acqEngine::readRun()
{
    if (m_readBuf.size() < kReadRoom)
        m_readBuf.resize(kReadRoom);
    ViInt32 n = 0;
    const ViStatus status = hx6620_readAcquisition(m_vi, hx6620_FLUSH_EMPTY, -1, 0, NULL, &n, m_readBuf.data());
    if (status < 0) {
        call(status, kReadText);
        if (isRunning())
            endAcquisition(Failed);
        return;
    }
    m_values.swap(m_readBuf);
    m_recordScans = clampScans(n);
    m_readFailed = false;
    if (!deliverRecord())
        return;
    // A warning is shown after its record and ends the run, as any failing call does.
    if (call(status, kReadText) != VI_SUCCESS) {
        if (isRunning())
            endAcquisition(Failed);
        return;
    }
    if (m_state == Reading)
        continueRun();
}

// Hands the record just read to the caller. False when the caller ended the acquisition meanwhile.
bool hx6620_acqEngine::deliverRecord()
{
    finishRecord();
    if (isRun())
        ++m_recordCount;
    emit recordReady(isRun() ? m_recordCount : 0);
    return m_state == Reading;
}

// A run's record has been delivered: the run ends with its last record, or the next one starts.
void hx6620_acqEngine::continueRun()
{
    if (!isRun() || (m_recordsWanted > 0 && m_recordCount >= m_recordsWanted)) {
        endAcquisition(Completed);
        return;
    }
    if (!sendSettings()) {
        if (isRunning())
            endAcquisition(Failed);
        return;
    }
    if (m_state != Reading)
        return;
    m_cardState = -1;
    beginRecord();
    setState(Started);
}

void hx6620_acqEngine::endAcquisition(EndReason reason)
{
    m_timer.stop();
    m_endReason = reason;
    setState(Stopped);
}

void hx6620_acqEngine::stop()
{
    // Also from within a signal of the engine (a record just delivered, a box being shown): the
    // sequence that emitted it sees the state and goes no further.
    if (!isRunning())
        return;
    const bool wasBusy = m_busy;
    m_busy = true;
    beginCalls();
    if (m_demo) {
        // A single demo acquisition (or a run without a record yet) ends with its record.
        if (!isRun() || m_recordCount == 0) {
            writeDemoRecord();
            finishRecord();
            if (m_state != Reading)
                setState(Reading);
            emit recordReady(0);
        }
    } else {
        call(hx6620_stopDAQ(m_vi), kStopText);
    }
    m_busy = wasBusy;
    if (isRunning())
        endAcquisition(StoppedByCaller);
}

void hx6620_acqEngine::abort(bool stopCard)
{
    if (!isRunning())
        return;
    if (stopCard && !m_demo)
        call(hx6620_stopDAQ(m_vi), kStopText, false);
    endAcquisition(StoppedByCaller);
}

void hx6620_acqEngine::stopCard()
{
    if (m_demo || isRunning())
        return;
    // Among the calls of the operation it follows (it may come from a failing call's signal).
    call(hx6620_stopDAQ(m_vi), kStopText, false);
}

ViStatus hx6620_acqEngine::resetCard()
{
    if (m_demo || isRunning())
        return VI_SUCCESS;
    const bool wasBusy = m_busy;
    m_busy = true;
    beginCalls();
    const ViStatus status = call(hx6620_reset(m_vi), "hx6620_reset(d_vi)");
    m_busy = wasBusy;
    return status;
}

ViStatus hx6620_acqEngine::pulseTrigger()
{
    if (m_demo)
        return VI_SUCCESS;
    const bool wasBusy = m_busy;
    m_busy = true;
    beginCalls();
    const ViStatus status = call(hx6620_pulseITRI(m_vi, 2), "hx6620_pulseITRI(d_vi, 2)");
    m_busy = wasBusy;
    return status;
}

void hx6620_acqEngine::writeDemoRecord()
{
    const int scans = m_settings.scans;
    const int pattern = m_settings.chanPattern();
    const size_t need = static_cast<size_t>(m_settings.enabledChannels()) * static_cast<size_t>(scans);
    if (m_values.size() < need)
        m_values.resize(need);
    size_t k = 0;
    for (int c = 0; c < facts::channels; ++c) {
        if (!(pattern & (1 << c)))
            continue;
        double *block = m_values.data() + k * static_cast<size_t>(scans);
        for (int j = 0; j < scans; ++j)
            block[j] = (c + 1) * 0.5 * std::sin(2.0 * kPi * j * (c + 1) / scans);
        ++k;
    }
    m_recordScans = scans;
    m_readFailed = false;
}

double hx6620_acqEngine::expectedSeconds() const
{
    return m_sampleRate > 0.0 ? m_settings.scans / m_sampleRate : 0.0;
}

double hx6620_acqEngine::runningSeconds() const
{
    return m_sawRunning && m_running.isValid() ? m_running.elapsed() / 1000.0 : 0.0;
}

bool hx6620_acqEngine::record(hx6620fp_recordFile::Record &out) const
{
    const int channels = static_cast<int>(__builtin_popcount(static_cast<unsigned>(m_recordPattern)));
    const size_t held = static_cast<size_t>(m_recordScans);
    if (!m_hasRecord || m_readFailed || held == 0 || channels == 0 ||
        static_cast<size_t>(channels) * held > m_values.size())
        return false;
    hx6620fp_recordFile::Record rec;
    rec.meta = m_meta;
    rec.chanPattern = m_recordPattern;
    rec.sampleRate = m_sampleRate;
    rec.time.resize(held);
    for (size_t i = 0; i < held; ++i)
        rec.time[i] = static_cast<double>(i) / m_sampleRate;
    rec.values.resize(static_cast<size_t>(channels) * held);
    std::copy(m_values.begin(), m_values.begin() + static_cast<std::ptrdiff_t>(channels * held), rec.values.begin());
    out = std::move(rec);
    return true;
}

QString hx6620_acqEngine::writeChannel(int chan, const hx6620_acqSettings::Channel &in,
                                       hx6620_acqSettings::Channel *readBack)
{
    if (chan < 1 || chan > facts::channels)
        return QStringLiteral("Channel %1 is outside 1..%2").arg(chan).arg(facts::channels);
    hx6620_acqSettings probe;
    probe.channel[0] = in;
    const QString bad = probe.check();
    if (!bad.isEmpty())
        return bad.mid(4); // without "ch1 "
    const int offered = gainEntries(m_card.gains);
    if (std::find(m_card.gains, m_card.gains + offered, in.gain) == m_card.gains + offered)
        return QStringLiteral("gain %1 is not offered by the card").arg(in.gain);
    if (m_demo) {
        if (readBack)
            *readBack = in;
        emit channelWritten(chan, in);
        return QString();
    }
    beginCalls();
    const ViStatus status =
        call(hx6620_setChanConfig(m_vi, static_cast<ViUInt16>(chan), in.source, static_cast<ViUInt16>(in.coupling),
                                  static_cast<ViUInt16>(in.gain), in.offset, static_cast<ViUInt16>(in.termination)),
             kSetChanText);
    hx6620_acqSettings::Channel back = in;
    const QString readError = readChannelInto(chan, back);
    if (readBack)
        *readBack = back;
    if (status < 0)
        return failureText(QString::fromLatin1(kSetChanText), status);
    emit channelWritten(chan, back);
    return readError;
}

QString hx6620_acqEngine::readChannel(int chan, hx6620_acqSettings::Channel &out)
{
    if (chan < 1 || chan > facts::channels)
        return QStringLiteral("Channel %1 is outside 1..%2").arg(chan).arg(facts::channels);
    if (m_demo)
        return QString();
    beginCalls();
    return readChannelInto(chan, out);
}

// Preset from out, so that a failing read leaves it as it was.
QString hx6620_acqEngine::readChannelInto(int chan, hx6620_acqSettings::Channel &out)
{
    ViInt16 src = static_cast<ViInt16>(out.source);
    ViInt16 cp = static_cast<ViInt16>(out.coupling);
    ViUInt16 gn = static_cast<ViUInt16>(out.gain);
    ViReal64 off = out.offset;
    ViInt16 tm = static_cast<ViInt16>(out.termination);
    const ViStatus status = call(hx6620_getChanConfig(m_vi, static_cast<ViUInt16>(chan), &src, &cp, &gn, &off, &tm),
                                 kGetChanText);
    if (status < 0)
        return failureText(QString::fromLatin1(kGetChanText), status);
    out.source = src;
    out.coupling = cp;
    out.gain = gn;
    if (std::isfinite(off))
        out.offset = off;
    out.termination = tm;
    return QString();
}
