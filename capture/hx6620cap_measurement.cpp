#include "hx6620cap_measurement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

#include "hx6620_cardFacts.h"

namespace {

// A figure of a channel; NaN when the channel has none.
struct Row {
    const char *key;    // JSON
    const char *label;  // table
    const char *unit;
    double (*value)(const recordAnalysis &);
    bool tone;          // only with a tone present
};

const Row rows[] = {
    {"mean_V", "Mean", "V", [](const recordAnalysis &a) { return a.statistics.mean; }, false},
    {"rms_V", "RMS", "V", [](const recordAnalysis &a) { return a.statistics.rms; }, false},
    {"ac_rms_V", "AC RMS", "V", [](const recordAnalysis &a) { return a.statistics.acRms; }, false},
    {"min_V", "Min", "V", [](const recordAnalysis &a) { return a.statistics.min; }, false},
    {"max_V", "Max", "V", [](const recordAnalysis &a) { return a.statistics.max; }, false},
    {"peak_to_peak_V", "Peak-to-Peak", "V", [](const recordAnalysis &a) { return a.statistics.peakToPeak; }, false},
    {"effective_bits", "Effective Resolution", "bits", [](const recordAnalysis &a) { return a.statistics.effectiveBits; },
     false},
    {"noise_free_bits", "Noise-Free Resolution", "bits",
     [](const recordAnalysis &a) { return a.statistics.noiseFreeBits; }, false},
    {"frequency_Hz", "Fundamental", "Hz", [](const recordAnalysis &a) { return a.tone.frequency; }, true},
    {"amplitude_V", "Amplitude", "V", [](const recordAnalysis &a) { return a.tone.amplitude; }, true},
    {"amplitude_dBFS", "Amplitude", "dBFS", [](const recordAnalysis &a) { return a.tone.amplitudeDbfs; }, true},
    {"snr_dB", "SNR", "dB", [](const recordAnalysis &a) { return a.tone.snr; }, true},
    {"thd_dBc", "THD", "dBc", [](const recordAnalysis &a) { return a.tone.thd; }, true},
    {"sinad_dB", "SINAD", "dB", [](const recordAnalysis &a) { return a.tone.sinad; }, true},
    {"sfdr_dBc", "SFDR", "dBc", [](const recordAnalysis &a) { return a.tone.sfdr; }, true},
    {"enob_bits", "ENOB", "bits", [](const recordAnalysis &a) { return a.tone.enob; }, true},
};

double figure(const Row &row, const recordAnalysis &a)
{
    if (!a.error.empty() || (row.tone && !(a.hasSpectrum && a.tone.hasTone)))
        return NAN;
    return row.value(a);
}

double noiseFloor(const recordAnalysis &a)
{
    return a.error.empty() && a.hasSpectrum ? a.tone.noiseFloorDbfs : NAN;
}

QJsonValue jsonNumber(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

QByteArray cell(double v)
{
    if (!std::isfinite(v))
        return QByteArrayLiteral("n/a");
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return QByteArray(text);
}

QByteArray padded(const QByteArray &text, int width)
{
    return text.size() >= width ? text + ' ' : text + QByteArray(width - text.size(), ' ');
}

} // namespace

QVector<hx6620cap_measurement::Channel> hx6620cap_measurement::measure(const hx6620fp_recordFile::Record &record,
                                                                      const int gains[4])
{
    QVector<Channel> out;
    const size_t n = static_cast<size_t>(record.scans());
    size_t block = 0;
    for (int c = 0; c < hx6620_cardFacts::channels; ++c) {
        if (!(record.chanPattern & (1 << c)))
            continue;
        Channel ch;
        ch.number = c + 1;
        ch.fullScale = hx6620_cardFacts::fullScale / (gains[c] > 0 ? gains[c] : 1);
        if ((block + 1) * n <= record.values.size())
            ch.figures = recordAnalysis::run(record.values.data() + block * n, n, record.sampleRate, ch.fullScale,
                                             spectralWindow::defaultKind);
        else
            ch.figures.error = "the record holds fewer samples than its scans";
        out.append(ch);
        ++block;
    }
    return out;
}

QByteArray hx6620cap_measurement::json(int number, const QString &file, const hx6620fp_recordFile::Record &record,
                                       const QVector<Channel> &channels)
{
    QJsonArray list;
    for (const Channel &ch : channels) {
        QJsonObject o;
        o.insert(QStringLiteral("channel"), ch.number);
        o.insert(QStringLiteral("full_scale_V"), ch.fullScale);
        o.insert(QStringLiteral("tone"), ch.figures.error.empty() && ch.figures.hasSpectrum && ch.figures.tone.hasTone);
        for (const Row &row : rows)
            o.insert(QLatin1String(row.key), jsonNumber(figure(row, ch.figures)));
        o.insert(QStringLiteral("noise_floor_dBFS"), jsonNumber(noiseFloor(ch.figures)));
        if (!ch.figures.error.empty())
            o.insert(QStringLiteral("error"), QString::fromStdString(ch.figures.error));
        list.append(o);
    }
    QJsonObject top;
    top.insert(QStringLiteral("record"), number);
    top.insert(QStringLiteral("file"), file.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(file));
    top.insert(QStringLiteral("date"), record.metaValue(QStringLiteral("date")));
    top.insert(QStringLiteral("scans"), record.scans());
    top.insert(QStringLiteral("sampling_rate_Hz"), jsonNumber(record.sampleRate));
    top.insert(QStringLiteral("channels"), list);
    return QJsonDocument(top).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray hx6620cap_measurement::table(int number, const QString &file, const hx6620fp_recordFile::Record &record,
                                        const QVector<Channel> &channels)
{
    const int labelWidth = 32, width = 14;
    char heading[160];
    std::snprintf(heading, sizeof heading, "Record %d: %d scans at %.6g Hz", number, record.scans(), record.sampleRate);
    QByteArray out = QByteArray(heading) + (file.isEmpty() ? QByteArray() : "  " + file.toLocal8Bit()) + '\n';
    out += padded(QByteArray(), labelWidth);
    for (const Channel &ch : channels)
        out += padded("Ch " + QByteArray::number(ch.number), width);
    out += '\n';
    for (const Row &row : rows) {
        out += padded(QByteArray(row.label) + " (" + row.unit + ')', labelWidth);
        for (const Channel &ch : channels)
            out += padded(cell(figure(row, ch.figures)), width);
        out += '\n';
    }
    out += padded("Noise Floor (dBFS/bin)", labelWidth);
    for (const Channel &ch : channels)
        out += padded(cell(noiseFloor(ch.figures)), width);
    out += '\n';
    for (const Channel &ch : channels)
        if (!ch.figures.error.empty())
            out += "Ch " + QByteArray::number(ch.number) + ": " + QByteArray::fromStdString(ch.figures.error) + '\n';
    return out;
}
