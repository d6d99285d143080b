// Facts of the 6620 card that the program's layers share: input range, record size, channels,
// decimation and the base sampling frequency. Header only; any layer may include it.
#pragma once

namespace hx6620_cardFacts {

// Peak input voltage at gain 1: the input range is -fullScale .. +fullScale volts.
constexpr double fullScale = 10.24;
// Input channels of the card, numbered 1..channels in texts and 0..channels-1 in bit patterns.
constexpr int channels = 4;
// The largest record the card holds per channel; a read never delivers more scans than this.
constexpr int maxScans = 65536;
// The largest scan count the acquisition settings accept ("Scans to Collect").
constexpr int maxScanSetting = 65534;
// Decimation exponent N (the rate is the base frequency / 2^N): smallest and largest.
constexpr int minDecim = 0;
constexpr int maxDecim = 10;
// Base sampling frequency of the standard variant, assumed when a card cannot tell its own.
constexpr double defaultBaseFreq = 625000.0;
// Base sampling frequency of the fast variant (model letter B).
constexpr double fastBaseFreq = 1000000.0;
// Rate of the demo's synthetic records, whatever the decimation.
constexpr double demoSampleRate = 1000000.0;
// Entries of the card's gain table.
constexpr int gainCount = 8;
// Offset range of a channel's front end, volts.
constexpr double minOffset = -5.0;
constexpr double maxOffset = 4.9;
// Poll interval of a running acquisition, milliseconds.
constexpr int pollIntervalMs = 50;

} // namespace hx6620_cardFacts
