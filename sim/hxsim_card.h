// Run-time state of one simulated 6620 card: settings, acquisition state machine, samples.
// Not thread-safe by itself; the registry serialises access. Times are simulated
// milliseconds (real time divided by the time scale).
#pragma once

#include <cstdint>
#include <vector>

#include "hxsim_config.h"

class hxsim_card
{
public:
    struct Channel {
        int16_t source = 1;    // 0 differential, 1 single-ended, 2 volt ref, 3 ground
        int16_t coupling = 0;  // 1 AC, 0 DC
        uint16_t gain = 1;
        double offset = 0.0;
        int16_t termination = 1; // 1 = 1 Mohm, 0 = 50 ohm
    };

    explicit hxsim_card(const hxsim_cardDesc &desc);

    const hxsim_cardDesc &desc() const { return d; }

    // Every setting back to the power-on default; the acquisition goes Idle.
    void reset();

    // Setters validate everything first and change nothing on error (0 = parameter ok,
    // else the 1-based number of the offending argument, the session counting as 1).
    int setChanConfig(int chan, int32_t source, uint16_t coupling, uint16_t gain, double offset, uint16_t term);
    const Channel &channel(int chan) const { return chans[chan - 1]; }
    int setFEconf(uint16_t clkTerm, double clkThr, uint16_t synchTerm, double synchThr);
    void getFEconf(int16_t &clkTerm, double &clkThr, int16_t &synchTerm, double &synchThr) const;
    int setChanPattern(uint16_t p);
    int setNScans(int32_t n);
    int setITRI(uint16_t src);
    int setSynchSrc(int32_t src);
    int setClockSrc(int32_t src);
    int setDAQmode(int32_t mode);
    int setDecimFactor(int32_t n);

    // Acquisition. start() fails (returns false) when the pattern enables no channel.
    bool start(double now, double vrefOutput);
    void stop(double now);
    void pulse(double now);
    // Makes an external event arrive now, if the started acquisition waits for it:
    // 's' synchronisation (Armed), 't' trigger (Ready, external source), 'c' clock (Running).
    // Returns true when it had an effect.
    bool fire(char event, double now);
    int state(double now) const;
    int32_t scansReady(double now) const;
    // Copies up to the configured scans of the started pattern into buf in the panel's layout
    // (channel blocks of the count read); returns the count. flush empties what was read.
    int32_t read(double now, bool flush, double *buf);

    // Sample k (0-based) of channel chan (1..4) as the started acquisition produces it.
    double sample(int chan, int64_t k) const;
    // Sample rate of the started acquisition (0 when the clock does not run).
    double rate() const;
    // Channel pattern of the started acquisition (0 before the first start).
    uint16_t runPattern() const { return run.pattern; }

    // The grids the card stores values on.
    static double quantiseOffset(double v);
    static double quantiseThreshold(double v);
    static constexpr double thresholdStep = 25.0 / 256.0;

    // Settings as last stored (read by the getters).
    Channel chans[4];
    int16_t clkTerm = 1, synchTerm = 1;
    double clkThr = 0.0, synchThr = 0.0;
    uint16_t pattern = 1;
    int32_t nScans = 100;
    uint16_t trig = 0;
    int32_t synchSrc = 0, clockSrc = 0, mode = 0, decim = 0;
    bool calibrated = false;

private:
    struct Run {
        bool started = false;
        double t0 = 0;          // start time
        double stopAt = hxsim_NEVER;
        double pulseAt = hxsim_NEVER;   // software pulse while Ready
        double triggerAt = hxsim_NEVER; // external trigger made to arrive by fire()
        double clockAt = hxsim_NEVER;   // external clock made to arrive by fire()
        double armEnd = 0, synchEnd = 0;
        int32_t readPos = 0;    // scans already flushed
        Channel chans[4];
        double vref = 0;
        uint16_t pattern = 0;
        int32_t nScans = 0;
        uint16_t trig = 0;
        int32_t clockSrc = 0, mode = 0, decim = 0;
        double rate = 0;
        uint32_t noiseSeed = 0;  // the card's seed, or a new one per start with freshNoise
    };

    double runStart() const;   // relative to t0
    double countStart() const;
    double runEnd() const;
    int32_t acquiredAt(double rel) const;
    double signalAt(int chan, double t) const;

    hxsim_cardDesc d;
    Run run;
    uint32_t starts = 0;
};
