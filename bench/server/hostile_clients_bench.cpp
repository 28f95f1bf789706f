// A polling client (the panel's 25 Hz meter read, run flat out here) beside zero, one and two
// hostile clients that stream the largest requests the server takes: arrays of empty arrays,
// as fast as the server reads them, and a crowd of clients that announce a request and never
// send it. Reports the polling client's latency percentiles (target p99 <= 10 ms with two
// hostile clients) and the server's resident memory (target < 64 MiB).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "contract/frame.h"
#include "contract/unix_socket.h"
#include "driver_bench.h"

namespace tavrin::bench {
namespace {

// The largest request frame the server must read to the end: a map (anything else is refused at
// its first byte) whose one entry is an array of empty arrays filling the request limit.
std::vector<std::uint8_t> hostileFrame() {
    const auto payload = static_cast<std::uint32_t>(hal::frame::kMaxRequestPayload);
    // {"x": [[], [], ...]}: 0xA1 0x61 'x', then 0x9A + 4-byte count, each entry 0x80.
    constexpr std::uint32_t kPrefix = 3 + 5;
    const std::uint32_t count = payload - kPrefix;
    std::vector<std::uint8_t> frame(hal::frame::kHeaderSize + payload, 0x80);
    const auto bigEndian = [&frame](std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            frame[at + i] = static_cast<std::uint8_t>(value >> (8U * (3U - i)));
        }
    };
    bigEndian(0, payload);
    frame[4] = 0xA1;
    frame[5] = 0x61;
    frame[6] = 'x';
    frame[7] = 0x9A;
    bigEndian(8, count);
    return frame;
}

// Sends the frame again and again, reading whatever comes back, until told to stop.
void flood(const std::string& socket, const std::atomic<bool>& stop) {
    const int fd = hal::unix_socket::makeSocket();
    const auto addr = hal::unix_socket::address(socket);
    if (fd < 0 || !addr || hal::unix_socket::connectTo(fd, *addr) != 0) {
        return;
    }
    const std::vector<std::uint8_t> frame = hostileFrame();
    std::vector<std::uint8_t> sink(64 * 1024);
    std::size_t sent = 0;
    while (!stop.load()) {
        const ssize_t n = hal::unix_socket::sendSome(fd, frame.data() + sent, frame.size() - sent);
        if (n > 0) {
            sent = (sent + static_cast<std::size_t>(n)) % frame.size();
        } else if (n < 0 && errno != EAGAIN) {
            break;
        }
        while (::recv(fd, sink.data(), sink.size(), MSG_DONTWAIT) > 0) {
        }
        if (n < 0) {
            hal::unix_socket::waitFor(
                fd, POLLOUT, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        }
    }
    ::close(fd);
}

double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

void BM_PollingBesideHostileClients(benchmark::State& state) {
    testing::DriverProcess daemon({"--demo"});
    if (!daemon.ready()) {
        state.SkipWithError("tavrin-driverd did not start");
        return;
    }
    // A crowd that announces the largest request and sends nothing more.
    std::vector<int> crowd;
    for (int i = 0; i < 200; ++i) {
        const int fd = hal::unix_socket::makeSocket();
        const auto addr = hal::unix_socket::address(daemon.socketPath());
        if (fd >= 0 && addr && hal::unix_socket::connectTo(fd, *addr) == 0) {
            const auto frame = hostileFrame();
            hal::unix_socket::sendSome(fd, frame.data(), 4096);
            crowd.push_back(fd);
        }
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> hostile;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        hostile.emplace_back(flood, daemon.socketPath(), std::cref(stop));
    }
    hal::SocketClient client(daemon.socketPath(), std::chrono::milliseconds(1000));
    const hal::ObjectId plugIn = findPlugIn(client);
    const hal::Address levels{driver::selector::kLevels};
    hal::Value value;
    std::vector<double> millis;
    std::int64_t failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        failures += client.get(plugIn, levels, std::nullopt, value) != hal::status::kOk ? 1 : 0;
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    stop = true;
    for (std::thread& t : hostile) {
        t.join();
    }
    for (const int fd : crowd) {
        ::close(fd);
    }
    reportPercentiles(state, std::move(millis), "ms");
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["server_peak_rss_MiB"] = residentMiB(daemon.pid());
}
BENCHMARK(BM_PollingBesideHostileClients)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

}  // namespace
}  // namespace tavrin::bench

BENCHMARK_MAIN();
