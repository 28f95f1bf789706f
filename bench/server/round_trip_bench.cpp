// One 'mxlv' get over the socket, as the panel's meter tick makes it (target: median <= 50 us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>
#include <vector>

#include "driver_bench.h"

namespace tavrin::bench {
namespace {

void BM_LevelsGetRoundTrip(benchmark::State& state) {
    testing::DriverProcess daemon({"--demo"});
    if (!daemon.ready() || !allChannelsPlaying(daemon)) {
        state.SkipWithError("tavrin-driverd did not start");
        return;
    }
    hal::SocketClient client(daemon.socketPath(), std::chrono::milliseconds(1000));
    const hal::ObjectId plugIn = findPlugIn(client);
    const hal::Address levels{driver::selector::kLevels};
    hal::Value value;
    // Per-call times, for the median and the tail the mean would hide.
    std::vector<double> micros;
    // Room for 1,048,576 samples is set aside before the loop, so that up to that count no
    // reallocation lands among the measured iterations.
    micros.reserve(1 << 20);
    std::int64_t failures = 0;
    // Read after the daemon is up and its signals are set, so that the difference taken after the
    // loop leaves start-up out.
    const auto cpuBefore = cpuSeconds(daemon.pid());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A failed call is counted and its time still joins the samples.
        failures += client.get(plugIn, levels, std::nullopt, value) != hal::status::kOk ? 1 : 0;
        const auto took = std::chrono::steady_clock::now() - start;
        micros.push_back(std::chrono::duration<double, std::micro>(took).count());
        benchmark::DoNotOptimize(value);
    }
    const auto cpuAfter = cpuSeconds(daemon.pid());
    // With no samples the division below would have a zero divisor.
    if (micros.empty()) {
        return;
    }
    if (cpuBefore && cpuAfter) {
        // Seconds to microseconds, shared over the calls: 0.5 s over 50000 calls gives 10. This
        // must come before the samples are moved away below.
        state.counters["server_cpu_us_per_call"] =
            1e6 * (*cpuAfter - *cpuBefore) / static_cast<double>(micros.size());
    }
    reportPercentiles(state, std::move(micros), "us");
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_LevelsGetRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace tavrin::bench

BENCHMARK_MAIN();
