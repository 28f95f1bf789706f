// The simulation controls as they arrive over the socket (from tavrin-driverctl): a JSON object
// with "cmd" and its fields.
//   {"cmd":"ping"}
//   {"cmd":"state"}                                    result: SimulatedDriver::state()
//   {"cmd":"use","channel":N,"on":bool}
//   {"cmd":"signal","channel":N,"kind":"level"|"demo"|"off","level":x}
//   {"cmd":"rate","channel":N,"hz":x}
//   {"cmd":"driver","installed":bool}
//   {"cmd":"fail","selector":u32,"get":bool,"set":bool,"status":i32} or {..,"off":true}
//   {"cmd":"answer","selector":u32,"value":<wire value>|null}
//   {"cmd":"stall","ms":u32}
//   {"cmd":"writes","after":seq}  result:
//   {"records":[{"seq","object","selector","value","status"}],
//                                 "more":bool}; pages stay well inside one frame, so a reader
//                                 asks again after the last seq while "more" is true.
#pragma once

#include <chrono>

#include <nlohmann/json.hpp>

#include "platform/hal/hal.h"
#include "sim/simulated_driver.h"

namespace tavrin::daemon {

struct ControlResult {
    hal::Status status = hal::status::kOk;
    nlohmann::json result;
};

// Applies one control to `driver`; a stall changes `stall`.
ControlResult applyControl(sim::SimulatedDriver& driver, const nlohmann::json& command,
                           std::chrono::milliseconds& stall);

}  // namespace tavrin::daemon
