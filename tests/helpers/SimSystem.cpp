/*
 * Drives the simulator through its exported hxsim_ functions, which are looked up by name at each
 * use. Every method copes with a failed lookup by returning a neutral value such as false, 0, -1,
 * NaN or an empty container. Loading a system goes through an environment variable followed by a
 * reload, while the temporary file behind it is kept alive in a static. Text and sample queries
 * call the export twice, first for the size and then for the data.
 */
#include "SimSystem.h"

#include <QDir>
#include <QTemporaryFile>

#include <cmath>
#include <memory>
#include <vector>

#include "hx_binding.h"

namespace {

// F must match the export's real signature, since the cast hides any mismatch from the compiler.
// Callers test the result for null before calling it.
template <typename F>
F fn(const char *name)
{
    return reinterpret_cast<F>(hx_binding::resolve(hx_binding::Driver, name));
}

// Owns the current system file. QTemporaryFile deletes its file when destroyed, so the pointer
// must outlive the load.
std::unique_ptr<QTemporaryFile> &systemFile()
{
    static std::unique_ptr<QTemporaryFile> f;
    return f;
}

bool reload()
{
    auto f = fn<int (*)()>("hxsim_reload");
    return f && f() == 0;
}

} // namespace

bool SimSystem::load(const QByteArray &json)
{
    std::unique_ptr<QTemporaryFile> file(new QTemporaryFile(QDir::tempPath() + "/hxsim_system_XXXXXX.json"));
    // Failing here leaves the previous system and its file in use.
    if (!file->open())
        return false;
    file->write(json);
    // The simulator opens the file by name, so buffered text must be on disk before the reload.
    file->flush();
    qputenv("KORVID_SIM_SYSTEM", QFile::encodeName(file->fileName()));
    // The previous file goes only after the switch.
    systemFile() = std::move(file);
    return reload();
}

bool SimSystem::loadDefault()
{
    qunsetenv("KORVID_SIM_SYSTEM");
    // The variable is unset first, so it never names a deleted file.
    systemFile().reset();
    return reload();
}

QByteArray SimSystem::defaultJson()
{
    auto f = fn<int (*)(char *, int)>("hxsim_defaultSystem");
    if (!f)
        return QByteArray();
    // The first call passes no buffer and returns the text length; one more byte holds the
    // terminator.
    std::vector<char> buf(size_t(f(nullptr, 0)) + 1);
    f(buf.data(), int(buf.size()));
    return QByteArray(buf.data());
}

int SimSystem::callCount(const char *function)
{
    auto f = fn<int (*)(const char *)>("hxsim_callCount");
    // A null name is stopped here because the export takes null as a request for the total, which
    // totalDriverCalls() uses.
    return f && function ? f(function) : 0;
}

int SimSystem::totalDriverCalls()
{
    auto f = fn<int (*)(const char *)>("hxsim_callCount");
    return f ? f(nullptr) : 0;
}

void SimSystem::resetCounts()
{
    if (auto f = fn<void (*)()>("hxsim_resetCounts"))
        f();
}

QString SimSystem::lastArgs(const char *function)
{
    auto f = fn<int (*)(const char *, char *, int)>("hxsim_lastArgs");
    if (!f)
        return QString();
    const int n = f(function, nullptr, 0);
    // Negative means never called and gives a null QString. A call without arguments has length 0
    // and gives an empty string that is not null, so tests can tell them apart with isNull().
    if (n < 0)
        return QString();
    std::vector<char> buf(size_t(n) + 1);
    f(function, buf.data(), int(buf.size()));
    return QString::fromLatin1(buf.data());
}

QStringList SimSystem::callLog()
{
    auto f = fn<int (*)(char *, int)>("hxsim_callLog");
    if (!f)
        return QStringList();
    std::vector<char> buf(size_t(f(nullptr, 0)) + 1);
    f(buf.data(), int(buf.size()));
    // Skipping empty parts makes an empty log an empty list, not a list with one empty line.
    return QString::fromLatin1(buf.data()).split('\n', Qt::SkipEmptyParts);
}

QVector<double> SimSystem::lastRead(int channel)
{
    auto f = fn<int (*)(int, double *, int)>("hxsim_lastRead");
    if (!f)
        return {};
    const int n = f(channel, nullptr, 0);
    // Covers both an error and a channel without samples.
    if (n <= 0)
        return {};
    QVector<double> v(n);
    f(channel, v.data(), n);
    return v;
}

int SimSystem::openSessions()
{
    auto f = fn<int (*)()>("hxsim_openSessions");
    return f ? f() : 0;
}

int SimSystem::openEnvs()
{
    auto f = fn<int (*)()>("hxsim_openEnvs");
    return f ? f() : 0;
}

int SimSystem::maxConcurrentOpens()
{
    auto f = fn<int (*)()>("hxsim_maxConcurrentOpens");
    return f ? f() : 0;
}

double SimSystem::voltRefOutput(const char *resource)
{
    auto f = fn<double (*)(const char *)>("hxsim_voltRefOutput");
    // NaN equals nothing, itself included, so callers need std::isnan() to detect it.
    return f ? f(resource) : std::nan("");
}

bool SimSystem::addFault(const char *function, int status, int call, int first)
{
    auto f = fn<int (*)(const char *, int, int, int)>("hxsim_addFault");
    // The export reports success as 0, which becomes true here.
    return f && f(function, status, call, first) == 0;
}

void SimSystem::clearFaults()
{
    if (auto f = fn<void (*)()>("hxsim_clearFaults"))
        f();
}

int SimSystem::status(const char *text)
{
    const QString s = QString::fromLatin1(text).trimmed();
    bool ok = false;
    // Status codes with the top bit set exceed int, so the digits are read as 64-bit unsigned, cut
    // to 32 bits and reinterpreted: "0xBFFF0015" becomes -1073807339. Text that is not a number
    // gives 0.
    if (s.startsWith("0x", Qt::CaseInsensitive))
        return int(uint32_t(s.mid(2).toULongLong(&ok, 16)));
    return s.toInt(&ok);
}

int SimSystem::fireExternal(const char *event)
{
    auto f = fn<int (*)(const char *)>("hxsim_fireExternal");
    // A missing simulator gives the same -1 as a bad event name.
    return f ? f(event) : -1;
}

QByteArray SimSystem::oneCard(const QByteArray &cardFields, double timeScale, const QByteArray &systemFields)
{
    // Seventeen significant digits carry a double through text without loss.
    QByteArray json = "{\"timeScale\": " + QByteArray::number(timeScale, 'g', 17) + ",\n";
    if (!systemFields.isEmpty())
        json += systemFields + ",\n";
    json += "\"carriers\": [{\"id\": \"one\", \"model\": 6500, \"positions\": [{\"code\": \"0x6620\"";
    // The separating comma is added here, so cardFields must come without a leading or trailing
    // one; systemFields likewise.
    if (!cardFields.isEmpty())
        json += ", " + cardFields;
    json += "}]}],\n\"resources\": [{\"name\": \"" + QByteArray(oneCardResource) +
            "\", \"kind\": \"vxi\", \"carrier\": \"one\", \"slot\": 3}]}";
    return json;
}

QStringList SimSystem::argsOf(const char *function)
{
    QStringList out;
    // The parenthesis belongs to the prefix so that "viOpen" does not also match
    // "viOpenDefaultRM(".
    const QString prefix = QString::fromLatin1(function) + "(";
    for (const QString &line : callLog())
        if (line.startsWith(prefix) && line.endsWith(")"))
            out << line.mid(prefix.size(), line.size() - prefix.size() - 1);
    return out;
}

bool SimSystem::chanConfig(const char *resource, int card, int chan, Channel &out)
{
    auto f = fn<int (*)(const char *, int, int, int *, int *, int *, double *, int *)>("hxsim_peekChanConfig");
    // The export's order differs from the struct's, with offset before termination. The int
    // pointers share a type, so swapping two of them would still compile.
    return f && f(resource, card, chan, &out.source, &out.coupling, &out.gain, &out.offset, &out.termination) == 0;
}

bool SimSystem::feConfig(const char *resource, int card, FrontEnd &out)
{
    auto f = fn<int (*)(const char *, int, int *, double *, int *, double *)>("hxsim_peekFEconf");
    // Terminations are int and thresholds double, in clock, synch order.
    return f && f(resource, card, &out.clockTerm, &out.clockThreshold, &out.synchTerm, &out.synchThreshold) == 0;
}

int SimSystem::acquisitionState(const char *resource, int card)
{
    auto f = fn<int (*)(const char *, int)>("hxsim_peekState");
    // Valid states start at 0, so -1 cannot be mistaken for one.
    return f ? f(resource, card) : -1;
}
