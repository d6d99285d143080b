// The simulated system as described by the JSON system file: resources, carriers, cards,
// fault injection and message texts. Plain records plus the parser that fills them.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// Instrument-specific statuses of the simulated driver and common library.
#define hxsim_ERROR_NOT_CARRIER ((int32_t)0xBFFC0901UL)
#define hxsim_ERROR_NO_CARD ((int32_t)0xBFFC0902UL)
#define hxsim_ERROR_WRONG_MODEL ((int32_t)0xBFFC0903UL)
#define hxsim_ERROR_NO_CHANNEL ((int32_t)0xBFFC0904UL)
#define hxsim_ERROR_PARAMETER(n) ((int32_t)(0xBFFC0000UL + (n)))
#define hxsim_WARN_UNKNOWN_STATUS ((int32_t)0x3FFF0085UL)
#define hxsim_WARN_NULL_OBJECT ((int32_t)0x3FFF0082UL)

// A delay that never elapses.
constexpr double hxsim_NEVER = std::numeric_limits<double>::infinity();

struct hxsim_signal {
    enum Wave { Sine, Square, Triangle, Dc, Noise, Pulse };
    Wave wave = Sine;
    double amplitude = 1.0;  // V, peak
    double frequency = 1000.0; // Hz
    double dc = 0.0;         // V
    double phaseDeg = 0.0;
    bool fiftyOhm = false;   // source impedance 50 ohm (else high)
    // 2nd, 3rd, ... harmonic: level in dBc and phase in degrees, added to the wave.
    struct Harmonic {
        double dBc = -1000.0;
        double phaseDeg = 0.0;
    };
    std::vector<Harmonic> harmonics;
    // Square and pulse: fraction of the period high, and the 10-90 % times of the linear edges (s).
    double duty = 0.5;
    double riseTime = 0.0;
    double fallTime = 0.0;
    // Further sines added to the wave.
    struct Tone {
        double amplitude = 0.0;  // V, peak
        double frequency = 0.0;  // Hz
        double phaseDeg = 0.0;
    };
    std::vector<Tone> tones;
};

struct hxsim_cardDesc {
    uint16_t code = 0;       // module code reported by the carrier; 0 = empty position
    uint16_t variant = ('A' << 8) | 'A'; // register 0xFC: two letters, high byte first
    // The rest only matters for a 6620.
    double baseFreq = 1000000.0;
    uint16_t gains[8] = {1, 2, 5, 10, 20, 50, 100, 0};
    bool vrefInterface = true;     // false: the instrument environment has no ifVref
    bool vrefCountPresent = true;  // false: ifVref's count pointer is null
    std::vector<double> vrefs = {0.0, 4.5, 0.45, 0.045, 0.0045, -4.5, -0.45, -0.045, -0.0045};
    QByteArray firmware;
    QByteArray driverRevision;
    double calibrationMs = 2000.0;
    double synchCycleMs = 3.0;
    double externalSynchMs = 1500.0;   // hxsim_NEVER = never
    double externalTriggerMs = 2000.0;
    double externalClockMs = 0.0;
    double externalClockRate = 100000.0;
    double noise = 0.0005;  // V, half-width of the seeded noise
    double noiseRms = 0.0;  // V, rms of the seeded Gaussian noise
    uint32_t seed = 1;
    bool freshNoise = false;  // every start draws new noise (seed mixed with the start's number)
    hxsim_signal channels[4];
    // crosstalk[from][to]: fraction of channel from's signal (its wave, without DC) added to channel to.
    double crosstalk[4][4] = {};
    // A card that reports what it should not ("misbehave" in the file); unset: the true value.
    std::optional<int16_t> badState;       // hx6620_checkAcquisition's state
    std::optional<int32_t> badCheckScans;  // hx6620_checkAcquisition's scans
    std::optional<int32_t> badReadScans;   // hx6620_readAcquisition's scans (the samples stay as they are)
    std::optional<int32_t> badVrefCount;   // ifVref's count
    std::optional<double> badOffsetStep;   // added to every channel offset hx6620_getChanConfig reports
    // Samples hx6620_readAcquisition delivers in place of the true ones.
    struct BadSample {
        int channel = 1;      // 1..4
        int64_t scan = -1;    // scan of the acquisition; -1: every scan
        double value = 0.0;   // NaN and infinities allowed
    };
    std::vector<BadSample> badSamples;
};

struct hxsim_carrierDesc {
    QString id;
    uint16_t model = 0;
    bool interface1 = true;  // false: the environment's interface 1 is null
    std::vector<hxsim_cardDesc> positions; // index 0 = position 1
    std::optional<int32_t> badPositionCount; // position count reported instead of the true one
};

struct hxsim_resourceDesc {
    enum Kind { Vxi, Lxi, Plain };
    QByteArray name;         // as VISA reports it
    QByteArray key;          // normalised name for look-ups
    Kind kind = Plain;
    int carrier = -1;        // index into carriers; -1 for a plain resource
    int16_t slot = 0;
    QByteArray address, hostname, deviceName;
    uint16_t intfType = 0;
    double latencyMs = 0.0;
    int32_t openStatus = 0;
};

struct hxsim_fault {
    QByteArray function;
    int32_t status = 0;
    int call = 0;            // only the n-th matching call (1-based); 0 = not restricted
    int first = 0;           // only the first k matching calls; 0 = not restricted
    QByteArray resource;     // normalised resource name; empty = any
    bool hasAttribute = false;
    uint32_t attribute = 0;
    int seen = 0;            // matching calls so far
};

class hxsim_config
{
public:
    double timeScale = 1.0;
    QByteArray commonRevision = "2.7.4.310 (simulated)";
    QByteArray driverRevision = "1.9.2.4711 (simulated)";
    std::vector<hxsim_resourceDesc> resources;
    std::vector<hxsim_carrierDesc> carriers;
    std::vector<hxsim_fault> faults;
    // A null entry means "no text" (the message function then returns nonzero).
    QMap<int32_t, QByteArray> driverMessages;
    QMap<int32_t, QByteArray> commonMessages;

    hxsim_config();

    // Fills out from a JSON system description; on failure out holds no resources and
    // errors lists "file: field: reason" lines.
    static bool parse(const QByteArray &json, const QString &file, hxsim_config &out, QStringList &errors);

    // The built-in system, as JSON text.
    static const char *defaultSystemJson();

    // Upper-cased name with the board number and "::INSTR" filled in
    // ("tcpip::1.2.3.4" -> "TCPIP0::1.2.3.4::INSTR", "gpib" -> "GPIB0::INSTR"); a normalised
    // name stays as it is.
    static QByteArray normaliseName(const QByteArray &name);

    // Parses a status or code given as a number or as "0x..." text.
    static bool parseStatusText(const QString &text, int32_t &value);
};
