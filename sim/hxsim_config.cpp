/*
 * Turns the JSON description of a simulated system into an hxsim_config and gathers one line of
 * text per problem, so a single run reports many mistakes instead of the first. parse() walks the
 * document with one Reader, whose error list is the state shared by its field methods. Carriers
 * are read before resources, because a resource stores the index of its carrier. A field absent
 * from the file mostly leaves the value the structure already had. The caller gets the new
 * configuration when the error list ends up empty, otherwise a default one that keeps the time
 * scale. Built-in message texts, resource name normalisation and a ready-made system text complete
 * it.
 */
#include "hxsim_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>

#include <cmath>

#include "visa_types.h"

namespace {

// Field-by-field reader over parsed JSON. Most typed methods share one contract: an absent key
// returns true and leaves out untouched, a bad value records an error and returns false, also
// without touching out. Callers therefore preset out with the default and test the result only
// where they need it.
struct Reader {
    QString file;
    QStringList errors;

    // Records one problem and returns, so reading goes on and later fields are still checked. An
    // empty field name stands for the document as a whole.
    void fail(const QString &field, const QString &reason)
    {
        // The three-argument arg() fills its places in one pass. Chained calls would expand a "%1"
        // or "%2" that happens to occur in a key taken from the file.
        QString line =
            QStringLiteral("%1: %2: %3").arg(file, field.isEmpty() ? QStringLiteral("(document)") : field, reason);
        // A key or text from the file may hold line breaks: each error stays one line.
        line.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
        errors << line;
    }

    // path() and index() build the location shown in errors, such as
    // "carriers[0].positions[2].code". At the top level the base is empty and the key stands
    // alone, without a leading dot.
    static QString path(const QString &base, const QString &key) { return base.isEmpty() ? key : base + "." + key; }
    static QString index(const QString &base, int i) { return QStringLiteral("%1[%2]").arg(base).arg(i); }

    // Complains about keys this reader does not know, so that a typo does not pass silently.
    void checkKeys(const QJsonObject &o, const QString &base, const QStringList &known)
    {
        // Unknown keys are reported but do not stop the reading. Objects that may carry a free
        // "comment" have that key in their own list, so a new field must be added both to the list
        // and to the code that reads it.
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!known.contains(it.key()))
                fail(path(base, it.key()), QStringLiteral("unknown field"));
    }

    // Reads a double within lo..hi. The texts "nan", "inf", "+inf" and "-inf" are accepted as
    // well, in either letter case, since JSON numbers cannot express them. A caller that needs a
    // finite value has to check for it afterwards, as parse() does for timeScale.
    bool number(const QJsonObject &o, const QString &base, const QString &key, double &out, double lo, double hi)
    {
        if (!o.contains(key))
            return true;
        const QJsonValue v = o.value(key);
        double d = 0;
        if (v.isDouble()) {
            d = v.toDouble();
        } else if (v.isString()) {
            const QString s = v.toString().trimmed().toLower();
            if (s == "nan")
                d = std::nan("");
            else if (s == "inf" || s == "+inf")
                d = std::numeric_limits<double>::infinity();
            else if (s == "-inf")
                d = -std::numeric_limits<double>::infinity();
            else {
                fail(path(base, key), QStringLiteral("must be a number"));
                return false;
            }
            out = d;  // the special values bypass the range on purpose
            return true;
        } else {
            fail(path(base, key), QStringLiteral("must be a number"));
            return false;
        }
        if (!(d >= lo && d <= hi)) {
            fail(path(base, key), QStringLiteral("must be between %1 and %2").arg(lo).arg(hi));
            return false;
        }
        out = d;
        return true;
    }

    // A delay in ms, or null for "never".
    bool delay(const QJsonObject &o, const QString &base, const QString &key, double &out)
    {
        if (!o.contains(key))
            return true;
        const QJsonValue v = o.value(key);
        // Both spellings of "never" end as hxsim_NEVER, the value the card's run state also uses
        // for events that have not been scheduled. The texts number() takes, such as "inf", are
        // errors here.
        if (v.isNull() || (v.isString() && v.toString() == "never")) {
            out = hxsim_NEVER;
            return true;
        }
        if (!v.isDouble() || !(v.toDouble() >= 0) || !std::isfinite(v.toDouble())) {
            fail(path(base, key), QStringLiteral("must be a delay in ms (>= 0) or null for never"));
            return false;
        }
        out = v.toDouble();
        return true;
    }

    // Reads a whole number from a JSON number or from text, where a "0x" prefix selects base 16.
    // "0x6620" gives 26144, while the bare number 6620 stays 6620, so codes known in hexadecimal
    // have to be written as text.
    bool integer(const QJsonObject &o, const QString &base, const QString &key, qint64 &out, qint64 lo, qint64 hi)
    {
        if (!o.contains(key))
            return true;
        const QJsonValue v = o.value(key);
        qint64 n = 0;
        if (v.isDouble()) {
            const double d = v.toDouble();
            // JSON numbers arrive as doubles. Below 9.0e15, which is under 2^53, a double holds
            // each whole number exactly, so the cast loses nothing; 1.5 or 1e16 is turned down
            // here, before the range check.
            if (d != std::floor(d) || std::fabs(d) > 9.0e15) {
                fail(path(base, key), QStringLiteral("must be an integer"));
                return false;
            }
            n = qint64(d);
        } else if (v.isString()) {
            bool ok = false;
            const QString s = v.toString().trimmed();
            if (s.startsWith("0x", Qt::CaseInsensitive))
                n = s.mid(2).toLongLong(&ok, 16);
            else
                n = s.toLongLong(&ok, 10);
            if (!ok) {
                fail(path(base, key), QStringLiteral("must be an integer or \"0x\" hexadecimal text"));
                return false;
            }
        } else {
            fail(path(base, key), QStringLiteral("must be an integer"));
            return false;
        }
        // The range check is shared by both notations. Callers choose lo and hi to fit their
        // target type, which is what makes their narrowing casts afterwards lossless.
        if (n < lo || n > hi) {
            fail(path(base, key), QStringLiteral("must be between %1 and %2").arg(lo).arg(hi));
            return false;
        }
        out = n;
        return true;
    }

    // Reads a 32-bit status in either notation and stores it signed. "0xBFFF0015" is 3221159957,
    // above the int32_t range; keeping the low 32 bits and reinterpreting them gives -1073807339,
    // the same value as the decimal form.
    bool status(const QJsonObject &o, const QString &base, const QString &key, int32_t &out)
    {
        // Starting from the current value makes an absent key a no-op: integer() returns true
        // without writing, and the conversion below gives back the same status.
        qint64 n = out;
        // Negative decimal statuses and 32-bit hexadecimal codes are both accepted.
        if (!integer(o, base, key, n, -2147483648LL, 0xFFFFFFFFLL))
            return false;
        out = int32_t(uint32_t(quint64(n) & 0xFFFFFFFFu));
        return true;
    }

    // Reads a text as Latin-1, one byte per character, so maxLen limits the stored bytes too. A
    // longer text is an error and is not cut, and out keeps its former value.
    bool text(const QJsonObject &o, const QString &base, const QString &key, QByteArray &out, int maxLen)
    {
        if (!o.contains(key))
            return true;
        const QJsonValue v = o.value(key);
        if (!v.isString()) {
            fail(path(base, key), QStringLiteral("must be a text"));
            return false;
        }
        const QByteArray t = v.toString().toLatin1();
        if (t.size() > maxLen) {
            fail(path(base, key), QStringLiteral("longer than %1 characters").arg(maxLen));
            return false;
        }
        out = t;
        return true;
    }

    // A name that must be a non-empty text when present; required: also when absent.
    bool name(const QJsonObject &o, const QString &base, const QString &key, QString &out, bool required)
    {
        // value() yields Undefined for an absent key, which is different from a JSON null. An
        // absent optional name is accepted, an empty text is refused even when the name is
        // optional, and null gets "must be a text".
        const QJsonValue v = o.value(key);
        if (v.isUndefined() && !required)
            return true;
        if (v.isUndefined() || (v.isString() && v.toString().isEmpty())) {
            fail(path(base, key), QStringLiteral("missing or empty"));
            return false;
        }
        if (!v.isString()) {
            fail(path(base, key), QStringLiteral("must be a text"));
            return false;
        }
        out = v.toString();
        return true;
    }

    // Strict about the type: 0, 1 and "true" are errors, not converted.
    bool boolean(const QJsonObject &o, const QString &base, const QString &key, bool &out)
    {
        if (!o.contains(key))
            return true;
        if (!o.value(key).isBool()) {
            fail(path(base, key), QStringLiteral("must be true or false"));
            return false;
        }
        out = o.value(key).toBool();
        return true;
    }

    // Fills one channel's input signal. Values go straight into s, so a field that is absent or
    // wrong leaves its default there and the remaining fields are still read.
    void signal(const QJsonValue &v, const QString &base, hxsim_signal &s)
    {
        if (!v.isObject()) {
            fail(base, QStringLiteral("must be an object"));
            return;
        }
        const QJsonObject o = v.toObject();
        checkKeys(o, base, {"waveform", "amplitude", "frequency", "dc", "phase", "impedance", "harmonics", "duty",
                            "riseTime", "fallTime", "tones"});
        if (o.contains("waveform")) {
            // A value that is not a text becomes an empty string here, matches no name and so ends
            // in the same error as a misspelt one.
            const QString w = o.value("waveform").toString().toLower();
            if (w == "sine")
                s.wave = hxsim_signal::Sine;
            else if (w == "square")
                s.wave = hxsim_signal::Square;
            else if (w == "triangle")
                s.wave = hxsim_signal::Triangle;
            else if (w == "dc")
                s.wave = hxsim_signal::Dc;
            else if (w == "noise")
                s.wave = hxsim_signal::Noise;
            else if (w == "pulse")
                s.wave = hxsim_signal::Pulse;
            else
                fail(path(base, "waveform"),
                     QStringLiteral("must be \"sine\", \"square\", \"pulse\", \"triangle\", \"dc\" or \"noise\""));
        }
        number(o, base, "amplitude", s.amplitude, -1000, 1000);
        number(o, base, "frequency", s.frequency, 0, 1e9);
        number(o, base, "dc", s.dc, -1000, 1000);
        number(o, base, "phase", s.phaseDeg, -360000, 360000);
        if (o.contains("impedance")) {
            const QJsonValue iv = o.value("impedance");
            // Number and text are brought to one form, so 50 and "50" mean the same. The
            // lower-casing also admits "High".
            const QString t = iv.isDouble() ? QString::number(iv.toDouble()) : iv.toString().toLower();
            if (t == "50")
                s.fiftyOhm = true;
            else if (t == "high")
                s.fiftyOhm = false;
            else
                fail(path(base, "impedance"), QStringLiteral("must be \"50\" or \"high\""));
        }
        // An absent list leaves the signal's own list alone, while a present one replaces it:
        // harmonics() and tones() both size the vector afresh.
        if (o.contains("harmonics"))
            harmonics(o.value("harmonics"), path(base, "harmonics"), s);
        number(o, base, "duty", s.duty, 0, 1);
        number(o, base, "riseTime", s.riseTime, 0, 1000);
        number(o, base, "fallTime", s.fallTime, 0, 1000);
        if (o.contains("tones"))
            tones(o.value("tones"), path(base, "tones"), s);
    }

    // [ { "amplitude": 1.0, "frequency": 1100, "phase": 0 }, ... ]
    void tones(const QJsonValue &v, const QString &base, hxsim_signal &s)
    {
        if (!v.isArray() || v.toArray().size() > 16) {
            fail(base, QStringLiteral("must be an array of at most 16 tones"));
            return;
        }
        const QJsonArray a = v.toArray();
        // The vector gets its full size up front, so tone i of the file is s.tones[i] even when an
        // earlier entry was faulty and kept its default.
        s.tones.assign(size_t(a.size()), hxsim_signal::Tone());
        for (int i = 0; i < a.size(); ++i) {
            const QString at = index(base, i);
            if (!a[i].isObject()) {
                fail(at, QStringLiteral("must be an object with \"amplitude\", \"frequency\" and \"phase\""));
                continue;
            }
            const QJsonObject o = a[i].toObject();
            checkKeys(o, at, {"amplitude", "frequency", "phase"});
            hxsim_signal::Tone &t = s.tones[size_t(i)];
            number(o, at, "amplitude", t.amplitude, -1000, 1000);
            number(o, at, "frequency", t.frequency, 0, 1e9);
            number(o, at, "phase", t.phaseDeg, -360000, 360000);
        }
    }

    // [ { "from": 1, "to": 2, "dB": -100 }, ... ]
    void crosstalk(const QJsonValue &v, const QString &base, hxsim_cardDesc &c)
    {
        if (!v.isArray()) {
            fail(base, QStringLiteral("must be an array of couplings"));
            return;
        }
        const QJsonArray a = v.toArray();
        for (int i = 0; i < a.size(); ++i) {
            const QString at = index(base, i);
            if (!a[i].isObject()) {
                fail(at, QStringLiteral("must be an object with \"from\", \"to\" and \"dB\""));
                continue;
            }
            const QJsonObject o = a[i].toObject();
            checkKeys(o, at, {"from", "to", "dB", "comment"});
            if (!o.contains("from") || !o.contains("to") || !o.contains("dB")) {
                fail(at, QStringLiteral("needs \"from\", \"to\" and \"dB\""));
                continue;
            }
            qint64 from = 0, to = 0;
            double level = 0.0;
            // The three fields are read into separate flags before the test. With a chained && the
            // first failure would hide errors in the fields after it.
            const bool fromOk = integer(o, at, "from", from, 1, 4);
            const bool toOk = integer(o, at, "to", to, 1, 4);
            const bool levelOk = number(o, at, "dB", level, -400, 0);
            if (!fromOk || !toOk || !levelOk)
                continue;
            if (from == to) {
                fail(at, QStringLiteral("\"from\" and \"to\" must be different channels"));
                continue;
            }
            // Stored as an amplitude factor: -100 dB gives 10^(-100/20) = 0.00001, and 0 dB gives
            // 1. number() lets "-inf" through, which means no coupling and becomes 0, as do the
            // other non-finite values. Channels count from 1 in the file and from 0 in the matrix,
            // and a repeated pair overwrites the earlier one.
            c.crosstalk[from - 1][to - 1] = std::isfinite(level) ? std::pow(10.0, level / 20.0) : 0.0;
        }
    }

    // [ -80, { "dBc": -90, "phase": 45 }, ... ]: the 2nd, 3rd, ... harmonic.
    void harmonics(const QJsonValue &v, const QString &base, hxsim_signal &s)
    {
        if (!v.isArray() || v.toArray().size() > 32) {
            fail(base, QStringLiteral("must be an array of at most 32 harmonics"));
            return;
        }
        const QJsonArray a = v.toArray();
        // Element i stands for harmonic i + 2, so the size is fixed first and a faulty entry keeps
        // its place. Appending only the good ones would shift the later levels to a lower
        // harmonic.
        s.harmonics.assign(size_t(a.size()), hxsim_signal::Harmonic());
        for (int i = 0; i < a.size(); ++i) {
            const QString at = index(base, i);
            hxsim_signal::Harmonic &h = s.harmonics[size_t(i)];
            if (a[i].isDouble()) {
                // A bare level is wrapped in a one-field object so that number() can apply the
                // same range check and error path as for the object form.
                QJsonObject one;
                one.insert("dBc", a[i]);
                number(one, at, "dBc", h.dBc, -1000, 0);
            } else if (a[i].isObject()) {
                const QJsonObject o = a[i].toObject();
                checkKeys(o, at, {"dBc", "phase"});
                if (!o.contains("dBc"))
                    fail(path(at, "dBc"), QStringLiteral("missing"));
                number(o, at, "dBc", h.dBc, -1000, 0);
                number(o, at, "phase", h.phaseDeg, -360000, 360000);
            } else {
                fail(at, QStringLiteral("must be a level in dBc or an object with \"dBc\" and \"phase\""));
            }
        }
    }

    // Reads one carrier position into c, which the caller has already filled with defaults. The
    // position counts as empty when the code is 0.
    void card(const QJsonValue &v, const QString &base, hxsim_cardDesc &c)
    {
        if (v.isNull() || (v.isDouble() && v.toDouble() == 0)) {
            c.code = 0;
            return;
        }
        if (!v.isObject()) {
            fail(base, QStringLiteral("must be a card object, or null / 0 for an empty position"));
            return;
        }
        const QJsonObject o = v.toObject();
        checkKeys(o, base, {"code", "variant", "baseFreq", "gains", "vrefs", "vrefInterface", "firmware",
                            "driverRevision", "calibrationMs", "synchCycleMs", "externalSynchMs",
                            "externalTriggerMs", "externalClockMs", "externalClockRate", "noise", "noiseRms", "seed",
                            "freshNoise", "channels", "crosstalk", "misbehave"});
        // Without a code it is unknown what sits in the position, so the remaining fields are not
        // examined. An empty position has to be written as null or 0.
        if (!o.contains("code")) {
            fail(path(base, "code"), QStringLiteral("missing"));
            return;
        }
        qint64 n = 0;
        if (integer(o, base, "code", n, 0, 0xFFFF))
            c.code = uint16_t(n);
        // Packs up to two letters into 16 bits, the first in the high byte: "BA" gives 0x4241. A
        // single letter leaves the low byte 0, and an empty text gives 0.
        if (o.contains("variant")) {
            const QByteArray t = o.value("variant").toString().toLatin1();
            if (!o.value("variant").isString() || t.size() > 2)
                fail(path(base, "variant"), QStringLiteral("must be a text of at most two letters"));
            else
                c.variant = uint16_t(((t.size() > 0 ? uchar(t[0]) : 0) << 8) | (t.size() > 1 ? uchar(t[1]) : 0));
        }
        number(o, base, "baseFreq", c.baseFreq, -1e12, 1e12);
        if (o.contains("gains")) {
            const QJsonValue g = o.value("gains");
            if (!g.isArray() || g.toArray().size() > 8) {
                fail(path(base, "gains"), QStringLiteral("must be an array of at most 8 gains"));
            } else {
                const QJsonArray a = g.toArray();
                // Clearing the eight entries first means a shorter list does not keep defaults
                // behind it: [1, 2, 5] leaves five zeros.
                for (int i = 0; i < 8; ++i)
                    c.gains[i] = 0;
                for (int i = 0; i < a.size(); ++i) {
                    // The default of -1 makes a non-number fail the d < 0 test too. 65535 is the
                    // largest value the 16-bit gain can hold.
                    const double d = a[i].toDouble(-1);
                    if (!a[i].isDouble() || d < 0 || d > 65535 || d != std::floor(d))
                        fail(index(path(base, "gains"), i), QStringLiteral("must be an integer from 0 to 65535"));
                    else
                        c.gains[i] = uint16_t(d);
                }
            }
        }
        if (o.contains("vrefs")) {
            const QJsonValue r = o.value("vrefs");
            // The list in the file replaces the default voltages. null goes further than an empty
            // array: it also clears vrefCountPresent, whereas [] gives a card whose list is
            // present but has no entries.
            c.vrefs.clear();
            if (r.isNull()) {
                c.vrefCountPresent = false;
            } else if (!r.isArray()) {
                fail(path(base, "vrefs"), QStringLiteral("must be an array of voltages, or null"));
            } else {
                const QJsonArray a = r.toArray();
                for (int i = 0; i < a.size(); ++i) {
                    if (!a[i].isDouble())
                        fail(index(path(base, "vrefs"), i), QStringLiteral("must be a number"));
                    else
                        c.vrefs.push_back(a[i].toDouble());
                }
            }
        }
        boolean(o, base, "vrefInterface", c.vrefInterface);
        text(o, base, "firmware", c.firmware, 255);
        text(o, base, "driverRevision", c.driverRevision, 255);
        number(o, base, "calibrationMs", c.calibrationMs, 0, 3600000);
        number(o, base, "synchCycleMs", c.synchCycleMs, 0, 3600000);
        delay(o, base, "externalSynchMs", c.externalSynchMs);
        delay(o, base, "externalTriggerMs", c.externalTriggerMs);
        delay(o, base, "externalClockMs", c.externalClockMs);
        number(o, base, "externalClockRate", c.externalClockRate, 0, 1e9);
        number(o, base, "noise", c.noise, 0, 100);
        number(o, base, "noiseRms", c.noiseRms, 0, 100);
        // Preset with the current seed so that an absent key writes the same value back. The
        // detour through qint64 is needed because integer() works on 64 bits, wide enough to check
        // the unsigned 32-bit range.
        qint64 seed = c.seed;
        if (integer(o, base, "seed", seed, 0, 0xFFFFFFFFLL))
            c.seed = uint32_t(seed);
        boolean(o, base, "freshNoise", c.freshNoise);
        if (o.contains("channels")) {
            const QJsonValue ch = o.value("channels");
            if (!ch.isArray() || ch.toArray().size() > 4) {
                fail(path(base, "channels"), QStringLiteral("must be an array of at most 4 signals"));
            } else {
                const QJsonArray a = ch.toArray();
                // Entry i describes channel i + 1. A list with fewer than four entries leaves the
                // remaining channels at their default signal.
                for (int i = 0; i < a.size(); ++i)
                    signal(a[i], index(path(base, "channels"), i), c.channels[i]);
            }
        }
        if (o.contains("crosstalk"))
            crosstalk(o.value("crosstalk"), path(base, "crosstalk"), c);
        if (o.contains("misbehave"))
            misbehave(o.value("misbehave"), path(base, "misbehave"), c);
    }

    // Sets the optional only when the key is present and valid, so an unset optional means no
    // override. The contains() test is needed because integer() also returns true for an absent
    // key, and 0 would then be stored as if the file had asked for it.
    template <typename T>
    void optionalInteger(const QJsonObject &o, const QString &base, const QString &key, std::optional<T> &out,
                         qint64 lo, qint64 hi)
    {
        qint64 n = 0;
        if (o.contains(key) && integer(o, base, key, n, lo, hi))
            out = T(n);
    }

    // Reads the deliberate wrong answers a card is to give. The ranges are those of the result
    // types and not of sensible values, because results such as a negative scan count are what is
    // being simulated.
    void misbehave(const QJsonValue &v, const QString &base, hxsim_cardDesc &c)
    {
        if (!v.isObject()) {
            fail(base, QStringLiteral("must be an object"));
            return;
        }
        const QJsonObject o = v.toObject();
        checkKeys(o, base, {"state", "checkScans", "readScans", "vrefCount", "offsetStep", "samples", "comment"});
        optionalInteger(o, base, "state", c.badState, -32768, 32767);
        optionalInteger(o, base, "checkScans", c.badCheckScans, -2147483648LL, 2147483647LL);
        optionalInteger(o, base, "readScans", c.badReadScans, -2147483648LL, 2147483647LL);
        // The values behind a larger count are zeros, so a reader that trusts it stays in bounds.
        optionalInteger(o, base, "vrefCount", c.badVrefCount, -2147483648LL, 65536);
        if (o.contains("offsetStep")) {
            // Read into a local first: the optional must stay unset if the number is refused.
            double step = 0.0;
            if (number(o, base, "offsetStep", step, -10.0, 10.0))
                c.badOffsetStep = step;
        }
        if (o.contains("samples")) {
            const QJsonValue sv = o.value("samples");
            if (!sv.isArray()) {
                fail(path(base, "samples"), QStringLiteral("must be an array of samples"));
                return;
            }
            const QJsonArray a = sv.toArray();
            for (int i = 0; i < a.size(); ++i) {
                const QString at = index(path(base, "samples"), i);
                if (!a[i].isObject()) {
                    fail(at, QStringLiteral("must be an object"));
                    continue;
                }
                const QJsonObject so = a[i].toObject();
                checkKeys(so, at, {"channel", "scan", "value", "comment"});
                if (!so.contains("channel") || !so.contains("value")) {
                    fail(at, QStringLiteral("needs \"channel\" and \"value\""));
                    continue;
                }
                hxsim_cardDesc::BadSample b;
                // The scan is optional and stays -1 when absent. A file cannot produce -1 itself,
                // since the accepted range starts at 0, so the two cases remain distinct.
                qint64 channel = 0, scan = -1;
                // Each field is checked, so that every bad one gets its own error line.
                const bool channelOk = integer(so, at, "channel", channel, 1, 4);
                const bool scanOk = integer(so, at, "scan", scan, 0, 65535);
                const bool valueOk = number(so, at, "value", b.value, -std::numeric_limits<double>::max(),
                                            std::numeric_limits<double>::max());
                if (!channelOk || !scanOk || !valueOk)
                    continue;
                b.channel = int(channel);
                b.scan = scan;
                c.badSamples.push_back(b);
            }
        }
    }

    // Adds the texts of the file to a map that already holds the built-in ones. insert() replaces
    // an existing entry, so a file can reword a single status and keep the rest.
    void messages(const QJsonObject &root, const QString &key, QMap<int32_t, QByteArray> &out)
    {
        if (!root.contains(key))
            return;
        if (!root.value(key).isObject()) {
            fail(key, QStringLiteral("must be an object mapping statuses to texts"));
            return;
        }
        const QJsonObject o = root.value(key).toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            int32_t st = 0;
            // The keys go through the same conversion as other status texts, so "0xBFFF0015" and
            // "-1073807339" address the same entry.
            if (!hxsim_config::parseStatusText(it.key(), st)) {
                fail(path(key, it.key()), QStringLiteral("the key must be a status (decimal or \"0x\" hexadecimal)"));
                continue;
            }
            if (it.value().isNull()) {
                // A null QByteArray records that the status has no text. The entry must exist,
                // because leaving it out would let the built-in text show through.
                out.insert(st, QByteArray());
            } else if (it.value().isString()) {
                // Any length: the message functions cut it to the caller's buffer.
                const QByteArray t = it.value().toString().toLatin1();
                // Keeps an empty text apart from the null array stored just above for "no text",
                // whatever toLatin1() returns for an empty string.
                out.insert(st, t.isNull() ? QByteArray("") : t);
            } else {
                fail(path(key, it.key()), QStringLiteral("must be a text, or null for no text"));
            }
        }
    }
};

// Default texts for the VISA statuses and the simulator's own codes. Both message maps start from
// this set, before the file's entries are laid over it.
void addBuiltInMessages(QMap<int32_t, QByteArray> &m)
{
    m.insert(VI_SUCCESS, "Operation completed successfully.");
    m.insert(VI_ERROR_SYSTEM_ERROR, "Unknown system error (miscellaneous error).");
    m.insert(VI_ERROR_INV_OBJECT, "The given session or object reference is invalid.");
    m.insert(VI_ERROR_RSRC_NFOUND, "Insufficient location information or the requested device or resource is not present in the system.");
    m.insert(VI_ERROR_INV_RSRC_NAME, "Invalid resource reference specified. Parsing error.");
    m.insert(VI_ERROR_TMO, "Timeout expired before operation completed.");
    m.insert(VI_ERROR_NSUP_ATTR, "The specified attribute is not defined or supported by the referenced session, event, or find list.");
    m.insert(VI_ERROR_INV_PARAMETER, "The value of some parameter (which parameter is not known) is invalid.");
    m.insert(VI_ERROR_LIBRARY_NFOUND, "A code library required by VISA could not be located or loaded.");
    // One text per argument position, such as "Parameter 2 out of range." The card's setters count
    // the same way, with the session as argument 1.
    for (int n = 1; n <= 8; ++n)
        m.insert(hxsim_ERROR_PARAMETER(n), QByteArray("Parameter ") + QByteArray::number(n) + " out of range.");
    m.insert(hxsim_ERROR_NOT_CARRIER, "The resource is not a Korvid carrier.");
    m.insert(hxsim_ERROR_NO_CARD, "No function card in the selected position.");
    m.insert(hxsim_ERROR_WRONG_MODEL, "The function card in the selected position is not a 6620.");
    m.insert(hxsim_ERROR_NO_CHANNEL, "No channel enabled in the channel pattern.");
}

} // namespace

// Each new configuration starts with the built-in texts, including the one parse() hands out after
// an error.
hxsim_config::hxsim_config()
{
    addBuiltInMessages(driverMessages);
    addBuiltInMessages(commonMessages);
}

// Converts a decimal or "0x" status to its signed 32-bit value. Returns false and leaves value
// alone when the text is no number or does not fit in 32 bits; a bare "0x" fails because no digits
// follow.
bool hxsim_config::parseStatusText(const QString &text, int32_t &value)
{
    const QString s = text.trimmed();
    bool ok = false;
    qint64 n = 0;
    if (s.startsWith("0x", Qt::CaseInsensitive)) {
        // Parsed as unsigned and compared with 0xFFFFFFFF before the cast. A 64-bit value with the
        // top bit set would turn negative in qint64 and might then pass the lower bound below.
        const qulonglong u = s.mid(2).toULongLong(&ok, 16);
        ok = ok && u <= 0xFFFFFFFFULL;
        n = qint64(u);
    } else {
        n = s.toLongLong(&ok, 10);
    }
    if (!ok || n < -2147483648LL || n > 0xFFFFFFFFLL)
        return false;
    value = int32_t(uint32_t(quint64(n) & 0xFFFFFFFFu));
    return true;
}

// Brings the spellings of a resource name to one key for comparing: " vxi::3" and "VXI0::3::INSTR"
// both give "VXI0::3::INSTR". Resources and faults store their keys through this method, so a
// change here affects both sides alike.
QByteArray hxsim_config::normaliseName(const QByteArray &name)
{
    QByteArray n = name.trimmed().toUpper();
    int i = 0;
    // i stops at the first character that is not a letter. For "VXI0::3" that is the digit and for
    // "GPIB-VXI::1" the hyphen, so neither gets a 0 inserted.
    while (i < n.size() && n[i] >= 'A' && n[i] <= 'Z')
        ++i;
    // The interface type alone ("GPIB") or followed by ':' lacks its board number; once it
    // has one, a second pass changes nothing.
    if (i > 0 && (i == n.size() || n[i] == ':'))
        n.insert(i, '0');
    if (!n.endsWith("::INSTR"))
        n += "::INSTR";
    return n;
}

// Builds the configuration in c and assigns out at the very end, so the caller does not see a
// half-read one. errors is replaced, not extended, and is empty exactly when the result is true.
bool hxsim_config::parse(const QByteArray &json, const QString &file, hxsim_config &out, QStringList &errors)
{
    Reader r;
    r.file = file;
    hxsim_config c;

    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // Tested before the parser's own error so that an empty or blank file gets a plain message and
    // no JSON offset.
    if (json.trimmed().isEmpty()) {
        r.fail(QString(), QStringLiteral("the file is empty"));
    } else if (pe.error != QJsonParseError::NoError) {
        r.fail(QString(), QStringLiteral("not valid JSON at offset %1: %2").arg(pe.offset).arg(pe.errorString()));
    } else if (!doc.isObject()) {
        r.fail(QString(), QStringLiteral("must be a JSON object"));
    } else {
        const QJsonObject root = doc.object();
        r.checkKeys(root, QString(), {"timeScale", "commonRevision", "driverRevision", "carriers", "resources",
                                      "faults", "messages", "commonMessages", "comment"});
        if (root.contains("timeScale")) {
            r.number(root, QString(), "timeScale", c.timeScale, 1e-9, 1e6);
            // number() lets the texts "nan" and "inf" past its range, so they are caught here.
            // Falling back to 1.0 matters even though parsing now fails, because timeScale is
            // copied into the result on errors too.
            if (!(c.timeScale > 0) || !std::isfinite(c.timeScale)) {
                r.fail("timeScale", QStringLiteral("must be a positive number"));
                c.timeScale = 1.0;
            }
        }
        r.text(root, QString(), "commonRevision", c.commonRevision, 39);
        r.text(root, QString(), "driverRevision", c.driverRevision, 255);

        // Carriers first: resources refer to them by id.
        QMap<QString, int> ids;
        const QJsonValue cv = root.value("carriers");
        if (!cv.isUndefined() && !cv.isArray())
            r.fail("carriers", QStringLiteral("must be an array"));
        // toArray() gives an empty array for an absent or wrongly typed value, so the loop needs
        // no separate guard. The resources and faults below rely on the same behaviour.
        const QJsonArray ca = cv.toArray();
        for (int i = 0; i < ca.size(); ++i) {
            const QString base = Reader::index("carriers", i);
            if (!ca[i].isObject()) {
                r.fail(base, QStringLiteral("must be an object"));
                continue;
            }
            const QJsonObject o = ca[i].toObject();
            r.checkKeys(o, base, {"id", "model", "interface1", "positions", "misbehave", "comment"});
            hxsim_carrierDesc d;
            if (r.name(o, base, "id", d.id, true) && ids.contains(d.id))
                r.fail(Reader::path(base, "id"), QStringLiteral("\"%1\" is used by another carrier").arg(d.id));
            qint64 model = 0;
            if (r.integer(o, base, "model", model, 0, 0xFFFF))
                d.model = uint16_t(model);
            r.boolean(o, base, "interface1", d.interface1);
            if (o.contains("misbehave")) {
                const QString mb = Reader::path(base, "misbehave");
                if (!o.value("misbehave").isObject()) {
                    r.fail(mb, QStringLiteral("must be an object"));
                } else {
                    const QJsonObject m = o.value("misbehave").toObject();
                    r.checkKeys(m, mb, {"positionCount", "comment"});
                    r.optionalInteger(m, mb, "positionCount", d.badPositionCount, -2147483648LL, 2147483647LL);
                }
            }
            const QJsonValue pv = o.value("positions");
            if (!pv.isUndefined() && (!pv.isArray() || pv.toArray().size() > 8)) {
                r.fail(Reader::path(base, "positions"), QStringLiteral("must be an array of at most 8 positions"));
            } else {
                const QJsonArray pa = pv.toArray();
                for (int p = 0; p < pa.size(); ++p) {
                    hxsim_cardDesc card;
                    // Set before the card is read, so it survives when the file names no firmware:
                    // the 0x6606 card in the built-in system ends up with this text.
                    card.firmware = "3.1.0.7";
                    r.card(pa[p], Reader::index(Reader::path(base, "positions"), p), card);
                    // Added even when the position is empty or faulty, because the place in the
                    // vector is the position number. Skipping a null would move the following
                    // cards down by one.
                    d.positions.push_back(card);
                }
            }
            // The size before push_back is the index the carrier is about to get. The loop counter
            // i would not do, since entries that are not objects are skipped.
            ids.insert(d.id, int(c.carriers.size()));
            c.carriers.push_back(d);
        }

        const QJsonValue rv = root.value("resources");
        if (!rv.isUndefined() && !rv.isArray())
            r.fail("resources", QStringLiteral("must be an array"));
        const QJsonArray ra = rv.toArray();
        QMap<QByteArray, int> names;
        for (int i = 0; i < ra.size(); ++i) {
            const QString base = Reader::index("resources", i);
            if (!ra[i].isObject()) {
                r.fail(base, QStringLiteral("must be an object"));
                continue;
            }
            const QJsonObject o = ra[i].toObject();
            r.checkKeys(o, base, {"name", "kind", "carrier", "slot", "address", "hostname", "deviceName",
                                  "intfType", "latencyMs", "openStatus", "comment"});
            hxsim_resourceDesc d;
            QString name;
            // Without a name there is no key to store or compare, so the entry's other fields are
            // left unread. The same holds for a name that is too long.
            if (!r.name(o, base, "name", name, true))
                continue;
            d.name = name.toLatin1();
            if (d.name.size() > 255) {
                r.fail(Reader::path(base, "name"), QStringLiteral("longer than 255 characters"));
                continue;
            }
            d.key = normaliseName(d.name);
            // Compares normalised keys, so "VXI::3" and "VXI0::3::INSTR" clash although their
            // texts differ. The map holds the index within the file's array, which is what the
            // message shows.
            if (names.contains(d.key))
                r.fail(Reader::path(base, "name"), QStringLiteral("\"%1\" names the same resource as resources[%2]")
                                                       .arg(QString::fromLatin1(d.name)).arg(names.value(d.key)));
            names.insert(d.key, i);
            const QString kind = o.value("kind").toString().toLower();
            if (kind == "vxi")
                d.kind = hxsim_resourceDesc::Vxi;
            else if (kind == "lxi")
                d.kind = hxsim_resourceDesc::Lxi;
            else if (kind == "plain")
                d.kind = hxsim_resourceDesc::Plain;
            else
                r.fail(Reader::path(base, "kind"), QStringLiteral("must be \"vxi\", \"lxi\" or \"plain\""));
            // VXI and LXI resources need a carrier id already collected above; what is stored is
            // its index in c.carriers. Several resources may name the same carrier, as the two lab
            // entries of the built-in system do.
            if (d.kind != hxsim_resourceDesc::Plain) {
                QString id;
                if (r.name(o, base, "carrier", id, true)) {
                    if (ids.contains(id))
                        d.carrier = ids.value(id);
                    else
                        r.fail(Reader::path(base, "carrier"), QStringLiteral("no carrier with id \"%1\"").arg(id));
                }
            } else if (o.contains("carrier")) {
                r.fail(Reader::path(base, "carrier"), QStringLiteral("a plain resource has no carrier"));
            }
            // Preset to 0, so a resource without a slot gets slot 0.
            qint64 n = 0;
            if (r.integer(o, base, "slot", n, -32768, 32767))
                d.slot = int16_t(n);
            r.text(o, base, "address", d.address, 255);
            r.text(o, base, "hostname", d.hostname, 255);
            r.text(o, base, "deviceName", d.deviceName, 255);
            if (d.kind == hxsim_resourceDesc::Lxi && d.address.isEmpty())
                r.fail(Reader::path(base, "address"), QStringLiteral("missing for an LXI resource"));
            // Interface type: from the kind, else from the name's interface prefix.
            if (d.kind == hxsim_resourceDesc::Vxi)
                d.intfType = VI_INTF_VXI;
            else if (d.kind == hxsim_resourceDesc::Lxi || d.key.startsWith("TCPIP"))
                d.intfType = VI_INTF_TCPIP;
            else if (d.key.startsWith("ASRL"))
                d.intfType = VI_INTF_ASRL;
            else if (d.key.startsWith("GPIB-VXI"))
                d.intfType = VI_INTF_GPIB_VXI;
            else if (d.key.startsWith("GPIB"))
                d.intfType = VI_INTF_GPIB;
            else if (d.key.startsWith("USB"))
                d.intfType = VI_INTF_USB;
            else if (d.key.startsWith("PXI"))
                d.intfType = VI_INTF_PXI;
            else if (d.key.startsWith("VXI"))
                d.intfType = VI_INTF_VXI;
            // An explicit intfType wins over the derived one; absent, n still holds the derived
            // value. Among the prefixes above, "GPIB-VXI" has to be tested before "GPIB", which
            // would match it as well.
            n = d.intfType;
            if (r.integer(o, base, "intfType", n, 0, 0xFFFF))
                d.intfType = uint16_t(n);
            r.number(o, base, "latencyMs", d.latencyMs, 0, 3600000);
            r.status(o, base, "openStatus", d.openStatus);
            c.resources.push_back(d);
        }

        const QJsonValue fv = root.value("faults");
        if (!fv.isUndefined() && !fv.isArray())
            r.fail("faults", QStringLiteral("must be an array"));
        const QJsonArray fa = fv.toArray();
        for (int i = 0; i < fa.size(); ++i) {
            const QString base = Reader::index("faults", i);
            if (!fa[i].isObject()) {
                r.fail(base, QStringLiteral("must be an object"));
                continue;
            }
            const QJsonObject o = fa[i].toObject();
            r.checkKeys(o, base, {"function", "status", "call", "first", "resource", "attribute", "comment"});
            hxsim_fault f;
            QString function;
            r.name(o, base, "function", function, true);
            f.function = function.toLatin1();
            // The comparison is case-sensitive, so "viopen" is an error. A function that is to
            // accept faults must be listed here, or configurations naming it are refused.
            static const QStringList known = {
                "viOpenDefaultRM", "viFindRsrc", "viFindNext", "viOpen", "viClose", "viGetAttribute",
                "hx6620_init", "hx6620_close", "hx6620_reset", "hx6620_error_message", "hx6620_revision_query",
                "hx6620_getGainSet", "hx6620_calibrate", "hx6620_getChanConfig", "hx6620_setChanConfig",
                "hx6620_getFEconf", "hx6620_setFEconf", "hx6620_setChanPattern", "hx6620_setNScans",
                "hx6620_setITRI", "hx6620_setSynchSrc", "hx6620_setClockSrc", "hx6620_setDAQmode",
                "hx6620_setDecimFactor", "hx6620_startDAQ", "hx6620_stopDAQ", "hx6620_pulseITRI",
                "hx6620_checkAcquisition", "hx6620_readAcquisition", "hx6500_getRevision", "hx6500_openEnv",
                "hx6500_closeEnv", "hx6500_errorMessage", "hx6500_delay", "hx6500_getInterface",
                "hx6500_readReg", "hx6500_setVoltRefOutput"};
            if (!f.function.isEmpty() && !known.contains(QString::fromLatin1(f.function)))
                r.fail(Reader::path(base, "function"), QStringLiteral("\"%1\" is not a function of the simulator")
                                                           .arg(QString::fromLatin1(f.function)));
            if (!o.contains("status"))
                r.fail(Reader::path(base, "status"), QStringLiteral("missing"));
            r.status(o, base, "status", f.status);
            qint64 n = 0;
            if (r.integer(o, base, "call", n, 1, 1000000000))
                f.call = int(n);
            // n still holds the value of "call". Without this reset an absent "first" would take
            // it over, and a fault with just a "call" would be reported as having both.
            n = 0;
            if (r.integer(o, base, "first", n, 1, 1000000000))
                f.first = int(n);
            // Zero means not given, which is unambiguous because both fields accept values from 1
            // upwards.
            if (f.call && f.first)
                r.fail(Reader::path(base, "first"), QStringLiteral("\"call\" and \"first\" exclude each other"));
            QString resource;
            // name() also returns true when the optional key is absent, hence the extra test:
            // f.resource is filled in only when the fault names a resource. It is normalised like
            // the resource keys, so any accepted spelling matches.
            if (r.name(o, base, "resource", resource, false) && !resource.isEmpty())
                f.resource = normaliseName(resource.toLatin1());
            if (o.contains("attribute")) {
                qint64 a = 0;
                if (r.integer(o, base, "attribute", a, 0, 0xFFFFFFFFLL)) {
                    // A separate flag is needed because 0 lies within the accepted range and
                    // cannot stand for "no attribute given".
                    f.hasAttribute = true;
                    f.attribute = uint32_t(a);
                }
            }
            c.faults.push_back(f);
        }

        r.messages(root, "messages", c.driverMessages);
        r.messages(root, "commonMessages", c.commonMessages);
    }

    errors = r.errors;
    if (!errors.isEmpty()) {
        // Drops everything read so far, valid parts included, but keeps the time scale, which is
        // positive and finite at this point.
        out = hxsim_config();
        out.timeScale = c.timeScale;
        return false;
    }
    out = c;
    return true;
}

// Text of a complete system in the format parse() reads, showing each resource kind, empty
// positions, and carriers shared by several names. The pointer refers to a string literal, so it
// stays valid and must not be freed.
const char *hxsim_config::defaultSystemJson()
{
    // Edits must keep the rules checked above: carrier ids match between the two lists, LXI
    // entries have an address, and names stay distinct after normalisation. Nulls between cards
    // hold positions open, so removing one renumbers the cards after it.
    return R"JSON({
  "comment": "Built-in system of the simulated instrument",
  "timeScale": 1.0,
  "commonRevision": "2.7.4.310 (simulated)",
  "driverRevision": "1.9.2.4711 (simulated)",
  "carriers": [
    { "id": "vxi-main", "model": 6500, "positions": [
        { "code": "0x6620", "freshNoise": true, "variant": "BB", "baseFreq": 1000000, "gains": [1, 2, 5, 10, 20, 50, 100, 1000],
          "firmware": "3.1.0.7", "calibrationMs": 3000,
          "channels": [
            { "waveform": "sine", "amplitude": 1.0, "frequency": 1000 },
            { "waveform": "square", "amplitude": 2.0, "frequency": 250, "dc": 0.5 },
            { "waveform": "triangle", "amplitude": 0.5, "frequency": 5000, "impedance": "50" },
            { "waveform": "noise", "amplitude": 0.1, "dc": 1.2 } ] },
        null,
        { "code": "0x6606", "variant": "BC" },
        { "code": "0x6620", "freshNoise": true, "variant": "AA", "baseFreq": 625000, "gains": [1, 2, 5, 10, 20, 50, 100],
          "firmware": "3.0.2.1",
          "vrefs": [0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5,
                    -0.5, -1.0, -1.5, -2.0, -2.5, -3.0, -3.5, -4.0, -4.5, -5.0, -5.5, 6.0],
          "channels": [
            { "waveform": "sine", "amplitude": 4.0, "frequency": 50 },
            { "waveform": "dc", "dc": -2.5 },
            { "waveform": "sine", "amplitude": 0.05, "frequency": 10000, "dc": 0.02 },
            { "waveform": "square", "amplitude": 1.0, "frequency": 1000, "impedance": "50" } ] },
        { "code": "0x6607", "variant": "AC" },
        null, null, null ] },
    { "id": "vxi-other", "model": 6400, "positions": [
        { "code": "0x6530", "variant": "AA" },
        { "code": "0x6540", "variant": "AB" },
        { "code": "0x0614", "variant": "BA" },
        { "code": "0x0606", "variant": "AD" } ] },
    { "id": "lxi-lab", "model": 6510, "positions": [
        { "code": "0x6620", "freshNoise": true, "variant": "BA", "baseFreq": 1000000, "gains": [1, 2, 5, 10, 20, 50, 100],
          "firmware": "3.1.0.7",
          "channels": [
            { "waveform": "sine", "amplitude": 2.0, "frequency": 2000, "phase": 90 },
            { "waveform": "triangle", "amplitude": 3.0, "frequency": 100 },
            { "waveform": "sine", "amplitude": 0.2, "frequency": 60, "dc": 1.0 },
            { "waveform": "dc", "dc": 0.75, "impedance": "50" } ] },
        { "code": "0x6606", "variant": "AB" },
        null,
        { "code": "0x6621", "variant": "AA" } ] },
    { "id": "lxi-bench", "model": 6510, "positions": [
        { "code": "0x6620", "freshNoise": true, "variant": "AB", "baseFreq": 625000, "gains": [1, 2, 5, 10, 20, 50, 100, 1000],
          "firmware": "2.9.9.3",
          "vrefs": [0.0, 4.5, 0.45, 0.045, 0.0045, -4.5, -0.45, -0.045, -0.0045, 1.0, 2.0, 2.5] },
        { "code": "0x6614", "variant": "BB" } ] }
  ],
  "resources": [
    { "name": "VXI0::3::INSTR", "kind": "vxi", "carrier": "vxi-main", "slot": 3 },
    { "name": "VXI0::5::INSTR", "kind": "vxi", "carrier": "vxi-other", "slot": 5 },
    { "name": "TCPIP0::192.168.2.100::INSTR", "kind": "lxi", "carrier": "lxi-lab", "address": "192.168.2.100",
      "hostname": "korvid-lab.local", "deviceName": "inst0", "latencyMs": 300 },
    { "name": "TCPIP0::korvid-lab.local::INSTR", "kind": "lxi", "carrier": "lxi-lab", "address": "192.168.2.100",
      "hostname": "korvid-lab.local", "deviceName": "inst0", "latencyMs": 400 },
    { "name": "TCPIP0::192.168.2.101::INSTR", "kind": "lxi", "carrier": "lxi-bench", "address": "192.168.2.101",
      "hostname": "korvid-bench.local", "deviceName": "inst0", "latencyMs": 600 },
    { "name": "TCPIP0::192.168.2.150::INSTR", "kind": "plain", "latencyMs": 1200, "openStatus": "0xBFFF0015" },
    { "name": "ASRL1::INSTR", "kind": "plain", "latencyMs": 20 }
  ]
})JSON";
}
