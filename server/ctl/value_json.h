// Property values as the command line shows and takes them.
//
// Plain JSON: numbers, strings and arrays, converted on the way in to the type the property
// carries (32-bit floats for 'mxgn' and 'mxlv', 32-bit integers for 'mxon' and 'mxmu', Float64 for
// 'nsrt', UInt32 for 'gone', 'bidp' and 'uidd'). Non-finite numbers, which plain JSON cannot hold,
// print as the strings "nan", "inf" and "-inf".
//
// Typed form, for a value of another type than the property's own: an object with one key,
//   {"u32": 5}      UInt32 / object ID        (not inside arrays)
//   {"f64": 2}      Float64; inside an array a float64 number
//   {"n64": 2}      a float64 number (typed number object) outside an array
//   {"i32": 1}      a 32-bit integer number
//   {"f32": 1.5}    a 32-bit float number
// where the float forms also take "nan", "inf" and "-inf".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "contract/hal.h"

namespace tavrin::ctl {

// The value for a set (or a forced answer) of `selector`; nullopt with `error` set when `json`
// does not make one.
std::optional<hal::Value> valueFromJson(const nlohmann::json& json, std::uint32_t selector,
                                        std::string& error);

nlohmann::json plainJson(const hal::Value& value);
nlohmann::json typedJson(const hal::Value& value);

}  // namespace tavrin::ctl
