// The controls as they arrive over the socket (from tavrin-driverctl): a JSON object with "cmd"
// and its fields. "use", "signal", "rate" and "output" play the rest of the machine, and "driver",
// "fail", "answer" and "stall" play a removed, old or stalled driver for tests: only the simulated
// driver takes them. Another driver serves the user's real channels, which a test control must not
// remove, break or slow; it answers kIllegalOperation with {"error": why}.
//   {"cmd":"ping"}
//   {"cmd":"state"}             result: Driver::state(); the server adds "stateFile":
//                               StateKeeper::describe(), whether the changes are on disk
//   {"cmd":"use","channel":N,"on":bool}
//                               a program nobody named; off stops every program of the channel
//   {"cmd":"use","channel":N,"on":bool,"name":s,"pid":i32,"records":bool}
//                               a named program; "pid" and "records" optional, when it starts
//   {"cmd":"output","add":true,"name":s,"description":s} or {"cmd":"output","add":false,"name":s}
//   {"cmd":"signal","channel":N,"kind":"level"|"demo"|"off","level":x}
//   {"cmd":"rate","channel":N,"hz":x}
//   {"cmd":"driver","installed":bool}
//   {"cmd":"fail","selector":u32,"get":bool,"set":bool,"status":i32} or {..,"off":true}
//   {"cmd":"answer","selector":u32,"value":<wire value>|null}
//   {"cmd":"stall","ms":u32,"every":u32}               "every" (1 when left out): the Nth calls
//   {"cmd":"writes","after":seq}  result:
//   {"records":[{"seq","object","selector","value","status"}],
//                                 "more":bool}; pages stay well inside one frame, so a reader
//                                 asks again after the last seq while "more" is true.
#pragma once

#include <chrono>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "contract/hal.h"
#include "core/driver.h"

namespace tavrin::daemon {

// A stall holds the answers of property calls for `delay`: every call, or every `every`-th one
// (a driver that misses a caller's bound now and then). A delay of 0 ends it.
struct Stall {
    std::chrono::milliseconds delay{0};
    std::uint32_t every = 1;
};

struct ControlResult {
    hal::Status status = hal::status::kOk;
    nlohmann::json result;
};

// Applies one control to `driver`; a stall changes `stall`.
ControlResult applyControl(core::Driver& driver, const nlohmann::json& command, Stall& stall);

}  // namespace tavrin::daemon
