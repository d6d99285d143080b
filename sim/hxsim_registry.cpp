/*
 * Builds the simulator's shared state from the JSON system description and answers look-ups of
 * sessions, environments and cards against it. A load replaces the configuration first and then
 * derives the run-time carriers and cards from it, dropping open sessions and environments on the
 * way. Simulated calls pass through enter, which logs them and decides whether a configured fault
 * replaces their result. Simulated time is real time since the last load divided by the configured
 * scale. Apart from the constructor, the code takes no lock itself, so callers hold the mutex
 * around access to the shared state.
 */
#include "hxsim_registry.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include <atomic>

namespace {
const size_t maxLogLines = 20000;
std::atomic<bool> built{false};
}

bool hxsim_registry::exists()
{
    return built.load();
}

hxsim_registry &hxsim_registry::instance()
{
    static hxsim_registry r;
    return r;
}

hxsim_registry::hxsim_registry()
{
    std::lock_guard<std::mutex> lock(mutex);
    reload();
    // Set last, so exists() stays false while the first load is still running.
    built = true;
}

int hxsim_registry::reload()
{
    // Called with the lock held.
    const QByteArray file = qgetenv("KORVID_SIM_SYSTEM");
    QStringList errors;
    bool ok = true;
    hxsim_config c;
    if (file.isEmpty()) {
        ok = hxsim_config::parse(hxsim_config::defaultSystemJson(), QStringLiteral("(built-in system)"), c, errors);
    } else {
        QFile f(QString::fromLocal8Bit(file));
        if (!f.open(QIODevice::ReadOnly)) {
            errors << QStringLiteral("%1: (file): cannot be read: %2").arg(f.fileName(), f.errorString());
            ok = false;
        } else {
            ok = hxsim_config::parse(f.readAll(), f.fileName(), c, errors);
        }
    }
    for (const QString &e : errors)
        std::fprintf(stderr, "hx_sim: %s\n", e.toLocal8Bit().constData());
    if (!ok) {
        std::fprintf(stderr, "hx_sim: the simulated system has no resources\n");
        std::fflush(stderr);
    }
    // Taken over even after a failed load, so a bad file does not leave the previous system
    // running.
    cfg = c;
    openLogFile();
    ++generation;
    rebuild();
    loadStatus = ok ? 0 : -1;
    return loadStatus;
}

void hxsim_registry::openLogFile()
{
    if (logFile)
        std::fclose(logFile);
    logFile = nullptr;
    const QByteArray path = qgetenv("KORVID_SIM_CALL_LOG");
    if (path.isEmpty())
        return;
    logFile = std::fopen(path.constData(), "a");
    if (!logFile)
        std::fprintf(stderr, "hx_sim: %s: the call log cannot be opened: %s\n", path.constData(), std::strerror(errno));
}

void hxsim_registry::rebuild()
{
    // The handle counter is not reset, so a handle issued before a reload finds no session
    // afterwards.
    sessions.clear();
    envs.clear();
    carriers.clear();
    for (const hxsim_carrierDesc &cd : cfg.carriers) {
        hxsim_carrierState st;
        for (const hxsim_cardDesc &card : cd.positions) {
            if (card.code == 0x6620)
                st.cards.emplace_back(new hxsim_card(card));
            else
                st.cards.emplace_back();
        }
        carriers.push_back(std::move(st));
    }
    epoch = std::chrono::steady_clock::now();
    resetCounts();
}

void hxsim_registry::resetCounts()
{
    counts.clear();
    lastArgs.clear();
    log.clear();
    total = 0;
    // Opens still asleep count towards the new maximum, so it starts at their number and not at
    // zero.
    maxSleepingOpens = sleepingOpens;
    for (hxsim_fault &f : cfg.faults)
        f.seen = 0;
    for (auto &v : lastRead)
        v.clear();
    haveLastRead = false;
}

// With a time scale of 0.1, 50 real ms count as 500 simulated ms.
double hxsim_registry::now() const
{
    const double realMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch).count();
    return realMs / cfg.timeScale;
}

double hxsim_registry::realMs(double ms) const
{
    return ms * cfg.timeScale;
}

void hxsim_registry::sleepReal(double real)
{
    // An infinite delay returns at once, so a caller must handle hxsim_NEVER itself.
    if (real > 0 && std::isfinite(real))
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(real));
}

// Leaves status untouched when no fault fires. Only the in-memory log is capped; the file keeps
// growing.
bool hxsim_registry::enter(const char *function, const QByteArray &args, const QByteArray &resourceKey,
                           int64_t attribute, int32_t &status)
{
    const QByteArray fn(function);
    ++counts[fn];
    ++total;
    lastArgs[fn] = args;
    log.push_back(fn + "(" + args + ")");
    if (log.size() > maxLogLines)
        log.pop_front();
    if (logFile) {
        std::fprintf(logFile, "%s\n", log.back().constData());
        std::fflush(logFile);
    }
    bool fired = false;
    for (hxsim_fault &f : cfg.faults) {
        if (f.function != fn)
            continue;
        if (!f.resource.isEmpty() && f.resource != resourceKey)
            continue;
        if (f.hasAttribute && int64_t(f.attribute) != attribute)
            continue;
        // Counting goes on after a fault has fired, and the first match in the list supplies the
        // status. Two faults on one function with call 1 and call 2 thus fire on successive calls;
        // stopping at the first would delay the second to call 3.
        ++f.seen;
        // call takes precedence over first: call = 3 fires on the third match only, first = 2 on
        // matches one and two, and with both 0 every match fires.
        const bool now = f.call ? f.seen == f.call : (f.first ? f.seen <= f.first : true);
        if (now && !fired) {
            fired = true;
            status = f.status;
        }
    }
    return fired;
}

hxsim_session *hxsim_registry::session(ViSession vi)
{
    auto it = sessions.find(vi);
    return it == sessions.end() ? nullptr : it->second.get();
}

hxsim_card *hxsim_registry::card(int carrier, int position)
{
    if (carrier < 0 || carrier >= int(carriers.size()))
        return nullptr;
    auto &cards = carriers[size_t(carrier)].cards;
    if (position < 1 || position > int(cards.size()))
        return nullptr;
    return cards[size_t(position - 1)].get();
}

hxsim_env *hxsim_registry::env(const hx6500_env *e)
{
    // The pointer serves only as a key and is not dereferenced, so an unknown one simply yields
    // null.
    auto it = envs.find(e);
    return it == envs.end() ? nullptr : it->second.get();
}

const hxsim_resourceDesc *hxsim_registry::resourceByName(const QByteArray &name) const
{
    const QByteArray key = hxsim_config::normaliseName(name);
    for (const hxsim_resourceDesc &r : cfg.resources)
        if (r.key == key)
            return &r;
    return nullptr;
}

void hxsim_registry::destroyEnv(const hx6500_env *e)
{
    envs.erase(e);
}

void hxsim_registry::closeSession(ViSession vi)
{
    auto it = sessions.find(vi);
    if (it == sessions.end())
        return;
    // Taken out of the map before anything else, while s keeps the session alive until the
    // function returns.
    std::unique_ptr<hxsim_session> s = std::move(it->second);
    sessions.erase(it);
    if (s->env)
        destroyEnv(s->env);
    if (s->kind == hxsim_session::Rm) {
        // Closing a resource manager closes what was opened through it.
        std::vector<ViSession> children;
        for (auto &kv : sessions)
            if (kv.second->parent == vi)
                children.push_back(kv.first);
        for (ViSession c : children)
            closeSession(c);
    }
}

// The carrier index is not checked here and must be valid. The registry owns the result until
// destroyEnv or a rebuild.
hx6500_env *hxsim_registry::createEnv(int carrier, int position, bool driverOwned)
{
    std::unique_ptr<hxsim_env> e(new hxsim_env);
    std::memset(&e->env, 0, sizeof e->env);
    std::memset(&e->desc, 0, sizeof e->desc);
    std::memset(&e->if0, 0, sizeof e->if0);
    std::memset(&e->if1, 0, sizeof e->if1);
    const hxsim_carrierDesc &cd = cfg.carriers[size_t(carrier)];
    // An override changes only the reported count; the module codes below still follow the real
    // positions.
    e->desc.positionCount = cd.badPositionCount.value_or(int32_t(cd.positions.size()));
    e->desc.carrierModel = cd.model;
    for (size_t p = 0; p < cd.positions.size() && p < hx6500_MAX_POSITIONS; ++p)
        e->desc.moduleCode[p] = cd.positions[p].code;
    e->env.carrier = &e->desc;
    e->env.getInterface = hxsim_if_getInterface;
    e->if1.readReg = hxsim_if_readReg;
    e->carrier = carrier;
    e->position = position;
    e->driverOwned = driverOwned;
    // Read before the move empties e. The object itself stays where it is on the heap, so the
    // address remains valid as key and as result.
    hx6500_env *key = &e->env;
    envs[key] = std::move(e);
    return key;
}
