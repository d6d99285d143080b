// Process-wide state of the simulator: the loaded system, the run-time carriers and cards,
// the open sessions and environments, call counters and fault injection.
// Every member is guarded by mutex; waits happen outside it.
#pragma once

#include <QByteArray>
#include <QHash>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "hx6500_types.h"
#include "hx6620_types.h"
#include "hxsim_card.h"
#include "hxsim_config.h"

// Environment of the common library: the records the panel reads by offset, plus what the
// simulator needs to serve the interface functions.
struct hxsim_env {
    hx6500_env env;
    hx6500_carrierDesc desc;
    hx6500_interface1 if0;
    hx6500_interface1 if1;
    int carrier = -1;
    int position = 0;        // the card of a driver session; 0 for an environment of hx6500_openEnv
    bool driverOwned = false;
};

// The functions the records point to (defined with the exports).
extern "C" {
void *hxsim_if_getInterface(hx6500_env *env, ViInt32 index, ViInt32 flag);
ViStatus hxsim_if_readReg(hx6500_env *env, ViInt32 card, ViInt32 reg, ViUInt16 *value);
ViStatus hxsim_if_setVoltRefOutput(hx6500_env *env, ViReal64 value);
}

struct hxsim_session {
    enum Kind { Rm, Find, Resource, Driver };
    Kind kind = Rm;
    ViSession parent = 0;    // the resource manager of a find list or resource session
    int resource = -1;
    std::vector<QByteArray> found;
    size_t next = 0;
    // Driver sessions.
    int carrier = -1;
    int position = 0;
    hx6500_env *env = nullptr;
    std::unique_ptr<hx6620_instEnv> inst;
    hx6500_ifVref vref;
    int32_t vrefCount = 0;
    std::vector<double> vrefValues;
};

struct hxsim_carrierState {
    std::vector<std::unique_ptr<hxsim_card>> cards; // null where no 6620 sits
    double vrefOutput = 0.0;
};

class hxsim_registry
{
public:
    static hxsim_registry &instance();
    // True once instance() has built the registry (which loads the system).
    static bool exists();

    // Re-reads KORVID_SIM_SYSTEM (built-in system when unset or empty) and drops everything.
    // Returns 0, or -1 when the file was bad (the system then has no resources).
    int reload();
    int loadStatus = 0;  // result of the last reload

    // Simulated milliseconds since the system was loaded.
    double now() const;
    // Real milliseconds of ms simulated ones; lock held (the time scale changes on reload).
    double realMs(double ms) const;
    // Waits that many real milliseconds; call without the lock.
    static void sleepReal(double realMs);

    // Counts the call, records its arguments and checks the faults; lock held.
    // Returns true when a fault fires, with its status in status.
    bool enter(const char *function, const QByteArray &args, const QByteArray &resourceKey, int64_t attribute,
               int32_t &status);

    ViSession newHandle() { return nextHandle++; }
    hxsim_session *session(ViSession vi);
    hxsim_card *card(int carrier, int position);
    hxsim_env *env(const hx6500_env *e);
    hx6500_env *createEnv(int carrier, int position, bool driverOwned);
    void destroyEnv(const hx6500_env *e);
    void closeSession(ViSession vi);
    const hxsim_resourceDesc *resourceByName(const QByteArray &name) const;

    void resetCounts();

    std::mutex mutex;
    hxsim_config cfg;
    int generation = 0;
    std::vector<hxsim_carrierState> carriers;
    std::map<ViSession, std::unique_ptr<hxsim_session>> sessions;
    std::map<const hx6500_env *, std::unique_ptr<hxsim_env>> envs;
    QHash<QByteArray, int> counts;
    QHash<QByteArray, QByteArray> lastArgs;
    std::deque<QByteArray> log;
    // KORVID_SIM_CALL_LOG: every call is appended to this file as well (another process's calls
    // can be compared then); null when the variable is unset.
    std::FILE *logFile = nullptr;
    int total = 0;
    int sleepingOpens = 0;
    int maxSleepingOpens = 0;
    // Samples of the last readAcquisition, per channel 1..4 (empty when not in the pattern).
    std::vector<double> lastRead[4];
    bool haveLastRead = false;

private:
    hxsim_registry();
    void rebuild();
    void openLogFile();

    ViSession nextHandle = 0x1001;
    std::chrono::steady_clock::time_point epoch;
};
