/*
 * Works out the figures of a record's channels and formats them as one line of JSON or as a text
 * table. measure() cuts the record into a block of samples per enabled channel, analyses the
 * blocks one by one and then hands them over together for the figures that compare channels. Both
 * formats walk the same list of rows, which pair a getter with the condition under which its value
 * means something. A figure whose condition fails becomes NaN on the way, which ends as null in
 * the JSON and as n/a in the table.
 */
#include "hx6620cap_measurement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hx6620_cardFacts.h"

namespace {

// What one channel's figures come from.
struct Source {
    // A Source owns nothing: the reference and the pointers lead into a Figures object, which has
    // to outlive it.
    const recordAnalysis &a;
    const recordFigures::Channel *more;            // null when the channel was not measured further
    const channelComparison::Relation *relation;   // null likewise
};

// When a figure has a meaning.
enum Needs { Always, Tone, Histogram, Time, Pulse, Relation, TwoTone };

// A figure of a channel; NaN when the channel has none.
struct Row {
    // upperBound() also compares this text for the two IMD rows, so renaming a key there means
    // changing both places.
    const char *key;    // JSON
    const char *label;  // table
    const char *unit;   // empty: none
    // The getters follow more and relation without a null test. Call them through figure(), which
    // checks the row's condition first.
    double (*value)(const Source &);
    Needs needs;
};

const Row rows[] = {
    {"mean_V", "Mean", "V", [](const Source &s) { return s.a.statistics.mean; }, Always},
    {"rms_V", "RMS", "V", [](const Source &s) { return s.a.statistics.rms; }, Always},
    {"ac_rms_V", "AC RMS", "V", [](const Source &s) { return s.a.statistics.acRms; }, Always},
    {"min_V", "Min", "V", [](const Source &s) { return s.a.statistics.min; }, Always},
    {"max_V", "Max", "V", [](const Source &s) { return s.a.statistics.max; }, Always},
    {"peak_to_peak_V", "Peak-to-Peak", "V", [](const Source &s) { return s.a.statistics.peakToPeak; }, Always},
    {"effective_bits", "Effective Resolution", "bits", [](const Source &s) { return s.a.statistics.effectiveBits; },
     Always},
    {"noise_free_bits", "Noise-Free Resolution", "bits", [](const Source &s) { return s.a.statistics.noiseFreeBits; },
     Always},
    {"frequency_Hz", "Fundamental", "Hz", [](const Source &s) { return s.a.tone.frequency; }, Tone},
    {"amplitude_V", "Amplitude", "V", [](const Source &s) { return s.a.tone.amplitude; }, Tone},
    {"amplitude_dBFS", "Amplitude", "dBFS", [](const Source &s) { return s.a.tone.amplitudeDbfs; }, Tone},
    {"snr_dB", "SNR", "dB", [](const Source &s) { return s.a.tone.snr; }, Tone},
    {"thd_dBc", "THD", "dBc", [](const Source &s) { return s.a.tone.thd; }, Tone},
    {"sinad_dB", "SINAD", "dB", [](const Source &s) { return s.a.tone.sinad; }, Tone},
    {"sfdr_dBc", "SFDR", "dBc", [](const Source &s) { return s.a.tone.sfdr; }, Tone},
    {"enob_bits", "ENOB", "bits", [](const Source &s) { return s.a.tone.enob; }, Tone},
    // The noise histogram.
    {"rms_noise_V", "RMS Noise", "V", [](const Source &s) { return s.more->histogram.rmsNoise; }, Histogram},
    {"peak_to_peak_noise_V", "P-P Noise", "V", [](const Source &s) { return s.more->histogram.peakToPeak; }, Histogram},
    {"skewness", "Skewness", "", [](const Source &s) { return s.more->histogram.skewness; }, Histogram},
    {"excess_kurtosis", "Excess Kurtosis", "", [](const Source &s) { return s.more->histogram.excessKurtosis; },
     Histogram},
    // The time domain.
    {"top_V", "Top", "V", [](const Source &s) { return s.more->time.top; }, Pulse},
    {"base_V", "Base", "V", [](const Source &s) { return s.more->time.base; }, Pulse},
    {"pulse_amplitude_V", "Top - Base", "V", [](const Source &s) { return s.more->time.amplitude; }, Pulse},
    {"overshoot_percent", "Overshoot", "%", [](const Source &s) { return 100.0 * s.more->time.overshoot; }, Pulse},
    {"crossing_frequency_Hz", "Frequency (crossings)", "Hz", [](const Source &s) { return s.more->time.frequency; },
     Time},
    {"period_s", "Period", "s", [](const Source &s) { return s.more->time.period; }, Time},
    {"rise_time_s", "Rise Time", "s", [](const Source &s) { return s.more->time.riseTime; }, Time},
    {"fall_time_s", "Fall Time", "s", [](const Source &s) { return s.more->time.fallTime; }, Time},
    {"positive_width_s", "Positive Width", "s", [](const Source &s) { return s.more->time.positiveWidth; }, Time},
    {"negative_width_s", "Negative Width", "s", [](const Source &s) { return s.more->time.negativeWidth; }, Time},
    {"duty_cycle_percent", "Duty Cycle", "%", [](const Source &s) { return 100.0 * s.more->time.dutyCycle; }, Time},
    // Against the reference channel.
    {"phase_deg", "Phase vs Reference", "deg", [](const Source &s) { return s.relation->phaseDeg; }, Relation},
    {"delay_s", "Delay vs Reference", "s", [](const Source &s) { return s.relation->delay; }, Relation},
    {"gain_ratio_dB", "Gain vs Reference", "dB", [](const Source &s) { return s.relation->gainDb; }, Relation},
    // Two tones.
    {"tone_a_Hz", "Tone fa", "Hz", [](const Source &s) { return s.more->twoTone.fa; }, TwoTone},
    {"tone_b_Hz", "Tone fb", "Hz", [](const Source &s) { return s.more->twoTone.fb; }, TwoTone},
    {"imd2_dBc", "IMD2", "dBc", [](const Source &s) { return s.more->twoTone.imd2; }, TwoTone},
    {"imd3_dBc", "IMD3", "dBc", [](const Source &s) { return s.more->twoTone.imd3; }, TwoTone},
};

bool applies(Needs needs, const Source &s)
{
    // These two need only the channel's own analysis, so they are settled before more is looked at
    // and work when it is null.
    if (needs == Always || needs == Tone)
        return s.a.error.empty() && (needs == Always || (s.a.hasSpectrum && s.a.tone.hasTone));
    if (needs == Relation)
        return s.relation && s.relation->valid;
    // Guards every case of the switch below, all of which read through more.
    if (!s.more)
        return false;
    switch (needs) {
    case Histogram:
        return s.more->histogramError.empty();
    case Time:
        return s.more->timeError.empty();
    case Pulse:
        return s.more->timeError.empty() && s.more->time.pulseLike;
    // Stands for TwoTone. A new value of Needs without a case of its own would end up here and be
    // judged by the two-tone result.
    default:
        return s.more->twoTone.error.empty() && s.more->twoTone.hasTones;
    }
}

double figure(const Row &row, const Source &s)
{
    return applies(row.needs, s) ? row.value(s) : NAN;
}

// The figures of channel i of f.
Source sourceOf(const hx6620cap_measurement::Figures &f, int i)
{
    // The three lists are matched by position, not by channel number. Where the further figures
    // are shorter than the channel list, the pointer is null and applies() turns the rows that
    // need it off.
    const size_t k = static_cast<size_t>(i);
    const recordFigures &m = f.more;
    return {f.channels[i].figures, k < m.channels.size() ? &m.channels[k] : nullptr,
            k < m.relations.size() ? &m.relations[k] : nullptr};
}

// A level given as an upper bound reads "<" in the table.
bool upperBound(const Row &row, const Source &s)
{
    // The condition is tested before the flags are read, because more may be null.
    if (row.needs != TwoTone || !applies(TwoTone, s))
        return false;
    return (std::strcmp(row.key, "imd2_dBc") == 0 && s.more->twoTone.imd2BelowNoise) ||
           (std::strcmp(row.key, "imd3_dBc") == 0 && s.more->twoTone.imd3BelowNoise);
}

// Kept out of the rows because its condition is its own: it needs a spectrum but no tone, so a
// channel with noise alone still has a floor.
double noiseFloor(const recordAnalysis &a)
{
    return a.error.empty() && a.hasSpectrum ? a.tone.noiseFloorDbfs : NAN;
}

// JSON has no way to write NaN or infinity, so both become null.
QJsonValue jsonNumber(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// Six significant digits: 0.00123456789 reads 0.00123457, and a bound of -95.2 reads <-95.2. The
// longest such text is well under 32 characters.
QByteArray cell(double v, bool below = false)
{
    if (!std::isfinite(v))
        return QByteArrayLiteral("n/a");
    char text[32];
    std::snprintf(text, sizeof text, "%s%.6g", below ? "<" : "", v);
    return QByteArray(text);
}

// Text that fills the column or overruns it still gets one space, so neighbouring cells never run
// together; the rest of that line then shifts to the right.
QByteArray padded(const QByteArray &text, int width)
{
    return text.size() >= width ? text + ' ' : text + QByteArray(width - text.size(), ' ');
}

// An empty unit starts with the terminating zero and gets no parentheses: "RMS (V)" but
// "Skewness".
QByteArray label(const Row &row)
{
    return *row.unit ? QByteArray(row.label) + " (" + row.unit + ')' : QByteArray(row.label);
}

// Every leak measured, as {from, to, level, bound}: channel numbers 1..4.
struct Leak {
    int from, to;
    // Points into the crosstalk matrix of the Figures the list was made from, so the list must not
    // outlive it.
    const channelComparison::Leak *leak;
};

std::vector<Leak> leaks(const hx6620cap_measurement::Figures &f)
{
    std::vector<Leak> out;
    const auto &x = f.more.crosstalk;
    // Both indices are positions in the channel list, not channel numbers. For a record of
    // channels 1 and 3, x[0][1] is the leak from 1 into 3. The size tests keep a matrix larger
    // than the list from reading past its end.
    for (size_t a = 0; a < x.size() && a < static_cast<size_t>(f.channels.size()); ++a)
        for (size_t v = 0; v < x[a].size() && v < static_cast<size_t>(f.channels.size()); ++v)
            if (x[a][v].measured)
                out.push_back({f.channels[static_cast<int>(a)].number, f.channels[static_cast<int>(v)].number, &x[a][v]});
    return out;
}

// A row per channel leaking its tone, a column per channel it leaks into.
QByteArray crosstalkRows(const hx6620cap_measurement::Figures &figures, int labelWidth, int width)
{
    QByteArray out;
    const std::vector<Leak> all = leaks(figures);
    for (const hx6620cap_measurement::Channel &from : figures.channels) {
        QByteArray line = padded("Crosstalk from Ch " + QByteArray::number(from.number) + " (dBc)", labelWidth);
        bool any = false;
        for (const hx6620cap_measurement::Channel &to : figures.channels) {
            QByteArray text = "n/a";
            for (const Leak &l : all)
                if (l.from == from.number && l.to == to.number) {
                    text = cell(l.leak->dbc, l.leak->upperBound);
                    any = true;
                }
            line += padded(text, width);
        }
        // A channel with no measured leak gets no row at all, while a single missing pair in a row
        // that is kept reads n/a.
        if (any)
            out += line + '\n';
    }
    return out;
}

} // namespace

hx6620cap_measurement::Figures hx6620cap_measurement::measure(const hx6620fp_recordFile::Record &record,
                                                             const int gains[4])
{
    std::vector<recordFigures::Input> inputs;
    const size_t n = static_cast<size_t>(record.scans());
    // Counts only the enabled channels, since the values hold their blocks one after another
    // without gaps. With pattern 5 and 1000 scans, channel 1 takes values 0 to 999 and channel 3
    // values 1000 to 1999.
    size_t block = 0;
    for (int c = 0; c < hx6620_cardFacts::channels; ++c) {
        if (!(record.chanPattern & (1 << c)))
            continue;
        recordFigures::Input in;
        in.channel = c;
        in.rate = record.sampleRate;
        // The input range shrinks with the gain: gain 10 leaves a tenth of the full scale. A gain
        // of 0 or less counts as 1, which avoids a division by zero.
        in.fullScale = hx6620_cardFacts::fullScale / (gains[c] > 0 ? gains[c] : 1);
        if ((block + 1) * n <= record.values.size()) {
            const auto first = record.values.begin() + static_cast<std::ptrdiff_t>(block * n);
            in.samples.assign(first, first + static_cast<std::ptrdiff_t>(n));
            in.analysis = recordAnalysis::run(in.samples.data(), n, in.rate, in.fullScale, spectralWindow::defaultKind);
        } else {
            // The channel stays in the list with an error instead of being dropped, so it still
            // has its column and the reason can be shown.
            in.analysis.error = "the record holds fewer samples than its scans";
        }
        inputs.push_back(std::move(in));
        ++block;
    }
    Figures out;
    recordFigures::Options options;
    // Against the lowest channel of the record.
    options.reference = inputs.empty() ? -1 : inputs.front().channel;
    // Has to come before the loop below, which moves the analyses out of the inputs.
    out.more = recordFigures::run(inputs, options);
    for (recordFigures::Input &in : inputs)
        out.channels.append({in.channel + 1, in.fullScale, std::move(in.analysis)});
    return out;
}

QByteArray hx6620cap_measurement::json(int number, const QString &file, const hx6620fp_recordFile::Record &record,
                                       const Figures &figures)
{
    QJsonArray list;
    for (int i = 0; i < figures.channels.size(); ++i) {
        const Channel &ch = figures.channels[i];
        const Source s = sourceOf(figures, i);
        QJsonObject o;
        o.insert(QStringLiteral("channel"), ch.number);
        o.insert(QStringLiteral("full_scale_V"), ch.fullScale);
        o.insert(QStringLiteral("tone"), applies(Tone, s));
        // All keys are written for every channel, with null where a figure has no meaning, so a
        // reader finds the same set each time.
        for (const Row &row : rows)
            o.insert(QLatin1String(row.key), jsonNumber(figure(row, s)));
        o.insert(QStringLiteral("noise_floor_dBFS"), jsonNumber(noiseFloor(ch.figures)));
        o.insert(QStringLiteral("pulse"), applies(Pulse, s));
        const bool twoTones = applies(TwoTone, s);
        o.insert(QStringLiteral("two_tones"), twoTones);
        // Null and not false without two tones, since nothing was compared with the noise. The
        // condition also keeps a null more from being followed.
        o.insert(QStringLiteral("imd2_below_noise"), twoTones ? QJsonValue(s.more->twoTone.imd2BelowNoise) : QJsonValue());
        o.insert(QStringLiteral("imd3_below_noise"), twoTones ? QJsonValue(s.more->twoTone.imd3BelowNoise) : QJsonValue());
        if (!ch.figures.error.empty())
            o.insert(QStringLiteral("error"), QString::fromStdString(ch.figures.error));
        list.append(o);
    }
    QJsonArray crosstalk;
    for (const Leak &l : leaks(figures))
        crosstalk.append(QJsonObject{{QStringLiteral("from_channel"), l.from},
                                     {QStringLiteral("to_channel"), l.to},
                                     {QStringLiteral("level_dBc"), jsonNumber(l.leak->dbc)},
                                     {QStringLiteral("upper_bound"), l.leak->upperBound}});
    QJsonObject top;
    top.insert(QStringLiteral("record"), number);
    top.insert(QStringLiteral("file"), file.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(file));
    top.insert(QStringLiteral("date"), record.metaValue(QStringLiteral("date")));
    top.insert(QStringLiteral("scans"), record.scans());
    top.insert(QStringLiteral("sampling_rate_Hz"), jsonNumber(record.sampleRate));
    const int reference = figures.more.reference;
    // The reference counts from 0 inside and from 1 in the output; a negative one becomes null.
    top.insert(QStringLiteral("reference_channel"), reference >= 0 ? QJsonValue(reference + 1) : QJsonValue());
    top.insert(QStringLiteral("channels"), list);
    top.insert(QStringLiteral("crosstalk"), crosstalk);
    // Compact form has no line breaks of its own, so a run prints exactly one line per record and
    // can be read line by line.
    return QJsonDocument(top).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray hx6620cap_measurement::table(int number, const QString &file, const hx6620fp_recordFile::Record &record,
                                        const Figures &figures)
{
    const int labelWidth = 32, width = 14;
    const QVector<Channel> &channels = figures.channels;
    char heading[160];
    std::snprintf(heading, sizeof heading, "Record %d: %d scans at %.6g Hz", number, record.scans(), record.sampleRate);
    // The path is added outside the fixed buffer, so a long one is not cut off.
    QByteArray out = QByteArray(heading) + (file.isEmpty() ? QByteArray() : "  " + file.toLocal8Bit()) + '\n';
    out += padded(QByteArray(), labelWidth);
    for (const Channel &ch : channels)
        out += padded("Ch " + QByteArray::number(ch.number), width);
    out += '\n';
    for (const Row &row : rows) {
        out += padded(label(row), labelWidth);
        for (int i = 0; i < channels.size(); ++i) {
            const Source s = sourceOf(figures, i);
            // The same source serves the value and its "<" mark, so both rest on the same
            // condition.
            out += padded(cell(figure(row, s), upperBound(row, s)), width);
        }
        out += '\n';
    }
    out += padded("Noise Floor (dBFS/bin)", labelWidth);
    for (const Channel &ch : channels)
        out += padded(cell(noiseFloor(ch.figures)), width);
    out += '\n';
    out += crosstalkRows(figures, labelWidth, width);
    if (figures.more.reference >= 0)
        out += "Reference: Ch " + QByteArray::number(figures.more.reference + 1) + '\n';
    // Comes last, to give the reason for a channel whose column reads n/a.
    for (const Channel &ch : channels)
        if (!ch.figures.error.empty())
            out += "Ch " + QByteArray::number(ch.number) + ": " + QByteArray::fromStdString(ch.figures.error) + '\n';
    return out;
}
