// The server's CPU while a panel polls 'mxlv' at 25 Hz with 16 demo signals, measured from /proc
// over about 10 s (target: <= 0.5 % of one core). Set TAVRIN_CPU_BENCH_SECONDS to change the span.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "driver_bench.h"

namespace tavrin::bench {
namespace {

using Clock = std::chrono::steady_clock;

void BM_ServerCpuAtMeterRate(benchmark::State& state) {
    const char* span = std::getenv("TAVRIN_CPU_BENCH_SECONDS");  // NOLINT(concurrency-mt-unsafe)
    const double seconds = span != nullptr ? std::strtod(span, nullptr) : 10.0;
    // Argument 16: every channel plays the demo programme (the target case); 0: silence, which
    // leaves the transport's own cost.
    testing::DriverProcess daemon;
    if (!daemon.ready() || (state.range(0) == 16 && !allChannelsPlaying(daemon))) {
        state.SkipWithError("tavrin-driverd did not start");
        return;
    }
    hal::SocketClient client(daemon.socketPath());
    const hal::ObjectId plugIn = findPlugIn(client);
    const hal::Address levels{driver::selector::kLevels};
    const auto period = std::chrono::milliseconds(40);
    for (auto _ : state) {
        const auto cpuBefore = cpuSeconds(daemon.pid());
        const auto start = Clock::now();
        auto next = start;
        std::int64_t polls = 0;
        std::int64_t failures = 0;
        while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
            hal::Value value;
            failures += client.get(plugIn, levels, std::nullopt, value) != hal::status::kOk ? 1 : 0;
            ++polls;
            next += period;
            std::this_thread::sleep_until(next);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const auto cpuAfter = cpuSeconds(daemon.pid());
        if (!cpuBefore || !cpuAfter) {
            state.SkipWithError("cannot read the server's CPU time from /proc");
            return;
        }
        state.counters["server_cpu_percent"] = 100.0 * (*cpuAfter - *cpuBefore) / wall;
        state.counters["polls_per_s"] = static_cast<double>(polls) / wall;
        state.counters["failures"] = static_cast<double>(failures);
    }
}
BENCHMARK(BM_ServerCpuAtMeterRate)->Arg(16)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tavrin::bench

BENCHMARK_MAIN();
