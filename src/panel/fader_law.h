// The fader law: fader positions 0..1 to gains in dB and back, and the read-out beside the fader.
// 72 dB over the fader's travel, position 5/6 is exactly 0 dB, the bottom is silence.
#pragma once

#include <optional>
#include <string>

namespace tavrin::panel {

inline constexpr double kFaderSpanDb = 72.0;
inline constexpr double kFaderFloorDb = -60.0;
// The double nearest 5/6, as the law computes it: (0 + 60) / 72.
inline constexpr double kUnityPosition = (0.0 - kFaderFloorDb) / kFaderSpanDb;
inline constexpr double kSilencePosition = 0.001;
inline constexpr float kSilentGainDb = -100.0F;
inline constexpr float kReadoutSilenceDb = -99.0F;
inline constexpr float kBoostThresholdDb = 0.05F;
// A moved fader within this many dB of 0 dB lands on 0 dB.
inline constexpr double kDetentDb = 0.6;

float gainForPosition(double position);
double positionForGain(float gainDb);
// The gain the panel holds, and writes back unless the user moves the fader, for one the driver
// reported: exactly that gain, wherever the fader can show it or not, for the driver keeps
// what the panel does not change; only an infinite one, which no driver holds, is taken as the
// fader's end on its side.
float heldGain(float reportedDb);
// The position a moved fader settles on: the unity position inside the detent, else unchanged.
double detented(double position);
// "-∞" for silence, else the gain with a sign and one decimal ("+0.0", "-6.0", "+12.0"). UTF-8.
std::string readoutText(float gainDb);
bool isBoost(float gainDb);

// What assistive technology reads as the fader's value: the read-out and its unit ("-6.0 dB",
// "-\u221E dB"), in both languages. UTF-8.
std::string valueText(float gainDb);
// The position for a gain asked for through assistive technology, validated as any input: none
// for a value that is not a number or is infinite; others held within the fader's range, the
// silent gain at the bottom.
std::optional<double> positionForRequest(double gainDb);

}  // namespace tavrin::panel
