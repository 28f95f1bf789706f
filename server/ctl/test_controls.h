// The controls with which tests and demos play the rest of the machine through the simulated
// driver: programs using a channel, signals, a device's own rate, output devices coming and going,
// an installed or removed, failing or odd driver, a stalled server, and the journal of writes.
#pragma once

#include "session.h"

namespace tavrin::ctl {

int cmdUse(Context& ctx, const Args& args);
int cmdOutput(Context& ctx, const Args& args);
int cmdSignal(Context& ctx, const Args& args);
int cmdRate(Context& ctx, const Args& args);
int cmdDriver(Context& ctx, const Args& args);
int cmdFail(Context& ctx, const Args& args);
int cmdAnswer(Context& ctx, const Args& args);
int cmdStall(Context& ctx, const Args& args);
int cmdWrites(Context& ctx, const Args& args);

}  // namespace tavrin::ctl
