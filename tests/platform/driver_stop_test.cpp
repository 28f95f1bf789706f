// Stopping this user's driver through its socket: a real tavrin-driverd on a private socket ends
// and saves; nothing listening, or only a stale socket file, is "none running"; a listener that
// will not end is "still running". Every process here is the test's own, stopped by PID.
#include "platform/driver_stop.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "contract/socket_client.h"
#include "driver_process.h"

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for a sanitized daemon on a busy machine; a stopped one takes milliseconds.
constexpr auto kPatience = 30s;

bool answers(const std::string& socket) {
    hal::SocketClient client(socket);
    hal::Value value;
    return client.get(hal::kSystemObject, hal::Address{hal::fourCc("bidp")},
                      hal::Value(std::string("com.korvane.tavrin.driver")),
                      value) == hal::status::kOk;
}

TEST(DriverStop, TheDriverOnTheSocketEndsAndSavesItsChannels) {
    tavrin::testing::DriverProcess driver;
    ASSERT_TRUE(driver.ready()) << driver.log();
    ASSERT_EQ(driver.ctl({"set", "plugin", "mxnm", R"(["Kept"])"}), 0);
    EXPECT_EQ(stopDriver(driver.socketPath(), kPatience), DriverStop::kStopped);
    EXPECT_FALSE(answers(driver.socketPath()));
    EXPECT_FALSE(fs::exists(driver.socketPath())) << "the daemon removes its socket on SIGTERM";
    EXPECT_NE(driver.log().find("tavrin-driverd: stopped"), std::string::npos) << driver.log();
    // Asked again, nothing is there.
    EXPECT_EQ(stopDriver(driver.socketPath(), kPatience), DriverStop::kNoneRunning);
    // What it saved is what a restart finds.
    ASSERT_TRUE(driver.restart()) << driver.log();
    EXPECT_EQ(driver.state()["channels"][0]["name"], "Kept");
}

TEST(DriverStop, NothingListeningIsNoneRunning) {
    tavrin::testing::DriverProcess driver;
    ASSERT_TRUE(driver.ready()) << driver.log();
    driver.kill9();  // its socket file stays behind, as after a crash
    ASSERT_TRUE(fs::exists(driver.socketPath()));
    EXPECT_EQ(stopDriver(driver.socketPath(), kPatience), DriverStop::kNoneRunning);
    EXPECT_EQ(stopDriver(driver.directory() + "/no-such.sock", kPatience),
              DriverStop::kNoneRunning);
    EXPECT_EQ(stopDriver("", kPatience), DriverStop::kNoneRunning);
}

// A listener that ignores SIGTERM: the stop gives up after its patience and says so.
TEST(DriverStop, AListenerThatDoesNotEndIsStillRunning) {
    const fs::path dir = fs::temp_directory_path() / ("tavrin-stop-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string socket = (dir / "hal.sock").string();
    const std::string ready = (dir / "ready").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGTERM, SIG_IGN);
        execl("/usr/bin/python3", "python3", "-c",
              "import socket, sys, time\n"
              "s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen()\n"
              "open(sys.argv[2], 'w').close()\n"
              "while True: time.sleep(1)\n",
              socket.c_str(), ready.c_str(), nullptr);
        _exit(127);
    }
    while (!fs::exists(ready)) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the listener ended early";
        usleep(10000);
    }
    EXPECT_EQ(stopDriver(socket, 200ms), DriverStop::kStillRunning);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tavrin::platform
