// The simulator's system file. Arbitrary bytes and, through the custom mutator, changes to
// the structure of a valid file (values swapped for edge values, fields dropped or copied,
// arrays grown) so that the search stays inside well-formed JSON. No crash, no leak; a
// refused file names its faults in lines "file: field: reason"; names normalise idempotently.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "hxsim_config.h"

// Feeds bytes to hxsim_config::parse and aborts when the result, the error list and the resource
// names do not agree with each other. The custom mutator parses its input, lets mutate walk down
// to one place of the tree and change it, often to something from edgeValue, and writes the tree
// back as compact JSON. Bytes that do not parse, and about one in eight that do, go to libFuzzer's
// own byte mutation instead, so malformed text is still tried.
extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "system file: %s\n  %s\n", what, qPrintable(detail));
    std::abort();
}

QJsonValue edgeValue(std::minstd_rand &rng)
{
    static const char *const texts[] = {"0x6620", "0xBFFF0015", "nan", "inf", "-inf", "", "GPIB", "gpib::instr",
                                        "tcpip::1.2.3.4", "VXI0::3::INSTR", "sine", "dc", "50", "vxi", "lxi",
                                        "plain", "rack", "0x", "0xFFFFFFFFFFFF", "-0x1"};
    static const double numbers[] = {0, -1, 1, 3, 8, 9, 32767, 65536, 70000, 2147483647.0, -2147483648.0,
                                     4294967296.0, 1e-310, 1e308, -1e308, 0.5, 1e9};
    // Each of the six kinds is about equally likely, whatever type the field had before. An empty
    // object is no dead end: a later mutate that reaches it gives it a key.
    switch (rng() % 6) {
    case 0:
        return QJsonValue(texts[rng() % (sizeof texts / sizeof *texts)]);
    case 1:
        return QJsonValue(numbers[rng() % (sizeof numbers / sizeof *numbers)]);
    case 2:
        return QJsonValue(QJsonValue::Null);
    case 3:
        return QJsonValue(bool(rng() % 2));
    case 4:
        return QJsonValue(QJsonArray{1, 2, 5});
    default:
        return QJsonValue(QJsonObject());
    }
}

// Changes one place of the tree, reached by a random walk from the root.
QJsonValue mutate(const QJsonValue &v, std::minstd_rand &rng, int depth)
{
    if (v.isObject()) {
        // Qt's JSON containers are values, so o is a copy; a change made deeper down reaches the
        // root only because each level inserts the returned child and returns itself.
        QJsonObject o = v.toObject();
        // An empty object has to leave through this branch, as the modulo by the number of keys
        // below would divide by zero. Inserting a key that is already there replaces its value.
        if (o.isEmpty() || rng() % 8 == 0) {
            static const char *const keys[] = {"misbehave", "faults", "resources", "positions", "carriers",
                                               "code", "name", "carrier", "slot", "kind", "baseFreq", "gains",
                                               "vrefs", "checkScans", "readScans", "state", "vrefCount",
                                               "timeScale", "latencyMs", "first", "call", "status", "function"};
            o.insert(keys[rng() % (sizeof keys / sizeof *keys)], edgeValue(rng));
            return o;
        }
        const QStringList keys = o.keys();
        const QString key = keys[int(rng() % unsigned(keys.size()))];
        // One draw in six removes the field, one replaces it whole, and the other four go a level
        // deeper, so changes also land well inside nested content.
        switch (rng() % 6) {
        case 0:
            o.remove(key);
            break;
        case 1:
            o.insert(key, edgeValue(rng));
            break;
        default:
            o.insert(key, mutate(o.value(key), rng, depth + 1));
            break;
        }
        return o;
    }
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        if (a.isEmpty()) {
            a.append(edgeValue(rng));
            return a;
        }
        const int i = int(rng() % unsigned(a.size()));
        switch (rng() % 6) {
        case 0:
            a.removeAt(i);
            break;
        case 1:
            // The copy is identical, names included, so this also yields lists with repeated
            // entries.
            a.append(a.at(i));
            break;
        default:
            a.replace(i, mutate(a.at(i), rng, depth + 1));
            break;
        }
        return a;
    }
    // A leaf below the root is replaced each time; a bare scalar as the root would be kept half
    // the time. The walk ends here at the latest, or earlier at an empty container.
    return depth > 0 || rng() % 2 ? edgeValue(rng) : v;
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand rng(seed);
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(size)), &error);
    // The parse result is tested first, so the random draw is spent only on valid JSON.
    if (error.error != QJsonParseError::NoError || rng() % 8 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    const QJsonValue changed = mutate(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()), rng, 0);
    // mutate returns an object for an object and an array for an array, so the root keeps its kind
    // and one of these two conversions fits.
    const QByteArray out = changed.isObject() ? QJsonDocument(changed.toObject()).toJson(QJsonDocument::Compact)
                                              : QJsonDocument(changed.toArray()).toJson(QJsonDocument::Compact);
    // data has not been written to yet, so the fallback still works on the original input. The
    // copy below relies on this test, since the buffer holds no more than maxSize bytes.
    if (size_t(out.size()) > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.constData(), size_t(out.size()));
    return size_t(out.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), int(size));
    hxsim_config config;
    QStringList errors;
    const QString file = QStringLiteral("system.json");
    const bool ok = hxsim_config::parse(json, file, config, errors);
    // Catches both directions: a success that reports errors and a refusal that gives no reason.
    if (ok != errors.isEmpty())
        fail("success and the error list disagree", errors.join(QLatin1Char('|')));
    // config starts out fresh, so resources found after a refusal were put there by the failed
    // parse. It also means that the loop over resources further down has work only for accepted
    // files.
    if (!ok && !config.resources.empty())
        fail("a refused file leaves resources", QString::number(config.resources.size()));
    for (const QString &e : errors) {
        // The file name is just the label handed to parse along with the bytes; each line has to
        // start with "system.json: ".
        if (!e.startsWith(file + QStringLiteral(": ")))
            fail("error line without the file name", e);
        if (e.contains(QLatin1Char('\n')) || e.contains(QLatin1Char('\r')))
            fail("error spans more than one line", e);
    }
    for (const hxsim_resourceDesc &r : config.resources) {
        const QByteArray once = hxsim_config::normaliseName(r.name);
        // Normalising a second time must change nothing, otherwise a name and its stored key could
        // stop matching after another pass.
        if (hxsim_config::normaliseName(once) != once)
            fail("name normalisation not idempotent", QString::fromLatin1(r.name + " -> " + once));
        if (r.key != once)
            fail("resource key is not the normalised name", QString::fromLatin1(r.name + " -> " + r.key));
    }
    // Any text as a name, too.
    const QByteArray once = hxsim_config::normaliseName(json.left(64));
    // Here the first 64 bytes of the raw input, or fewer if it is shorter, serve as the name, so
    // refused and empty inputs exercise the normalisation as well.
    if (hxsim_config::normaliseName(once) != once)
        fail("name normalisation not idempotent", QString::fromLatin1(json.left(64) + " -> " + once));
    return 0;
}
