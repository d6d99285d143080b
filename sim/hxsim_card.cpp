/*
 * Simulates a four-channel acquisition card without threads or timers: callers pass in the current
 * time, and state and scan counts are worked out from it on demand. Setters validate and store
 * settings, then start() copies them into a run record along with the expected phase times. After
 * that, pulse(), fire() and stop() only move those times, and state(), scansReady() and read()
 * derive their answers from them. Sample values are computed from the scan index, so nothing is
 * buffered. Times are in milliseconds, and those held in the run are relative to its start.
 */
#include "hxsim_card.h"

#include <algorithm>
#include <cmath>

#include "hx6620_cardFacts.h"

namespace facts = hx6620_cardFacts;

namespace {

const double pi = 3.141592653589793;
const double eps = 1e-9;

// Deterministic noise in [-1, 1) from (seed, channel, scan).
double hashNoise(uint32_t seed, int chan, int64_t k, uint32_t salt)
{
    uint64_t z = (uint64_t(seed) << 32) ^ (uint64_t(uint32_t(chan)) << 56) ^ uint64_t(k) ^ (uint64_t(salt) << 48);
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The top 53 bits divided by 2^52 give [0, 2), which the subtraction shifts to [-1, 1).
    return double(z >> 11) / double(1ULL << 52) - 1.0;
}

// Deterministic standard Gaussian noise from (seed, channel, scan), by Box-Muller.
double gaussNoise(uint32_t seed, int chan, int64_t k)
{
    // Flipping the interval keeps zero out, so the logarithm below stays finite. The two salts
    // make u1 and u2 separate draws for the same scan.
    const double u1 = 1.0 - (hashNoise(seed, chan, k, 0x6A55) + 1.0) / 2.0;  // (0, 1]
    const double u2 = (hashNoise(seed, chan, k, 0x6A56) + 1.0) / 2.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * pi * u2);
}

} // namespace

hxsim_card::hxsim_card(const hxsim_cardDesc &desc) : d(desc)
{
    // Needs d to be initialised already, because reset() takes the default gain from it.
    reset();
}

// Also discards the current run, so state() goes back to 0. The count of starts is kept, so fresh
// noise seeds carry on rather than repeat.
void hxsim_card::reset()
{
    for (Channel &c : chans) {
        c = Channel();
        c.gain = d.gains[0];
    }
    clkTerm = synchTerm = 1;
    clkThr = synchThr = 0.0;
    pattern = 1;
    nScans = 100;
    trig = 0;
    synchSrc = clockSrc = mode = decim = 0;
    run = Run();
}

double hxsim_card::quantiseOffset(double v)
{
    // 5 mV steps: every stored value has at most three decimals.
    return std::round(v * 200.0) / 200.0;
}

double hxsim_card::quantiseThreshold(double v)
{
    // Steps of 25/256 V, kept inside the comparator's range -2.0 .. 3.5 V.
    double k = std::round(v / thresholdStep);
    // Rounding the limits inwards keeps the result on a step within range: -2.0 V is step -20.48,
    // so the lowest is -20 (-1.953125 V), and 3.5 V is step 35.84, so the highest is 35
    // (3.41796875 V).
    k = std::max(k, std::ceil(-2.0 / thresholdStep));
    k = std::min(k, std::floor(3.5 / thresholdStep));
    return k * 25.0 / 256.0;
}

// An error code is the position of the offending argument plus one, and 0 means success. All
// checks come before the first store, so a rejected call leaves the channel unchanged.
int hxsim_card::setChanConfig(int chan, int32_t source, uint16_t coupling, uint16_t gain, double offset,
                              uint16_t term)
{
    if (chan < 1 || chan > 4)
        return 2;
    if (source < 0 || source > 3)
        return 3;
    if (coupling > 1)
        return 4;
    bool gainOk = gain == d.gains[0];
    // Zero entries in the gain table are skipped, so a gain of 0 passes only if it is the first
    // entry.
    for (uint16_t g : d.gains)
        if (g != 0 && g == gain)
            gainOk = true;
    if (!gainOk)
        return 5;
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    if (!(offset >= facts::minOffset - eps && offset <= facts::maxOffset + eps))
        return 6;
    if (term > 1)
        return 7;
    Channel &c = chans[chan - 1];
    c.source = int16_t(source);
    c.coupling = int16_t(coupling);
    c.gain = gain;
    // The check above tolerates eps beyond the limits, so the rounded value is clamped back into
    // them.
    c.offset = std::min(facts::maxOffset, std::max(facts::minOffset, quantiseOffset(offset)));
    c.termination = int16_t(term);
    return 0;
}

int hxsim_card::setFEconf(uint16_t ct, double cthr, uint16_t st, double sthr)
{
    if (ct > 1)
        return 2;
    if (!(cthr >= -2.0 - eps && cthr <= 3.5 + eps))
        return 3;
    if (st > 1)
        return 4;
    if (!(sthr >= -2.0 - eps && sthr <= 3.5 + eps))
        return 5;
    clkTerm = int16_t(ct);
    // The rounded threshold is what getFEconf() reports, so it can differ from the request: 1.0 V
    // is stored as 0.9765625 V.
    clkThr = quantiseThreshold(cthr);
    synchTerm = int16_t(st);
    synchThr = quantiseThreshold(sthr);
    return 0;
}

void hxsim_card::getFEconf(int16_t &ct, double &cthr, int16_t &st, double &sthr) const
{
    ct = clkTerm;
    cthr = clkThr;
    st = synchTerm;
    sthr = synchThr;
}

int hxsim_card::setChanPattern(uint16_t p)
{
    if (p > 15)
        return 2;
    pattern = p;
    return 0;
}

int hxsim_card::setNScans(int32_t n)
{
    if (n < 0 || n > facts::maxScans)
        return 2;
    nScans = n;
    return 0;
}

int hxsim_card::setITRI(uint16_t src)
{
    // Accepts 0, 2, 3 and 4; zero selects the software pulse as trigger.
    if (src == 1 || src > 4)
        return 2;
    trig = src;
    return 0;
}

int hxsim_card::setSynchSrc(int32_t src)
{
    if (src < 0 || src > 1)
        return 2;
    synchSrc = src;
    return 0;
}

int hxsim_card::setClockSrc(int32_t src)
{
    if (src < 0 || src > 1)
        return 2;
    clockSrc = src;
    return 0;
}

int hxsim_card::setDAQmode(int32_t m)
{
    if (m < 0 || m > 1)
        return 2;
    mode = m;
    return 0;
}

int hxsim_card::setDecimFactor(int32_t n)
{
    if (n < facts::minDecim || n > facts::maxDecim)
        return 2;
    decim = n;
    return 0;
}

// Returns false when no channel is enabled, leaving any earlier run as it was. Otherwise the
// settings are copied, so later setter calls affect only the next start.
bool hxsim_card::start(double now, double vrefOutput)
{
    if ((pattern & 0xF) == 0)
        return false;
    run = Run();
    run.started = true;
    run.t0 = now;
    for (int i = 0; i < 4; ++i)
        run.chans[i] = chans[i];
    run.vref = vrefOutput;
    run.pattern = pattern;
    run.nScans = nScans;
    run.trig = trig;
    run.clockSrc = clockSrc;
    run.mode = mode;
    run.decim = decim;
    // The internal rate halves with each decimation step: decim 3 divides the base frequency by 8.
    run.rate = clockSrc == 0 ? d.baseFreq / double(1 << decim) : d.externalClockRate;
    // Zero marks an unusable rate; runEnd() and acquiredAt() test for it before dividing or
    // counting.
    if (!(run.rate > 0) || !std::isfinite(run.rate))
        run.rate = 0;
    run.armEnd = synchSrc == 0 ? 0.0 : d.externalSynchMs;
    run.synchEnd = run.armEnd + d.synchCycleMs;
    ++starts;
    run.noiseSeed = d.freshNoise ? d.seed ^ (starts * 0x9E3779B9u) : d.seed;
    return true;
}

double hxsim_card::rate() const
{
    return run.rate;
}

// Mode 0 begins as soon as the synch cycle ends. Otherwise it waits for pulse(), or for the
// earlier of the scheduled external trigger and one sent through fire().
double hxsim_card::runStart() const
{
    if (run.mode == 0)
        return run.synchEnd;
    if (run.trig == 0)
        return run.pulseAt;
    return std::min(run.synchEnd + d.externalTriggerMs, run.triggerAt);
}

// With an external clock, scans begin later than the run itself, at the scheduled clock or an
// earlier fire('c').
double hxsim_card::countStart() const
{
    const double rs = runStart();
    return run.clockSrc == 0 ? rs : std::min(rs + d.externalClockMs, run.clockAt);
}

double hxsim_card::runEnd() const
{
    // A run of no scans ends the moment it begins, so state() goes straight from 3 or earlier to
    // 5.
    if (run.nScans == 0)
        return runStart();
    if (run.rate <= 0)
        return hxsim_NEVER;
    return countStart() + double(run.nScans) * 1000.0 / run.rate;
}

int32_t hxsim_card::acquiredAt(double rel) const
{
    const double cs = countStart();
    if (!(rel >= cs) || run.rate <= 0)
        return 0;
    // The small addition stops rounding error from losing a scan that has just completed. At 1000
    // scans per second, 5 ms after the count starts gives 5.
    const double n = std::floor((rel - cs) * run.rate / 1000.0 + 1e-9);
    // Comparing as double first keeps a huge count from overflowing the int32_t cast.
    return n >= run.nScans ? run.nScans : int32_t(n);
}

// Returns 0 with no run, 1 awaiting synch, 2 in the synch cycle, 3 awaiting the trigger, 4 running
// and 5 ended. The stop test comes first, since a stop overrides every phase.
int hxsim_card::state(double now) const
{
    if (!run.started)
        return 0;
    const double rel = now - run.t0;
    if (rel >= run.stopAt)
        return 5;
    if (rel < run.armEnd)
        return 1;
    if (rel < run.synchEnd)
        return 2;
    if (rel < runStart())
        return 3;
    if (rel < runEnd())
        return 4;
    return 5;
}

void hxsim_card::stop(double now)
{
    if (!run.started)
        return;
    const double rel = now - run.t0;
    // A later stop cannot extend a run that was stopped earlier.
    if (rel < run.stopAt)
        run.stopAt = rel;
}

void hxsim_card::pulse(double now)
{
    if (!run.started || run.mode != 1 || run.trig != 0)
        return;
    // Storing the time moves the run out of state 3, so a second pulse has no effect.
    if (state(now) == 3)
        run.pulseAt = now - run.t0;
}

bool hxsim_card::fire(char event, double now)
{
    if (!run.started)
        return false;
    const double rel = now - run.t0;
    const int st = state(now);
    if (event == 's' && st == 1) {
        run.armEnd = rel;
        // start() derived synchEnd from the scheduled arming time, so an early synch must move
        // both.
        run.synchEnd = rel + d.synchCycleMs;
        return true;
    }
    if (event == 't' && st == 3 && run.mode == 1 && run.trig != 0) {
        run.triggerAt = rel;
        return true;
    }
    // State 4 includes the wait for the external clock, hence the extra test that counting has not
    // begun.
    if (event == 'c' && st == 4 && run.clockSrc == 1 && rel < countStart()) {
        run.clockAt = rel;
        return true;
    }
    return false;
}

int32_t hxsim_card::scansReady(double now) const
{
    if (!run.started)
        return 0;
    const double rel = std::min(now - run.t0, run.stopAt);
    // Scans taken after the end of the run are the full count.
    const int32_t n = rel >= runEnd() ? run.nScans : acquiredAt(rel);
    return std::max(0, n - run.readPos);
}

// Fills buf with one block of n values per enabled channel, packed in channel order: pattern 5
// with n = 100 puts channel 1 at 0..99 and channel 3 at 100..199. The buffer must hold them all.
// Without flush the same scans are returned again; with flush and a null buffer they are
// discarded.
int32_t hxsim_card::read(double now, bool flush, double *buf)
{
    const int32_t n = scansReady(now);
    if (n > 0 && buf) {
        int block = 0;
        for (int c = 1; c <= 4; ++c) {
            if (!(run.pattern & (1u << (c - 1))))
                continue;
            double *out = buf + size_t(block) * size_t(n);
            for (int32_t j = 0; j < n; ++j)
                out[j] = sample(c, int64_t(run.readPos) + j);
            for (const hxsim_cardDesc::BadSample &b : d.badSamples) {
                if (b.channel != c)
                    continue;
                // Converts an absolute scan number to an index in this block: with readPos 100,
                // scan 103 lands at 3. A negative scan number marks the whole channel. Scans
                // outside the block are skipped by the loop bounds.
                const int64_t first = b.scan < 0 ? 0 : b.scan - int64_t(run.readPos);
                const int64_t last = b.scan < 0 ? int64_t(n) : first + 1;
                for (int64_t j = std::max<int64_t>(first, 0); j < last && j < n; ++j)
                    out[j] = b.value;
            }
            ++block;
        }
    }
    if (flush)
        run.readPos += n;
    return n;
}

double hxsim_card::signalAt(int chan, double t) const
{
    const hxsim_signal &s = d.channels[chan - 1];
    const double x = 2.0 * pi * s.frequency * t + s.phaseDeg * pi / 180.0;
    double overtones = 0.0;
    for (size_t i = 0; i < s.harmonics.size(); ++i) {
        const hxsim_signal::Harmonic &h = s.harmonics[i];
        // Entry 0 is the second harmonic, hence i + 2. Levels are relative to the fundamental: -20
        // dBc gives a tenth of its amplitude.
        overtones += s.amplitude * std::pow(10.0, h.dBc / 20.0) * std::sin(double(i + 2) * x + h.phaseDeg * pi / 180.0);
    }
    switch (s.wave) {
    case hxsim_signal::Sine:
        return s.amplitude * std::sin(x) + overtones;
    case hxsim_signal::Square:
        return (std::sin(x) >= 0 ? s.amplitude : -s.amplitude) + overtones;
    case hxsim_signal::Triangle:
        // asin(sin(x)) is a triangle between -pi/2 and pi/2, and 2/pi scales it to unit height.
        return s.amplitude * (2.0 / pi) * std::asin(std::sin(x)) + overtones;
    case hxsim_signal::Dc:
        return 0.0;
    case hxsim_signal::Noise:
        break;
    }
    // Uses the fixed seed, so this waveform repeats from run to run even when the added noise is
    // fresh.
    return s.amplitude * hashNoise(d.seed, chan, int64_t(std::llround(t * 1e9)), 0x5EED);
}

double hxsim_card::sample(int chan, int64_t k) const
{
    const Channel &c = run.chans[chan - 1];
    const hxsim_signal &s = d.channels[chan - 1];
    // Time follows the scan's position in the whole run, so the waveform continues smoothly across
    // separate reads.
    const double t = run.rate > 0 ? double(k) / run.rate : 0.0;
    double v = 0.0;
    if (c.source == 0 || c.source == 1) {
        v = signalAt(chan, t);
        if (c.coupling == 0)
            v += s.dc;
        // Halves the signal together with its DC part; the channel offset is added afterwards and
        // so is not halved.
        if (c.termination == 0 && s.fiftyOhm)
            v *= 0.5;
        if (c.source == 1)
            v += c.offset;
    } else if (c.source == 2) {
        v = run.vref;
    }
    v += d.noise * hashNoise(run.noiseSeed, chan, k, 0);
    if (d.noiseRms > 0.0)
        v += d.noiseRms * gaussNoise(run.noiseSeed, chan, k);
    // Clipping comes after the noise, so noise cannot push a sample past full scale. A gain of 4
    // leaves a quarter of the range, and a gain of 0 counts as 1 to avoid dividing by zero.
    const double range = facts::fullScale / double(c.gain ? c.gain : 1);
    return std::max(-range, std::min(range, v));
}
