// The state file under a careless or unlucky user: names at the limit survive restarts, damaged
// files are all kept, a --state that is not a file is refused untouched, and a disk that refuses
// saves is reported once, recovered from, and makes a stop that cannot save fail.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/set_values.h"
#include "core/state_file.h"
#include "server_fixture.h"

namespace tavrin::testing {
namespace {

namespace fs = std::filesystem;
namespace sel = driver::selector;
namespace st = hal::status;
using nlohmann::json;

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

hal::Array sixteen(const std::string& name) {
    return hal::Array(driver::kChannels, hal::Entry{name});
}

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() + piece.size() <= bytes) {
        text += piece;
    }
    return text;
}

// Polls `condition` until it holds; false after a bound roomy enough for any build on a loaded
// machine.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

using StatePlace = ServerTest;

TEST_F(StatePlace, WhateverTheDriverAcceptsLoadsBackAfterARestart) {
    const std::size_t limit = core::kMaxNameBytes;
    const struct {
        const char* what;
        std::string name;
    } accepted[] = {
        {"plain text at the limit", std::string(limit, 'x')},
        {"quotes and backslashes, which the file escapes", repeated("\"\\", limit)},
        {"four-byte characters", repeated("\xF0\x9F\x8E\xA7", limit)},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.name.size(), limit);
        ASSERT_EQ(client->set(plugIn(), hal::Address{sel::kNames}, sixteen(c.name)), st::kOk);
        ASSERT_EQ(client->set(plugIn(), hal::Address{sel::kGains},
                              hal::Array(driver::kChannels, hal::Number{-7.5F})),
                  st::kOk);
        const json before = driver.state();
        ASSERT_TRUE(driver.restart()) << driver.log();
        EXPECT_EQ(driver.state(), before);
        EXPECT_EQ(driver.log().find("damaged"), std::string::npos) << driver.log();
    }
    // One byte more is refused as a whole, and nothing is lost.
    const json before = driver.state();
    hal::Array names = sixteen("ok");
    names[15] = std::string(limit + 1, 'x');
    EXPECT_EQ(client->set(plugIn(), hal::Address{sel::kNames}, names), st::kUnsupportedFormat);
    EXPECT_EQ(driver.state(), before);
}

TEST_F(StatePlace, EveryDamagedCopyIsKept) {
    std::vector<std::string> damages;
    fs::create_directories(fs::path(driver.statePath()).parent_path());
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(driver.stop());
        const std::string text = "not a state, round " + std::to_string(round);
        std::ofstream(driver.statePath(), std::ios::trunc) << text;
        damages.push_back(text);
        ASSERT_TRUE(driver.restart()) << driver.log();
    }
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(fs::path(driver.statePath()).parent_path())) {
        if (entry.path().filename().string().find(".damaged") != std::string::npos) {
            std::ifstream in(entry.path());
            kept.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, damages);
}

TEST(StateOption, SomethingOtherThanAFileIsRefusedAndLeftAlone) {
    char pattern[] = "/tmp/tavrin-place.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "folder" / "inside") << "mine";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const fs::path& place : {dir / "folder", dir / "fifo", fs::path("/dev/null")}) {
        SCOPED_TRACE(place);
        DriverProcess daemon({"--state", place.string()});
        EXPECT_FALSE(daemon.ready());
        const std::string log = daemon.log();
        EXPECT_EQ(count(log, "\n"), 1U) << log;
        EXPECT_NE(log.find(place.string()), std::string::npos) << log;
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::exists(dir / "folder" / "inside"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_FALSE(fs::exists(dir / "folder.damaged"));
    fs::remove_all(dir);
}

TEST_F(StatePlace, AFailingSaveIsSaidOnceRecoveredFromAndFailsTheStop) {
    // The state's folder cannot be made while a plain file holds its name (root or not).
    const fs::path folder = fs::path(driver.statePath()).parent_path();
    fs::remove_all(folder);
    std::ofstream(folder.string()) << "in the way";
    for (int k = 0; k < 8; ++k) {
        ASSERT_EQ(
            client->set(plugIn(), hal::Address{sel::kNames}, sixteen("try" + std::to_string(k))),
            st::kOk)
            << "the server keeps serving";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(count(driver.log(), "cannot save"), 1U) << driver.log();

    fs::remove(folder);
    ASSERT_EQ(client->set(plugIn(), hal::Address{sel::kNames}, sixteen("saved")), st::kOk);
    // A retry that was due may save the earlier names first, just before this set arrives;
    // the last names follow within the save interval.
    const auto savedName = [&] {
        std::ifstream file(driver.statePath());
        const json state = json::parse(file, nullptr, false);
        return state.is_object() ? state["channels"][15]["name"] : json();
    };
    // The server says it saved again just after the file is in place: wait for both.
    EXPECT_TRUE(eventually([&] {
        return savedName() == "saved" && driver.log().find("saved again") != std::string::npos;
    })) << driver.log();
    EXPECT_EQ(count(driver.log(), "saved again"), 1U) << driver.log();

    fs::remove_all(folder);
    std::ofstream(folder.string()) << "in the way again";
    ASSERT_EQ(client->set(plugIn(), hal::Address{sel::kNames}, sixteen("lost")), st::kOk);
    EXPECT_FALSE(driver.stop()) << "a stop that could not save must not exit 0";
    EXPECT_NE(driver.log().find("without saving"), std::string::npos) << driver.log();
}

}  // namespace
}  // namespace tavrin::testing
