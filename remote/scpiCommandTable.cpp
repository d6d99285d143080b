/*
 * Matches parsed SCPI headers against a table of patterns and holds the handlers behind them.
 * resolve finds the entry, picks its set or query form and checks the parameter count, so handlers
 * read their required parameters without testing that they exist. A handler returns 0, an error
 * code or Wait, leaving its answer in c.out or the reason for an error in c.detail. Settings are
 * changed by editing a copy and applying it through change. Measurements first pass through
 * figuresOf, which points the session's figures at the last record before one is read.
 */
#include "scpiCommandTable.h"

#include <cmath>

#include "recordFigures.h"
#include "remoteSession.h"

namespace {

using Call = scpiCommandTable::Call;
using Settings = remoteBackend::Settings;
using Channel = remoteBackend::Channel;
using P = scpiParser;

// Choices: the mnemonics in value order; a query answers the short form.
const char *const kSources[] = {"DIFFerential", "SINGle", "VREFerence", "GROund", nullptr};
const char *const kCouplings[] = {"DC", "AC", nullptr};
const char *const kInternalExternal[] = {"INTernal", "EXTernal", nullptr};
const char *const kTriggers[] = {"NONE", "EHIGh", "ELOW", "MBOard", nullptr};
const char *const kStarts[] = {"IMMediate", "TRIGger", nullptr};
// setWindow casts the position in this list to spectralWindow::Kind and getWindow indexes it with
// that value, so the order must stay that of the enum.
const char *const kWindows[] = {"RECTangular", "HANN", "BH4", "BH7", "FLATtop", nullptr};
// Indexed by the backend's state number; getAcqState answers these in full, not in a short form.
const char *const kStateNames[] = {"Idle", "Armed", "Synch", "Ready", "Running", "Stopped"};

// Drops the lower-case letters and keeps everything else, digits included: "FLATtop" gives "FLAT",
// "BH4" stays "BH4".
QByteArray shortForm(const char *mnemonic)
{
    QByteArray out;
    for (const char *m = mnemonic; *m; ++m)
        if (!(*m >= 'a' && *m <= 'z'))
            out += *m;
    return out;
}

// Sets the detail and returns the code, so that a caller can fail in one return statement.
int outOfRange(Call &c, const QByteArray &what)
{
    c.detail = what;
    return scpiErrorQueue::DataOutOfRange;
}

// Turns the first parameter into its position in names, which must end with a null pointer. A
// quoted string is refused even when its text would match. On failure out keeps its value and the
// detail lists the short forms, such as "One of INT|EXT".
int choiceOf(Call &c, const char *const *names, int &out)
{
    const P::Param &p = c.command.params.at(0);
    for (int i = 0; names[i]; ++i)
        if (!p.quoted && P::matches(p.text, names[i])) {
            out = i;
            return 0;
        }
    QByteArray list;
    for (int i = 0; names[i]; ++i)
        list += (i ? "|" : "") + shortForm(names[i]);
    return outOfRange(c, "One of " + list);
}

// The first parameter as a number; expected: the detail of the syntax error when it is none.
int numberOf(Call &c, double &out, const char *expected = "Number expected")
{
    if (P::toNumber(c.command.params.at(0), out))
        return 0;
    c.detail = expected;
    return scpiErrorQueue::SyntaxError;
}

int integerOf(Call &c, int lo, int hi, int &out)
{
    double v = 0;
    if (const int err = numberOf(c, v))
        return err;
    // The range is tested while the value is still a double, because casting one too large for int
    // is undefined. Fractions are refused, not rounded, and a NaN fails too, as it is unequal to
    // its own floor.
    if (v != std::floor(v) || v < lo || v > hi)
        return outOfRange(c, QByteArray::number(lo) + ".." + QByteArray::number(hi));
    out = static_cast<int>(v);
    return 0;
}

int boolOf(Call &c, bool &out)
{
    if (!P::toBool(c.command.params.at(0), out)) {
        c.detail = "ON, OFF, 1 or 0 expected";
        return scpiErrorQueue::SyntaxError;
    }
    return 0;
}

// Applies edit to a copy of the settings and writes it; refused while an acquisition runs.
template <typename Edit>
int change(remoteSession &s, Call &c, Edit edit)
{
    if (s.backend->busy()) {
        c.detail = "Acquisition running";
        return scpiErrorQueue::SettingsConflict;
    }
    // The copy starts from the present settings, so the fields edit leaves alone are written back
    // as they were. edit returns 0 or an error code, and with an error nothing is applied.
    Settings st = s.backend->settings();
    const int err = edit(st);
    if (err)
        return err;
    QString message;
    if (!s.backend->apply(st, &message)) {
        c.detail = message.toUtf8();
        return scpiErrorQueue::ExecutionError;
    }
    return 0;
}

// The header's channel, 0-based.
int headerChannel(Call &c, int &index)
{
    // The suffix is 1-based, so CHANnel2 gives index 1; a header without a number arrives here as
    // 1. A bad suffix counts as an unknown header, not as bad data, since it belongs to the
    // header.
    if (c.suffix < 1 || c.suffix > remoteBackend::channels) {
        c.detail = "Channel suffix 1..4";
        return scpiErrorQueue::UndefinedHeader;
    }
    index = c.suffix - 1;
    return 0;
}

// Parameter i, "CH<n>" or "CHANnel<n>" (default channel 1 when there is none), 0-based.
int paramChannel(Call &c, size_t i, int &index)
{
    index = 0;
    if (c.command.params.size() <= i)
        return 0;
    const P::Param &p = c.command.params.at(i);
    // Walks back over the trailing digits: "CH3" splits into "CH" and "3", which becomes index 2.
    int digits = p.text.size();
    while (digits > 0 && p.text.at(digits - 1) >= '0' && p.text.at(digits - 1) <= '9')
        --digits;
    const QByteArray base = p.text.left(digits);
    const QByteArray number = p.text.mid(digits);
    // "CH" needs its own test because it is neither the short form CHAN nor the long form of the
    // mnemonic.
    const bool named = P::matches(base, "CHANnel") || base.toUpper() == "CH";
    // A name without a number is refused here, unlike in a header, where it means channel 1. The
    // limit of two digits keeps toInt away from overflow.
    if (p.quoted || !named || number.isEmpty() || number.size() > 2 || number.toInt() < 1
        || number.toInt() > remoteBackend::channels)
        return outOfRange(c, "CH1..CH4 expected");
    index = number.toInt() - 1;
    return 0;
}

QByteArray num(double v) { return scpiBlock::number(v); }

// ---- IEEE 488.2 common commands

int idn(remoteSession &s, Call &c)
{
    const remoteBackend::Identity id = s.backend->identity();
    // Commas separate the fields of the answer and semicolons separate answers, so neither may
    // occur inside a field. Both become spaces and simplified then merges runs of them: "A, B" is
    // sent as "A B".
    auto field = [](QString t) { return t.replace(',', ' ').replace(';', ' ').simplified().toUtf8(); };
    c.out = field(id.maker) + ',' + field(id.model) + ','
            + field(id.serial.isEmpty() ? QStringLiteral("0") : id.serial) + ','
            + field(id.firmware + '/' + id.program);
    return 0;
}

// Aborts before resetting, and puts the session's formats back even when the backend's reset then
// fails.
int rst(remoteSession &s, Call &c)
{
    s.backend->abort();
    s.resetFormats();
    QString message;
    if (!s.backend->reset(&message)) {
        c.detail = message.toUtf8();
        return scpiErrorQueue::ExecutionError;
    }
    return 0;
}

// Clearing opcArmed drops an operation-complete request that opc left pending. The enable masks
// ese and sre are kept.
int cls(remoteSession &s, Call &)
{
    s.errors.clear();
    s.status.esr = 0;
    s.opcArmed = false;
    return 0;
}

// The mask is written after the range check has passed, so a refused value leaves the old mask in
// force.
int setMask(Call &c, int &mask)
{
    int v = 0;
    const int err = integerOf(c, 0, 255, v);
    if (!err)
        mask = v;
    return err;
}

int setEse(remoteSession &s, Call &c) { return setMask(c, s.status.ese); }
int getEse(remoteSession &s, Call &c) { c.out = QByteArray::number(s.status.ese); return 0; }
int setSre(remoteSession &s, Call &c) { return setMask(c, s.status.sre); }
int getSre(remoteSession &s, Call &c) { c.out = QByteArray::number(s.status.sre); return 0; }
int getEsr(remoteSession &s, Call &c) { c.out = QByteArray::number(s.status.takeEsr()); return 0; }
// The status byte is worked out at the moment of the query, with the error queue's being empty or
// not as one of its inputs.
int getStb(remoteSession &s, Call &c)
{
    c.out = QByteArray::number(s.status.stb(!s.errors.isEmpty()));
    return 0;
}

// Arms the request first and completes it at once when nothing is running. During an acquisition
// it stays armed and the command returns 0 without waiting, unlike opcQuery.
int opc(remoteSession &s, Call &)
{
    s.opcArmed = true;
    if (!s.backend->busy())
        s.setOperationComplete();
    return 0;
}

// Gives Wait and no answer while the backend is busy. An acquisition that ended without a record
// still answers 1, so the reader is not left without a response; the failure goes to the error
// queue instead, and clearing the flag makes sure that it is reported once.
int opcQuery(remoteSession &s, Call &c)
{
    if (s.backend->busy())
        return scpiCommandTable::Wait;
    if (s.interrupted) {
        s.interrupted = false;
        s.error(scpiErrorQueue::QueryInterrupted, "Acquisition ended without a record");
    }
    c.out = "1";
    return 0;
}

// Does not block: it returns the Wait code, and holding back the commands that follow is up to the
// caller.
int wai(remoteSession &s, Call &)
{
    return s.backend->busy() ? scpiCommandTable::Wait : 0;
}

// Whatever non-zero code the self-test gives, the answer is 1.
int tst(remoteSession &s, Call &c)
{
    c.out = QByteArray::number(s.backend->selfTest() == 0 ? 0 : 1);
    return 0;
}

int trg(remoteSession &s, Call &c)
{
    if (!s.backend->busy()) {
        c.detail = "No acquisition running";
        return scpiErrorQueue::SettingsConflict;
    }
    QString message;
    if (!s.backend->trigger(&message)) {
        c.detail = message.toUtf8();
        return scpiErrorQueue::ExecutionError;
    }
    return 0;
}

// ---- SYSTem

int errNext(remoteSession &s, Call &c) { c.out = s.errors.pop(); return 0; }
int errCount(remoteSession &s, Call &c) { c.out = QByteArray::number(s.errors.count()); return 0; }

// ---- CONFigure:CHANnel<n>

template <typename Get>
int channelQuery(remoteSession &s, Call &c, Get get)
{
    // get turns one Channel into text. With a bad suffix it is not called and c.out stays as it
    // was.
    int ch = 0;
    const int err = headerChannel(c, ch);
    if (!err)
        c.out = get(s.backend->settings().channel[ch]);
    return err;
}

// The member pointer lets coupling and source share this code. The suffix is checked before the
// parameter, so when both are wrong the suffix is what gets reported.
int setChoice(remoteSession &s, Call &c, const char *const *names, int Channel::*field)
{
    int ch = 0, v = 0;
    int err = headerChannel(c, ch);
    if (!err)
        err = choiceOf(c, names, v);
    if (err)
        return err;
    return change(s, c, [&](Settings &st) { st.channel[ch].*field = v; return 0; });
}

int setState(remoteSession &s, Call &c)
{
    int ch = 0;
    bool on = false;
    int err = headerChannel(c, ch);
    if (!err)
        err = boolOf(c, on);
    if (err)
        return err;
    return change(s, c, [&](Settings &st) { st.channel[ch].enabled = on; return 0; });
}
int getState(remoteSession &s, Call &c)
{
    return channelQuery(s, c, [](const Channel &ch) { return QByteArray(ch.enabled ? "1" : "0"); });
}

int setGain(remoteSession &s, Call &c)
{
    int ch = 0, g = 0;
    int err = headerChannel(c, ch);
    if (!err)
        err = integerOf(c, 1, 65535, g);
    // The check against 65535 is a coarse bound; the backend's own list decides. With gains 1, 2
    // and 5 on offer, a request for 3 passes the first test and fails here with "Gain one of
    // 1,2,5".
    const QVector<int> offered = s.backend->gains();
    if (!err && !offered.contains(g)) {
        QByteArray list;
        for (int v : offered)
            list += (list.isEmpty() ? "" : ",") + QByteArray::number(v);
        err = outOfRange(c, "Gain one of " + list);
    }
    if (err)
        return err;
    return change(s, c, [&](Settings &st) { st.channel[ch].gain = g; return 0; });
}
int getGain(remoteSession &s, Call &c)
{
    return channelQuery(s, c, [](const Channel &ch) { return QByteArray::number(ch.gain); });
}

int setCoupling(remoteSession &s, Call &c) { return setChoice(s, c, kCouplings, &Channel::coupling); }
int getCoupling(remoteSession &s, Call &c)
{
    // The mask keeps the index on the two names, whatever value the settings hold, and off the
    // null that ends the list. getSource does the same with its four names.
    return channelQuery(s, c, [](const Channel &ch) { return shortForm(kCouplings[ch.coupling & 1]); });
}
int setSource(remoteSession &s, Call &c) { return setChoice(s, c, kSources, &Channel::source); }
int getSource(remoteSession &s, Call &c)
{
    return channelQuery(s, c, [](const Channel &ch) { return shortForm(kSources[ch.source & 3]); });
}

int setOffset(remoteSession &s, Call &c)
{
    int ch = 0;
    double v = 0;
    int err = headerChannel(c, ch);
    if (!err)
        err = numberOf(c, v);
    if (err)
        return err;
    // Both limits are themselves allowed. The message spells them out as text, so it does not
    // follow a change of the constants.
    if (v < remoteBackend::minOffset || v > remoteBackend::maxOffset)
        return outOfRange(c, "Offset -5..4.9 V");
    return change(s, c, [&](Settings &st) { st.channel[ch].offset = v; return 0; });
}
int getOffset(remoteSession &s, Call &c)
{
    return channelQuery(s, c, [](const Channel &ch) { return num(ch.offset); });
}

// The setting holds a code, 0 for 50 ohms and 1 for 1 megohm, which getTermination turns back into
// ohms. Comparing exactly works because a double holds both values without rounding.
int setTermination(remoteSession &s, Call &c)
{
    int ch = 0;
    double v = 0;
    int err = headerChannel(c, ch);
    if (!err)
        err = numberOf(c, v, "Ohms expected: 50 or 1E6");
    if (err)
        return err;
    if (v != 50 && v != 1e6)
        return outOfRange(c, "Termination 50 or 1E6 ohms");
    return change(s, c, [&](Settings &st) { st.channel[ch].termination = v == 50 ? 0 : 1; return 0; });
}
int getTermination(remoteSession &s, Call &c)
{
    return channelQuery(s, c, [](const Channel &ch) { return QByteArray(ch.termination ? "1000000" : "50"); });
}

// ---- ACQuire

int setIntSetting(remoteSession &s, Call &c, int lo, int hi, int Settings::*field)
{
    // The parameter is checked before change looks at the backend. During an acquisition a value
    // out of range is therefore reported as such, and a good one as a settings conflict.
    int v = 0;
    const int err = integerOf(c, lo, hi, v);
    if (err)
        return err;
    return change(s, c, [&](Settings &st) { st.*field = v; return 0; });
}
int setChoiceSetting(remoteSession &s, Call &c, const char *const *names, int Settings::*field)
{
    int v = 0;
    const int err = choiceOf(c, names, v);
    if (err)
        return err;
    return change(s, c, [&](Settings &st) { st.*field = v; return 0; });
}
QByteArray settingText(remoteSession &s, int Settings::*field)
{
    return QByteArray::number(s.backend->settings().*field);
}
// Counts the names up to the null so that a value outside them is answered as a plain number
// instead of being looked up: for the clock 0 gives "INT", while 5 would give "5".
QByteArray choiceText(remoteSession &s, const char *const *names, int Settings::*field)
{
    const int v = s.backend->settings().*field;
    int n = 0;
    while (names[n])
        ++n;
    return v >= 0 && v < n ? shortForm(names[v]) : QByteArray::number(v);
}

int setScans(remoteSession &s, Call &c) { return setIntSetting(s, c, 0, remoteBackend::maxScans, &Settings::scans); }
int getScans(remoteSession &s, Call &c) { c.out = settingText(s, &Settings::scans); return 0; }
int setDecim(remoteSession &s, Call &c)
{
    return setIntSetting(s, c, 0, remoteBackend::maxDecimation, &Settings::decimation);
}
int getDecim(remoteSession &s, Call &c) { c.out = settingText(s, &Settings::decimation); return 0; }
int setCount(remoteSession &s, Call &c) { return setIntSetting(s, c, 1, 1000000, &Settings::count); }
int getCount(remoteSession &s, Call &c) { c.out = settingText(s, &Settings::count); return 0; }
int setClock(remoteSession &s, Call &c) { return setChoiceSetting(s, c, kInternalExternal, &Settings::clock); }
int getClock(remoteSession &s, Call &c) { c.out = choiceText(s, kInternalExternal, &Settings::clock); return 0; }
int setSynch(remoteSession &s, Call &c) { return setChoiceSetting(s, c, kInternalExternal, &Settings::synch); }
int getSynch(remoteSession &s, Call &c) { c.out = choiceText(s, kInternalExternal, &Settings::synch); return 0; }
int setTrigger(remoteSession &s, Call &c) { return setChoiceSetting(s, c, kTriggers, &Settings::trigger); }
int getTrigger(remoteSession &s, Call &c) { c.out = choiceText(s, kTriggers, &Settings::trigger); return 0; }
int setStart(remoteSession &s, Call &c) { return setChoiceSetting(s, c, kStarts, &Settings::start); }
int getStart(remoteSession &s, Call &c) { c.out = choiceText(s, kStarts, &Settings::start); return 0; }
int getRate(remoteSession &s, Call &c) { c.out = num(s.backend->sampleRate()); return 0; }
int getAcqState(remoteSession &s, Call &c)
{
    const int st = s.backend->state();
    // The 6 is the length of kStateNames, so a state added there needs this bound raised as well.
    c.out = st >= 0 && st < 6 ? QByteArray(kStateNames[st]) : QByteArray("Unknown");
    return 0;
}

int initiate(remoteSession &s, Call &c)
{
    if (s.backend->busy()) {
        c.detail = "Acquisition running";
        return scpiErrorQueue::SettingsConflict;
    }
    QString message;
    if (!s.backend->start(&message)) {
        c.detail = message.toUtf8();
        return scpiErrorQueue::ExecutionError;
    }
    // Cleared once the start has succeeded. After a failed start the flag of the acquisition
    // before it survives, and opcQuery can still report it.
    s.interrupted = false;
    return 0;
}

int abortAcq(remoteSession &s, Call &)
{
    s.backend->abort();
    return 0;
}

// ---- FETCh, FORMat

const hx6620fp_recordFile::Record *recordOf(remoteSession &s, Call &c)
{
    // A record without scans counts as no record. This sets the detail alone; the callers add the
    // error code when they get null.
    const hx6620fp_recordFile::Record *r = s.backend->lastRecord();
    if (!r || r->scans() == 0)
        c.detail = "No record";
    return r && r->scans() > 0 ? r : nullptr;
}

// Block index of channel ch in the record, -1 when it has no values of it.
int blockOf(const hx6620fp_recordFile::Record &r, int ch)
{
    if (!(r.chanPattern & (1 << ch)))
        return -1;
    // Values are stored just for the channels whose bit is set, in channel order, so the block
    // index is the number of set bits below ch. With pattern binary 1011, channel index 3 has
    // block 2 and index 2 has none.
    int k = 0;
    for (int i = 0; i < ch; ++i)
        k += (r.chanPattern >> i) & 1;
    return k;
}

int fetchValues(remoteSession &s, Call &c)
{
    const hx6620fp_recordFile::Record *r = recordOf(s, c);
    if (!r)
        return scpiErrorQueue::ExecutionError;
    const size_t scans = static_cast<size_t>(r->scans());
    // Without a parameter the whole record goes out, one channel's block after another, so the
    // default of channel 1 in paramChannel does not come into play.
    const double *first = r->values.data();
    size_t n = r->values.size();
    if (!c.command.params.empty()) {
        int ch = 0;
        const int err = paramChannel(c, 0, ch);
        if (err)
            return err;
        const int k = blockOf(*r, ch);
        if (k < 0) {
            c.detail = "Channel not in the record";
            return scpiErrorQueue::SettingsConflict;
        }
        // The blocks are scans values long: in a record of 1000 scans, block 2 starts at value
        // 2000.
        first += static_cast<size_t>(k) * scans;
        n = scans;
    }
    scpiBlock::values(first, n, s.format, s.byteOrder, s.blockBuffer);
    // The assignment shares the memory instead of copying it, so the next fetch can reuse the
    // buffer's memory only after this response has been let go.
    c.out = s.blockBuffer;
    return 0;
}

int fetchTime(remoteSession &s, Call &c)
{
    const hx6620fp_recordFile::Record *r = recordOf(s, c);
    if (!r)
        return scpiErrorQueue::ExecutionError;
    scpiBlock::values(r->time.data(), r->time.size(), s.format, s.byteOrder, s.blockBuffer);
    c.out = s.blockBuffer;
    return 0;
}

// Sends lines of the form "# key: value" as a definite-length block whatever FORMat says; the
// length in front tells the reader that the newlines inside are data and not the end of the
// response.
int fetchMeta(remoteSession &s, Call &c)
{
    const hx6620fp_recordFile::Record *r = recordOf(s, c);
    if (!r)
        return scpiErrorQueue::ExecutionError;
    QByteArray text;
    for (const auto &kv : r->meta)
        text += "# " + kv.first.toUtf8() + ": " + kv.second.toUtf8() + '\n';
    text += "# scans: " + QByteArray::number(r->scans()) + '\n';
    text += "# unit: " + (r->customUnit ? r->unit.toUtf8() : QByteArray("V")) + '\n';
    c.out = scpiBlock::definite(text);
    return 0;
}

int setFormat(remoteSession &s, Call &c)
{
    const auto &ps = c.command.params;
    if (ps[0].quoted)
        return outOfRange(c, "ASCii or REAL,64|32");
    // ASCii takes no width, so "ASC,64" falls through to the error at the end. REAL on its own
    // means 64 bits, and widths other than 64 and 32 are refused.
    if (P::matches(ps[0].text, "ASCii") && ps.size() == 1) {
        s.format = scpiBlock::Ascii;
        return 0;
    }
    if (P::matches(ps[0].text, "REAL")) {
        const QByteArray width = ps.size() > 1 ? ps[1].text : QByteArray("64");
        if (width == "64" || width == "32") {
            s.format = width == "64" ? scpiBlock::Real64 : scpiBlock::Real32;
            return 0;
        }
    }
    return outOfRange(c, "ASCii or REAL,64|32");
}
int getFormat(remoteSession &s, Call &c)
{
    c.out = s.format == scpiBlock::Ascii ? "ASC" : s.format == scpiBlock::Real64 ? "REAL,64" : "REAL,32";
    return 0;
}
int setBorder(remoteSession &s, Call &c)
{
    const char *const orders[] = {"SWAPped", "NORMal", nullptr};
    int v = 0;
    const int err = choiceOf(c, orders, v);
    if (!err)
        s.byteOrder = v == 0 ? scpiBlock::Swapped : scpiBlock::Normal;
    return err;
}
int getBorder(remoteSession &s, Call &c)
{
    c.out = s.byteOrder == scpiBlock::Swapped ? "SWAP" : "NORM";
    return 0;
}

// ---- MEASure

enum Figure {
    // of the channel's recordAnalysis
    Mean, Rms, PeakToPeak, Frequency, Amplitude, Snr, Thd, Sinad, Sfdr, Enob,
    // of its noise histogram
    NoiseRms, NoisePeakToPeak, EffectiveBits, NoiseFreeBits, Skewness, Kurtosis,
    // of its time-domain figures
    AcRms, Minimum, Maximum, Top, Base, PulseAmplitude, Period, Rise, Fall, PositiveWidth, NegativeWidth,
    DutyCycle, Overshoot,
    // of its two-tone figures
    Imd2, Imd3
};
// Of a channel against another.
enum Pair { Phase, Delay, GainRatio, Crosstalk };

// Stands for a figure that cannot be given. The query still succeeds and answers 9.91E37, the text
// number makes of a NaN.
const double kNan = std::nan("");

// Works in two stages: mean, RMS and peak-to-peak need just an analysis without error, while the
// rest also need a spectrum in which a tone was found. A signal without a tone thus still has its
// statistics.
double toneFigureOf(const recordAnalysis &a, Figure f)
{
    if (!a.error.empty())
        return kNan;
    switch (f) {
    case Mean: return a.statistics.mean;
    case Rms: return a.statistics.rms;
    case PeakToPeak: return a.statistics.peakToPeak;
    default: break;
    }
    if (!a.hasSpectrum || !a.tone.hasTone)
        return kNan;
    switch (f) {
    case Frequency: return a.tone.frequency;
    case Amplitude: return a.tone.amplitude;
    case Snr: return a.tone.snr;
    case Thd: return a.tone.thd;
    case Sinad: return a.tone.sinad;
    case Sfdr: return a.tone.sfdr;
    default: return a.tone.enob;
    }
}

double histogramFigureOf(const recordFigures::Channel &c, Figure f)
{
    if (!c.histogramError.empty())
        return kNan;
    const noiseHistogram &h = c.histogram;
    switch (f) {
    case NoiseRms: return h.rmsNoise;
    case NoisePeakToPeak: return h.peakToPeak;
    case EffectiveBits: return h.effectiveBits;
    case NoiseFreeBits: return h.noiseFreeBits;
    case Skewness: return h.skewness;
    // This is the excess over the normal distribution, so Gaussian noise gives about 0, not 3.
    default: return h.excessKurtosis;
    }
}

// Duty cycle and overshoot in percent; top, base, amplitude and overshoot of pulses only.
double timeFigureOf(const recordFigures::Channel &c, Figure f)
{
    if (!c.timeError.empty())
        return kNan;
    const timeFigures &t = c.time;
    // Levels and overshoot have a meaning for pulse-like signals alone and are NaN for others.
    // Period, edge times, widths and duty cycle are passed on without this test.
    const auto pulse = [&t](double v) { return t.pulseLike ? v : kNan; };
    switch (f) {
    case AcRms: return t.acRms;
    case Minimum: return t.min;
    case Maximum: return t.max;
    case Top: return pulse(t.top);
    case Base: return pulse(t.base);
    case PulseAmplitude: return pulse(t.amplitude);
    case Period: return t.period;
    case Rise: return t.riseTime;
    case Fall: return t.fallTime;
    case PositiveWidth: return t.positiveWidth;
    case NegativeWidth: return t.negativeWidth;
    // The figures hold fractions: 0.25 is answered as 25.
    case DutyCycle: return 100.0 * t.dutyCycle;
    default: return pulse(100.0 * t.overshoot);
    }
}

double twoToneFigureOf(const recordFigures::Channel &c, Figure f)
{
    if (!c.twoTone.hasTones)
        return kNan;
    return f == Imd2 ? c.twoTone.imd2 : c.twoTone.imd3;
}

// Full scale of channel ch: 10.24 V over the gain the record names, else the present gain.
double fullScaleOf(remoteSession &s, const hx6620fp_recordFile::Record &r, int ch)
{
    bool ok = false;
    // The key is numbered from 1, so index 0 reads "ch1_gain". The record's own gain comes first,
    // since the setting may have been changed after the record was taken. A missing or unreadable
    // entry leaves ok false and falls back to the setting.
    int gain = r.metaValue(QStringLiteral("ch%1_gain").arg(ch + 1)).trimmed().toInt(&ok);
    if (!ok || gain <= 0)
        gain = s.backend->settings().channel[ch].gain;
    // A gain of 8 gives 1.28 V. A gain of 0 or less counts as 1, which avoids a division by zero.
    return 10.24 / (gain > 0 ? gain : 1);
}

// The session's figures of the last record; null, with the error in err, when there is no record
// or it holds none of a channel named.
remoteFigures *figuresOf(remoteSession &s, Call &c, std::initializer_list<int> named, int &err)
{
    // err is written on failure alone, so callers test the returned pointer and read err when it
    // is null.
    const hx6620fp_recordFile::Record *r = recordOf(s, c);
    if (!r) {
        err = scpiErrorQueue::ExecutionError;
        return nullptr;
    }
    for (int ch : named)
        if (blockOf(*r, ch) < 0) {
            c.detail = "Channel not in the record";
            err = scpiErrorQueue::SettingsConflict;
            return nullptr;
        }
    // Filled for every channel, named or not, so that a channel's index is also its index in this
    // vector.
    std::vector<double> fullScale;
    for (int ch = 0; ch < remoteBackend::channels; ++ch)
        fullScale.push_back(fullScaleOf(s, *r, ch));
    // Runs ahead of each measurement with what the figures depend on: the record and its serial
    // number, the window and the full scales. Reading a figure without this call could give one of
    // an earlier record or window.
    s.figures.use(*r, s.backend->recordSerial(), s.window, fullScale);
    return &s.figures;
}

// Picks the source by comparing with the last name of a group in Figure (Enob, Kurtosis,
// Overshoot). A new figure must therefore stand inside its group, ahead of that last name, or
// these bounds must move. The default branches of the functions called rely on the same grouping.
double figureOf(remoteFigures &m, int ch, Figure f)
{
    if (f <= Enob) {
        const recordAnalysis *a = m.analysis(ch);
        return a ? toneFigureOf(*a, f) : kNan;
    }
    const recordFigures::Channel *c = m.figures(ch);
    if (!c)
        return kNan;
    return f <= Kurtosis ? histogramFigureOf(*c, f) : f <= Overshoot ? timeFigureOf(*c, f) : twoToneFigureOf(*c, f);
}

int measure(remoteSession &s, Call &c, Figure f)
{
    int ch = 0;
    int err = paramChannel(c, 0, ch);
    if (err)
        return err;
    // paramChannel has left err at 0; figuresOf sets it when it returns null.
    remoteFigures *m = figuresOf(s, c, {ch}, err);
    if (!m)
        return err;
    c.out = num(figureOf(*m, ch, f));
    return 0;
}

// "<channel>,<other>": against the reference other, or for crosstalk the victim channel and
// its aggressor other.
int measurePair(remoteSession &s, Call &c, Pair p)
{
    // The table demands two parameters for these queries, so the default channel of paramChannel
    // is not used here.
    int ch = 0, other = 0;
    int err = paramChannel(c, 0, ch);
    if (!err)
        err = paramChannel(c, 1, other);
    if (err)
        return err;
    remoteFigures *m = figuresOf(s, c, {ch, other}, err);
    if (!m)
        return err;
    // Stays NaN when the pair has no result or one not marked as measured or valid; the query then
    // answers 9.91E37 without an error.
    double v = kNan;
    if (p == Crosstalk) {
        const remoteFigures::Leak *l = m->leak(ch, other);
        if (l && l->measured)
            v = l->dbc;
    } else {
        const remoteFigures::Relation *r = m->relation(ch, other);
        if (r && r->valid)
            v = p == Phase ? r->phaseDeg : p == Delay ? r->delay : r->gainDb;
    }
    c.out = num(v);
    return 0;
}

// The figure is a template argument so that each instance is a plain function with a handler's
// signature, whose address the table can hold.
template <Figure F>
int measureFigure(remoteSession &s, Call &c) { return measure(s, c, F); }
template <Pair P>
int measurePairFigure(remoteSession &s, Call &c) { return measurePair(s, c, P); }

// Just stores the choice. figuresOf passes it on at the next query, so the last record can be
// measured again with another window without a new acquisition.
int setWindow(remoteSession &s, Call &c)
{
    int v = 0;
    const int err = choiceOf(c, kWindows, v);
    if (!err)
        s.window = static_cast<spectralWindow::Kind>(v);
    return err;
}
int getWindow(remoteSession &s, Call &c) { c.out = shortForm(kWindows[s.window]); return 0; }

// ---- MMEMory

int storeRecord(remoteSession &s, Call &c)
{
    // The path must be a quoted string, and this is checked before the record is looked for: a bad
    // parameter is reported even when there is nothing to store.
    const P::Param &p = c.command.params.at(0);
    if (!p.quoted || p.text.isEmpty()) {
        c.detail = "Quoted path expected";
        return scpiErrorQueue::SyntaxError;
    }
    const hx6620fp_recordFile::Record *r = recordOf(s, c);
    if (!r)
        return scpiErrorQueue::ExecutionError;
    QString message;
    if (!s.backend->saveRecord(QString::fromUtf8(p.text), *r, &message)) {
        c.detail = message.toUtf8();
        return scpiErrorQueue::ExecutionError;
    }
    return 0;
}

using E = scpiCommandTable::Entry;
using F = scpiCommandTable::Form;

// set is for commands that act on the backend, and marks them as changing something. own is for
// those that touch the session's own state, such as masks, formats and the window, and leaves the
// mark off, as query does.
F set(scpiCommandTable::Handler h, int minP, int maxP, bool changes = true) { return F{h, minP, maxP, changes}; }
F own(scpiCommandTable::Handler h, int minP = 1, int maxP = 1) { return F{h, minP, maxP, false}; }
F query(scpiCommandTable::Handler h, int minP = 0, int maxP = 0) { return F{h, minP, maxP, false}; }

} // namespace


const std::vector<scpiCommandTable::Entry> &scpiCommandTable::entries()
{
    // In a pattern the capitals are the short form, '#' stands for a numeric suffix and brackets
    // enclose an optional node. An empty {} is a form the command does not have, which resolve
    // reports. The first matching entry wins. The table is built once and never changed, so
    // pointers to its entries and forms stay valid.
    static const std::vector<Entry> table = {
        {"*IDN", {}, query(idn)},
        {"*RST", set(rst, 0, 0), {}},
        {"*CLS", own(cls, 0, 0), {}},
        {"*ESE", own(setEse), query(getEse)},
        {"*ESR", {}, query(getEsr)},
        {"*SRE", own(setSre), query(getSre)},
        {"*STB", {}, query(getStb)},
        {"*OPC", own(opc, 0, 0), query(opcQuery)},
        {"*WAI", own(wai, 0, 0), {}},
        {"*TST", {}, query(tst)},
        {"*TRG", set(trg, 0, 0), {}},
        {"SYSTem:ERRor[:NEXT]", {}, query(errNext)},
        {"SYSTem:ERRor:COUNt", {}, query(errCount)},
        {"CONFigure:CHANnel#:STATe", set(setState, 1, 1), query(getState)},
        {"CONFigure:CHANnel#:GAIN", set(setGain, 1, 1), query(getGain)},
        {"CONFigure:CHANnel#:COUPling", set(setCoupling, 1, 1), query(getCoupling)},
        {"CONFigure:CHANnel#:SOURce", set(setSource, 1, 1), query(getSource)},
        {"CONFigure:CHANnel#:OFFSet", set(setOffset, 1, 1), query(getOffset)},
        {"CONFigure:CHANnel#:TERMination", set(setTermination, 1, 1), query(getTermination)},
        {"ACQuire:SCANs", set(setScans, 1, 1), query(getScans)},
        {"ACQuire:DECimation", set(setDecim, 1, 1), query(getDecim)},
        {"ACQuire:CLOCk", set(setClock, 1, 1), query(getClock)},
        {"ACQuire:SYNCh", set(setSynch, 1, 1), query(getSynch)},
        {"ACQuire:TRIGger", set(setTrigger, 1, 1), query(getTrigger)},
        {"ACQuire:STARt", set(setStart, 1, 1), query(getStart)},
        {"ACQuire:COUNt", set(setCount, 1, 1), query(getCount)},
        {"ACQuire:RATE", {}, query(getRate)},
        {"ACQuire:STATe", {}, query(getAcqState)},
        {"INITiate[:IMMediate]", set(initiate, 0, 0), {}},
        {"ABORt", set(abortAcq, 0, 0), {}},
        {"FETCh[:DATA]", {}, query(fetchValues, 0, 1)},
        {"FETCh:TIME", {}, query(fetchTime)},
        {"FETCh:META", {}, query(fetchMeta)},
        {"FORMat[:DATA]", own(setFormat, 1, 2), query(getFormat)},
        {"FORMat:BORDer", own(setBorder), query(getBorder)},
        {"MEASure:MEAN", {}, query(measureFigure<Mean>, 0, 1)},
        {"MEASure:RMS", {}, query(measureFigure<Rms>, 0, 1)},
        {"MEASure:PTPeak", {}, query(measureFigure<PeakToPeak>, 0, 1)},
        {"MEASure:FREQuency", {}, query(measureFigure<Frequency>, 0, 1)},
        {"MEASure:AMPLitude", {}, query(measureFigure<Amplitude>, 0, 1)},
        {"MEASure:SNR", {}, query(measureFigure<Snr>, 0, 1)},
        {"MEASure:THD", {}, query(measureFigure<Thd>, 0, 1)},
        {"MEASure:SINAD", {}, query(measureFigure<Sinad>, 0, 1)},
        {"MEASure:SFDR", {}, query(measureFigure<Sfdr>, 0, 1)},
        {"MEASure:ENOB", {}, query(measureFigure<Enob>, 0, 1)},
        {"MEASure:NOISe:RMS", {}, query(measureFigure<NoiseRms>, 0, 1)},
        {"MEASure:NOISe:PTPeak", {}, query(measureFigure<NoisePeakToPeak>, 0, 1)},
        {"MEASure:NOISe:ERESolution", {}, query(measureFigure<EffectiveBits>, 0, 1)},
        {"MEASure:NOISe:NFRee", {}, query(measureFigure<NoiseFreeBits>, 0, 1)},
        {"MEASure:NOISe:SKEWness", {}, query(measureFigure<Skewness>, 0, 1)},
        {"MEASure:NOISe:KURTosis", {}, query(measureFigure<Kurtosis>, 0, 1)},
        {"MEASure:ACRMs", {}, query(measureFigure<AcRms>, 0, 1)},
        {"MEASure:MINimum", {}, query(measureFigure<Minimum>, 0, 1)},
        {"MEASure:MAXimum", {}, query(measureFigure<Maximum>, 0, 1)},
        {"MEASure:TOP", {}, query(measureFigure<Top>, 0, 1)},
        {"MEASure:BASE", {}, query(measureFigure<Base>, 0, 1)},
        {"MEASure:PAMPlitude", {}, query(measureFigure<PulseAmplitude>, 0, 1)},
        {"MEASure:PERiod", {}, query(measureFigure<Period>, 0, 1)},
        {"MEASure:RISE", {}, query(measureFigure<Rise>, 0, 1)},
        {"MEASure:FALL", {}, query(measureFigure<Fall>, 0, 1)},
        {"MEASure:PWIDth", {}, query(measureFigure<PositiveWidth>, 0, 1)},
        {"MEASure:NWIDth", {}, query(measureFigure<NegativeWidth>, 0, 1)},
        {"MEASure:DCYCle", {}, query(measureFigure<DutyCycle>, 0, 1)},
        {"MEASure:OVERshoot", {}, query(measureFigure<Overshoot>, 0, 1)},
        {"MEASure:IMD2", {}, query(measureFigure<Imd2>, 0, 1)},
        {"MEASure:IMD3", {}, query(measureFigure<Imd3>, 0, 1)},
        {"MEASure:PHASe", {}, query(measurePairFigure<Phase>, 2, 2)},
        {"MEASure:DELay", {}, query(measurePairFigure<Delay>, 2, 2)},
        {"MEASure:GRATio", {}, query(measurePairFigure<GainRatio>, 2, 2)},
        {"MEASure:XTALk", {}, query(measurePairFigure<Crosstalk>, 2, 2)},
        {"MEASure:WINDow", own(setWindow), query(getWindow)},
        {"MMEMory:STORe:RECord", set(storeRecord, 1, 1), {}},
    };
    return table;
}

namespace {

struct PatternNode {
    QByteArray mnemonic;
    bool suffix = false;
    bool optional = false;
};

// Splits a pattern into its nodes: "SYSTem:ERRor[:NEXT]" gives SYSTem, ERRor and an optional NEXT.
// A pair of brackets may enclose one node, with its colon inside.
std::vector<PatternNode> patternNodes(const char *pattern)
{
    std::vector<PatternNode> out;
    const QByteArray p(pattern);
    int i = 0;
    while (i < p.size()) {
        PatternNode node;
        if (p.at(i) == '[') {
            node.optional = true;
            ++i;
        }
        // The colon comes after an opening bracket, so the bracket has to be read first.
        if (i < p.size() && p.at(i) == ':')
            ++i;
        while (i < p.size() && p.at(i) != ':' && p.at(i) != '[' && p.at(i) != ']' && p.at(i) != '#')
            node.mnemonic += p.at(i++);
        if (i < p.size() && p.at(i) == '#') {
            node.suffix = true;
            ++i;
        }
        if (i < p.size() && p.at(i) == ']')
            ++i;
        out.push_back(node);
    }
    return out;
}

bool nodeMatches(const PatternNode &p, const QByteArray &word, int &suffix)
{
    // Without '#' the digits belong to the name: IMD2 and IMD3 are two mnemonics, not one with a
    // suffix.
    if (!p.suffix)
        return P::matches(word, p.mnemonic.constData());
    int digits = word.size();
    while (digits > 0 && word.at(digits - 1) >= '0' && word.at(digits - 1) <= '9')
        --digits;
    if (!P::matches(word.left(digits), p.mnemonic.constData()))
        return false;
    const QByteArray number = word.mid(digits);
    // Six digits at most keep toInt within range. Whether the channel exists is checked later, by
    // headerChannel: CHAN12 matches here with suffix 12 and fails there.
    if (number.size() > 6)
        return false;
    suffix = number.isEmpty() ? 1 : number.toInt();
    return true;
}

// Matches pattern from pi against nodes from ni by recursion. A node is first taken as present; if
// the rest then fails, an optional one is skipped and the same word tried on the next. "SYST:ERR"
// runs out of words at NEXT, skips it and matches.
bool matchFrom(const std::vector<PatternNode> &pattern, size_t pi, const std::vector<QByteArray> &nodes,
               size_t ni, int &suffix)
{
    // At the end of the pattern the words must be used up too, or a longer header would match a
    // shorter pattern.
    if (pi == pattern.size())
        return ni == nodes.size();
    const PatternNode &p = pattern[pi];
    if (ni < nodes.size() && nodeMatches(p, nodes[ni], suffix) && matchFrom(pattern, pi + 1, nodes, ni + 1, suffix))
        return true;
    return p.optional && matchFrom(pattern, pi + 1, nodes, ni, suffix);
}

// The table's patterns, parsed once, in table order.
const std::vector<std::vector<PatternNode>> &parsedPatterns()
{
    // Keeps the order of entries(), since matchNodes and resolve use one index for both.
    static const std::vector<std::vector<PatternNode>> parsed = [] {
        std::vector<std::vector<PatternNode>> out;
        for (const scpiCommandTable::Entry &e : scpiCommandTable::entries())
            out.push_back(patternNodes(e.pattern));
        return out;
    }();
    return parsed;
}

} // namespace

// entry is a position in entries() and is not checked, so it must be below the table's size.
// suffix starts at 1, the value for a pattern that has none.
bool scpiCommandTable::matchNodes(const std::vector<QByteArray> &nodes, size_t entry, int &suffix)
{
    suffix = 1;
    return matchFrom(parsedPatterns()[entry], 0, nodes, 0, suffix);
}

// Fills out on success alone; on failure it returns an error code and writes the reason through
// detail, which must not be null. previous is the path to continue from and may be null.
int scpiCommandTable::resolve(const scpiParser::Command &c, const std::vector<QByteArray> *previous,
                              Resolved &out, QByteArray *detail)
{
    std::vector<std::vector<QByteArray>> tries;
    // A header that does not start at the root is first tried beside the previous one. After
    // ACQ:SCAN, "COUN" is tried as ACQ:COUN and then as COUN by itself. A previous path of one
    // node has no level to share.
    if (!c.common && !c.absolute && previous && previous->size() > 1) {
        std::vector<QByteArray> beside(previous->begin(), previous->end() - 1);
        beside.insert(beside.end(), c.nodes.begin(), c.nodes.end());
        tries.push_back(beside);
    }
    std::vector<QByteArray> own = c.nodes;
    // The nodes of a common command come without the star, while the table's patterns include it.
    if (c.common && !own.empty())
        own[0] = '*' + own[0];
    tries.push_back(own);
    for (const auto &nodes : tries) {
        for (size_t i = 0; i < entries().size(); ++i) {
            const Entry &e = entries()[i];
            int suffix = 1;
            // The star test keeps common and ordinary commands from matching each other's entries.
            // Once an entry matches, the search is over: a missing form or a wrong parameter count
            // returns its error without trying later entries or the header from the root.
            if ((e.pattern[0] == '*') != c.common || !matchNodes(nodes, i, suffix))
                continue;
            const Form &form = c.query ? e.query : e.set;
            if (!form.handler) {
                *detail = c.query ? "No query form" : "Query only";
                return scpiErrorQueue::UndefinedHeader;
            }
            const int n = static_cast<int>(c.params.size());
            if (n > form.maxParams) {
                *detail = form.maxParams ? "Too many parameters" : "Takes no parameter";
                return scpiErrorQueue::ParameterNotAllowed;
            }
            if (n < form.minParams) {
                *detail = "Parameter expected";
                return scpiErrorQueue::MissingParameter;
            }
            out.entry = &e;
            out.form = &form;
            out.suffix = suffix;
            out.command = c;
            // Optional nodes left out at the end are part of the path ("FORM" is "FORM:DATA").
            out.path = nodes;
            const std::vector<PatternNode> &pattern = parsedPatterns()[i];
            // With "FORM" the nodes end one short of the pattern, so DATA is added. A following
            // "BORD" then replaces DATA and is found as FORM:BORD; without this the path would
            // have one node and nothing to continue from.
            for (size_t k = nodes.size(); k < pattern.size(); ++k)
                out.path.push_back(pattern[k].mnemonic.toUpper());
            return 0;
        }
    }
    // Nothing matched, so the detail repeats the header as it was sent, cut to 40 bytes a node and
    // 120 in all, which bounds the error text however long the input was.
    QByteArray header = c.common ? "*" : "";
    for (size_t i = 0; i < c.nodes.size(); ++i)
        header += (i ? ":" : "") + c.nodes[i].left(40);
    *detail = header.left(120);
    return scpiErrorQueue::UndefinedHeader;
}

