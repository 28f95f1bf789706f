// What the driver kept of a per-channel write. The platform's set answers only a status, and the
// driver takes a write and applies what it may: a channel in use stays visible, a gain is held
// within the fader's range. Reading the property back and comparing tells the user the truth.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/hal.h"

namespace tavrin::ctl {

struct KeptEntry {
    int channel = 0;   // 1..16
    hal::Entry value;  // what the driver holds
};

// The plug-in's per-channel properties whose writes the driver may apply in part: names,
// visibility, gains and mutes.
bool perChannel(std::uint32_t selector);

// The entries of `readBack` that differ from the applied part of `written` (its first 16
// entries), compared as the property means them: flags by truth (2 is written as on), gains as
// the 32-bit floats the driver keeps, names as text. Entries the read-back lacks are not
// compared. Empty for any other selector or a value that is not an array.
std::vector<KeptEntry> keptEntries(std::uint32_t selector, const hal::Value& written,
                                   const hal::Value& readBack);

// A difference in this property is the driver refusing the write (a channel in use cannot be
// hidden), not adjusting it.
bool refusal(std::uint32_t selector);

}  // namespace tavrin::ctl
