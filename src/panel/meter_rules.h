// What a level meter shows: the decay between polls, when a meter needs redrawing, and the bar's
// length and colour on the -60..0 dB scale.
#pragma once

#include <string>

namespace tavrin::panel {

inline constexpr float kDecayPerTick = 0.82F;
inline constexpr float kRedrawThreshold = 1e-5F;
inline constexpr float kSilentLevel = 1e-6F;
inline constexpr float kMeterFloorDb = -60.0F;
inline constexpr float kMeterTopDb = 0.0F;
inline constexpr float kRedAboveDb = -1.0F;
inline constexpr float kAmberAboveDb = -9.0F;

enum class BarColour { Cyan, Amber, Red };

// The level on show after one tick: the previous one decayed, or the new reading if higher.
// A NaN on either side is ignored.
float decayed(float shown, float reading);
bool needsRedraw(float drawnLevel, float shownLevel);
float levelDb(float level);
// Share of the bar's inner width lit for a level in dB, 0..1.
float barFraction(float db);
BarColour barColour(float db);
// The level as assistive technology reads it: "-6.0 dBFS", "-\u221E" for silence. UTF-8.
std::string levelText(float level);
// The level as the number assistive technology reads, in dB held within the meter's scale: the
// empty bar reads as its bottom, a level over full scale as its top.
float levelValue(float level);

}  // namespace tavrin::panel
