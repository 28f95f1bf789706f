// A demo tavrin-driverd for a benchmark, and the plug-in's object ID on it.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "contract/properties.h"
#include "contract/socket_client.h"
#include "driver_process.h"

namespace tavrin::bench {

inline hal::ObjectId findPlugIn(hal::SocketClient& client) {
    hal::Value found;
    if (client.get(hal::kSystemObject, hal::Address{driver::selector::kPlugInForBundleId},
                   std::string(driver::kBundleId), found) != hal::status::kOk) {
        return hal::kUnknownObject;
    }
    const auto* id = std::get_if<std::uint32_t>(&found);
    return id != nullptr ? *id : hal::kUnknownObject;
}

// The median, 99th percentile and largest of a benchmark's samples, under `unit` in the
// benchmark's counters ("median_ms", "p99_ms", "max_ms").
inline void reportPercentiles(benchmark::State& state, std::vector<double> samples,
                              const std::string& unit) {
    if (samples.empty()) {
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&samples](double q) {
        return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))];
    };
    state.counters["median_" + unit] = at(0.5);
    state.counters["p99_" + unit] = at(0.99);
    state.counters["max_" + unit] = samples.back();
}

// Every channel playing the demo programme, as the busiest panel would see it.
inline bool allChannelsPlaying(const testing::DriverProcess& daemon) {
    for (int n = 1; n <= driver::kChannels; ++n) {
        if (daemon.ctl({"signal", std::to_string(n), "demo"}) != 0) {
            return false;
        }
    }
    return true;
}

// CPU time `pid` has used: from schedstat (nanoseconds) when the kernel keeps it, else from the
// utime and stime of stat (clock ticks).
inline std::optional<double> cpuSeconds(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream schedstat(proc + "/schedstat");
    double ns = 0;
    if (schedstat >> ns) {
        return ns / 1e9;
    }
    std::ifstream statFile(proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0;
    double stime = 0;
    // After the command: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::strtod(field.c_str(), nullptr);
        } else if (index == 15) {
            stime = std::strtod(field.c_str(), nullptr);
        }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace tavrin::bench
