// The --help text of tavrin-driverctl.
#pragma once

namespace tavrin::ctl {

extern const char* const kUsage;

}  // namespace tavrin::ctl
