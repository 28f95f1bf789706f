// Listening to a channel on an output device, from the command line: the driver's three
// listening properties for one channel, read and written as one command, and the outputs there
// are to listen on.
#pragma once

#include "session.h"

namespace tavrin::ctl {

// listen N [on|off] [--to DEVICE|default] [--level DB]
int cmdListen(Context& ctx, const Args& args);
// outputs
int cmdOutputs(Context& ctx, const Args& args);

}  // namespace tavrin::ctl
