// Test access to the simulated instrument (library hx_sim, loaded through hx_binding):
// load a system described as JSON, read call counters and the arguments of the last calls,
// inject faults, read the samples the simulator delivered. The JSON schema and every
// control function are described in sim/README.md.
//
// Typical use:
//     QVERIFY(SimSystem::load(R"({"timeScale": 0.001, "carriers": [...], "resources": [...]})"));
//     SimSystem::resetCounts();
//     ... drive the panel ...
//     QCOMPARE(SimSystem::callCount("hx6620_setNScans"), 1);
//     QCOMPARE(SimSystem::lastArgs("hx6620_setNScans"), QString("100"));
//
// load() drops every session of the simulator: load before the panel opens its session.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class SimSystem
{
public:
    // Writes json to a temporary file, points KORVID_SIM_SYSTEM at it and reloads the
    // simulator (sessions dropped, counters and faults reset). False when the simulator
    // cannot be found or rejects the file (it then prints why on stderr and has no resources).
    static bool load(const QByteArray &json);
    // Unsets KORVID_SIM_SYSTEM and reloads the built-in system.
    static bool loadDefault();
    // The built-in system as JSON text (to derive variants from).
    static QByteArray defaultJson();

    // Calls of one exported function since the last load/resetCounts (0 if never called).
    // Names are the exported names ("viOpen", "hx6620_setChanConfig", "hx6500_openEnv"); the
    // functions reached through the records count as "hx6500_getInterface",
    // "hx6500_readReg" and "hx6500_setVoltRefOutput".
    static int callCount(const char *function);
    // Sum over every VISA, driver and common-library function (vi*, hx6620_*, hx6500_*).
    static int totalDriverCalls();
    // Zeroes counters, last arguments, the call log, the fault call counts and the last read.
    static void resetCounts();
    // Input arguments of the last call of function after its session, ", "-separated
    // (e.g. "1, 1, 0, 20, 0.5, 1" for hx6620_setChanConfig; "0x3FFF000A" for viGetAttribute);
    // a null QString when the function was not called.
    static QString lastArgs(const char *function);
    // Every call since the last reset, in order, as "function(args)" (at most the last 20000).
    static QStringList callLog();

    // The input arguments of every call of function since the last reset, in order (from the
    // call log), e.g. the four hx6620_setChanConfig calls of the front-end dialog.
    static QStringList argsOf(const char *function);

    // What a card holds now, read without counting a call. False for an unknown resource,
    // a position without a 6620 or a channel outside 1..4.
    struct Channel {
        int source = -1, coupling = -1, gain = -1, termination = -1;
        double offset = 0;
    };
    static bool chanConfig(const char *resource, int card, int chan, Channel &out);
    struct FrontEnd {
        int clockTerm = -1, synchTerm = -1;
        double clockThreshold = 0, synchThreshold = 0;
    };
    static bool feConfig(const char *resource, int card, FrontEnd &out);
    // Acquisition state 0..5 of a card now; -1 for no such card.
    static int acquisitionState(const char *resource, int card);

    // Samples of channel 1..4 that the last hx6620_readAcquisition delivered (empty when the
    // channel was not in the pattern or nothing was read).
    static QVector<double> lastRead(int channel);

    // Sessions open in the simulator (resource managers, find lists, resources, drivers).
    static int openSessions();
    // Environments opened by hx6500_openEnv and not yet closed.
    static int openEnvs();
    // Largest number of viOpen/hx6620_init calls waiting their latency at the same time
    // since the last reset.
    static int maxConcurrentOpens();
    // The carrier's reference output (last setVoltRefOutput) of the carrier behind resource;
    // NaN for an unknown resource.
    static double voltRefOutput(const char *resource);

    // Adds a fault at run time: function returns status on its call-th call (call > 0), on its
    // first `first` calls (first > 0), or on every call (both 0). Removed by load/clearFaults.
    static bool addFault(const char *function, int status, int call = 0, int first = 0);
    static void clearFaults();

    // Makes an external event arrive now on every card waiting for it: "synch", "trigger" or
    // "clock" (see sim/README.md). Returns the number of cards affected, -1 on a bad name.
    static int fireExternal(const char *event);

    // A system with one VXI carrier (model 6500) in slot 3, resource oneCardResource, holding a
    // 6620 in position 1; cardFields are extra JSON fields of that card (e.g.
    // "\"baseFreq\": 625000, \"gains\": [1, 2, 5]"), systemFields extra top-level fields
    // (e.g. "\"faults\": [...]"). Auto Find lists exactly this one card.
    static QByteArray oneCard(const QByteArray &cardFields = QByteArray(), double timeScale = 0.001,
                              const QByteArray &systemFields = QByteArray());
    static constexpr const char *oneCardResource = "VXI0::3::INSTR";

    // A status written as the simulator's README does ("0xBFFF0015") as a ViStatus value.
    static int status(const char *hexOrDecimal);
};
