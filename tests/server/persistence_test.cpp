// The state file across kills, stops and damage.
#include <sys/resource.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "server_fixture.h"
#include "sim/simulated_driver.h"
#include "state_keeper.h"
#include "state_saver.h"

namespace tavrin::testing {
namespace {

namespace sel = driver::selector;
namespace st = hal::status;
using nlohmann::json;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

hal::Array namesFor(int generation) {
    hal::Array names;
    for (int n = 1; n <= driver::kChannels; ++n) {
        names.emplace_back("gen" + std::to_string(generation) + "-ch" + std::to_string(n));
    }
    return names;
}

// The generation a saved state holds, when every channel agrees on one; -1 otherwise.
int generationOf(const json& state) {
    const auto channels = state.find("channels");
    if (channels == state.end() || !channels->is_array() ||
        channels->size() != static_cast<std::size_t>(driver::kChannels)) {
        return -1;
    }
    int generation = -2;
    for (std::size_t i = 0; i < channels->size(); ++i) {
        const std::string name = (*channels)[i].value("name", std::string());
        int g = -1;
        const std::string suffix = "-ch" + std::to_string(i + 1);
        if (name.rfind("gen", 0) == 0 && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            g = std::stoi(name.substr(3, name.size() - 3 - suffix.size()));
        }
        if (generation == -2) {
            generation = g;
        } else if (generation != g) {
            return -1;
        }
    }
    return generation;
}

using PersistenceTest = ServerTest;

TEST_F(PersistenceTest, KillNineInABurstLeavesTheOldOrTheNewState) {
    int generation = 0;
    // The state before the first burst, on disk.
    ASSERT_EQ(client->set(plugIn(), hal::Address{sel::kNames}, namesFor(generation)), st::kOk);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (generationOf(json::parse(readFile(driver.statePath()), nullptr, false)) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int old = 0;
    for (int round = 0; round < 4; ++round) {
        const hal::ObjectId plug = plugIn();
        ASSERT_NE(plug, 0U);
        // A burst long enough to span several coalesced saves; killed at a different point each
        // round, without waiting for any save.
        const int burst = 30 + 40 * round;
        for (int k = 0; k < burst; ++k) {
            ++generation;
            ASSERT_EQ(client->set(plug, hal::Address{sel::kNames}, namesFor(generation)), st::kOk);
        }
        driver.kill9();

        const std::string text = readFile(driver.statePath());
        const json saved = json::parse(text, nullptr, false);
        ASSERT_FALSE(saved.is_discarded()) << "round " << round << ": " << text;
        const int kept = generationOf(saved);
        // One whole state, never a mixture: the one before the burst or one of the burst's.
        EXPECT_GE(kept, old) << saved.dump();
        EXPECT_LE(kept, generation);
        old = kept;
        ASSERT_TRUE(driver.restart()) << driver.log();
        EXPECT_EQ(driver.log().find("damaged"), std::string::npos) << driver.log();
        EXPECT_EQ(generationOf(driver.state()), kept);
    }
}

TEST_F(PersistenceTest, ACleanStopSavesTheLastChange) {
    const hal::ObjectId plug = plugIn();
    for (int g = 1; g <= 10; ++g) {
        ASSERT_EQ(client->set(plug, hal::Address{sel::kNames}, namesFor(g)), st::kOk);
    }
    ASSERT_EQ(client->set(plug, hal::Address{sel::kGains},
                          hal::Array(driver::kChannels, hal::Number{-12.5F})),
              st::kOk);
    ASSERT_TRUE(driver.stop());
    const json saved = json::parse(readFile(driver.statePath()), nullptr, false);
    EXPECT_EQ(generationOf(saved), 10);
    ASSERT_TRUE(driver.restart());
    const json state = driver.state();
    EXPECT_EQ(generationOf(state), 10);
    EXPECT_EQ(state["channels"][15]["gain"], -12.5);
}

TEST_F(PersistenceTest, ADamagedStateFileIsSetAsideAndDefaultsUsed) {
    const hal::ObjectId plug = plugIn();
    ASSERT_EQ(client->set(plug, hal::Address{sel::kNames}, namesFor(1)), st::kOk);
    ASSERT_TRUE(driver.stop());
    {
        std::ofstream out(driver.statePath(), std::ios::trunc);
        out << R"({"channels": [{"name": "half-writ)";
    }
    ASSERT_TRUE(driver.restart()) << driver.log();
    EXPECT_NE(driver.log().find(driver.statePath()), std::string::npos) << driver.log();
    EXPECT_TRUE(std::filesystem::exists(driver.statePath() + ".damaged"));
    const json state = driver.state();
    EXPECT_EQ(state["channels"][0]["name"], "");
    EXPECT_EQ(state["channels"][0]["gain"], 0.0);
}

// A save killed in the middle leaves its temporary file; the next start removes those, and
// nothing else of the folder.
TEST_F(PersistenceTest, AStartRemovesWhatUnfinishedSavesLeft) {
    ASSERT_TRUE(driver.stop());
    const std::filesystem::path folder = std::filesystem::path(driver.statePath()).parent_path();
    const std::string name = std::filesystem::path(driver.statePath()).filename().string();
    const std::vector<std::string> leftovers{"." + name + ".a1B2c3", "." + name + ".ZZZZZZ"};
    const std::vector<std::string> others{
        "." + name + ".a1B2c", "." + name + ".a1B2c3d", "." + name + ".a1B2c-",   name + ".a1B2c3",
        ".other.json.a1B2c3",  name + ".damaged",       "." + name + ".a1B2c3.x",
    };
    std::filesystem::create_directories(folder);
    for (const std::string& file : leftovers) {
        std::ofstream(folder / file) << R"({"channels": [{"name": "half)";
    }
    for (const std::string& file : others) {
        std::ofstream(folder / file) << "keep";
    }
    // Things that wear a save's name but are no save's file.
    const std::string linkName = "." + name + ".L1nk00";
    const std::string folderName = "." + name + ".F0lder";
    std::filesystem::create_symlink(folder / others[0], folder / linkName);
    std::filesystem::create_directory(folder / folderName);

    ASSERT_TRUE(driver.restart()) << driver.log();
    for (const std::string& file : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(folder / file)) << file;
        EXPECT_NE(driver.log().find(file), std::string::npos) << driver.log();
    }
    for (const std::string& file : others) {
        EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder / linkName));
    EXPECT_TRUE(std::filesystem::is_directory(folder / folderName));
}

// A disk that takes no more: a file size limit, set on the running driver from outside, makes
// every write of the state fail as a full disk does; lifting it is the space coming back. The
// limit leaves room for the log (the driver's stderr is a file here), not for a state file of
// sixteen long names.
class FullDiskTest : public PersistenceTest {
  protected:
    static constexpr std::size_t kLogRoom = 2048;
    static constexpr std::size_t kLongName = 400;

    void fillTheDisk() {
        rlimit limit{};
        ASSERT_EQ(::prlimit(driver.pid(), RLIMIT_FSIZE, nullptr, &limit), 0);
        limit.rlim_cur = driver.log().size() + kLogRoom;
        ASSERT_LT(limit.rlim_cur, driver::kChannels * kLongName);
        ASSERT_EQ(::prlimit(driver.pid(), RLIMIT_FSIZE, &limit, nullptr), 0)
            << std::strerror(errno);
    }
    void makeRoom() {
        rlimit limit{};
        ASSERT_EQ(::prlimit(driver.pid(), RLIMIT_FSIZE, nullptr, &limit), 0);
        limit.rlim_cur = limit.rlim_max;
        ASSERT_EQ(::prlimit(driver.pid(), RLIMIT_FSIZE, &limit, nullptr), 0)
            << std::strerror(errno);
    }
    static std::vector<std::string> longNames(int generation) {
        std::vector<std::string> names;
        for (int n = 1; n <= driver::kChannels; ++n) {
            std::string name = "gen" + std::to_string(generation) + "-ch" + std::to_string(n);
            name.resize(kLongName, '.');
            names.push_back(std::move(name));
        }
        return names;
    }
    void renameAll(int generation) {
        hal::Array names;
        for (std::string& name : longNames(generation)) {
            names.emplace_back(std::move(name));
        }
        ASSERT_EQ(client->set(plugIn(), hal::Address{sel::kNames}, names), st::kOk);
    }
    static std::vector<std::string> namesIn(const json& state) {
        std::vector<std::string> names;
        if (state.is_object() && state.contains("channels") && state["channels"].is_array()) {
            for (const json& channel : state["channels"]) {
                names.push_back(channel.value("name", std::string()));
            }
        }
        return names;
    }
    std::vector<std::string> namesOnDisk() const {
        return namesIn(json::parse(readFile(driver.statePath()), nullptr, false));
    }
    // Waits (generously) until `state` says whether the changes are on disk as `saved`; what it
    // says of the state file then (an empty object when it says nothing).
    json stateFileOnceSaved(bool saved) {
        json file;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            const json state = driver.state();
            file = state.is_object() ? state.value("stateFile", json()) : json();
            if (file.is_object() && file.value("saved", !saved) == saved) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return file.is_object() ? file : json::object();
    }
    // Waits (generously) until the file on disk holds the names of `generation`.
    void waitForDisk(int generation) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (namesOnDisk() != longNames(generation) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }
};

TEST_F(FullDiskTest, StateSaysTheChangesAreNotOnDiskUntilTheSpaceIsBack) {
    renameAll(1);
    waitForDisk(1);
    fillTheDisk();
    renameAll(2);
    renameAll(3);
    const json file = stateFileOnceSaved(false);
    EXPECT_EQ(file.value("saved", true), false) << file.dump();
    EXPECT_EQ(file.value("path", std::string()), driver.statePath());
    EXPECT_NE(file.value("problem", std::string()).find("File too large"), std::string::npos)
        << file.dump();
    // The set was taken: the driver holds it, and says where it is not.
    EXPECT_EQ(namesIn(driver.state()), longNames(3));
    EXPECT_EQ(namesOnDisk(), longNames(1));
    std::string out;
    std::string err;
    ASSERT_EQ(driver.ctl({"state"}, &out, &err), 0);
    EXPECT_NE(err.find("the last changes are not on disk: "), std::string::npos) << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;

    makeRoom();
    EXPECT_EQ(stateFileOnceSaved(true).value("saved", false), true);
    EXPECT_EQ(namesOnDisk(), longNames(3));
    err.clear();
    ASSERT_EQ(driver.ctl({"state"}, &out, &err), 0);
    EXPECT_EQ(err, "");
    // Said once, retries and all, and once more when it is over.
    const std::string log = driver.log();
    EXPECT_EQ(count(log, "cannot save " + driver.statePath()), 1) << log;
    EXPECT_EQ(count(log, driver.statePath() + " is saved again"), 1) << log;
}

TEST_F(FullDiskTest, AStopWaitsForTheSpaceWithinItsPatience) {
    fillTheDisk();
    renameAll(1);
    ASSERT_EQ(stateFileOnceSaved(false).value("saved", true), false);
    // The stop begins on a full disk, and the space comes back as it tries.
    ASSERT_EQ(::kill(driver.pid(), SIGTERM), 0);
    makeRoom();
    EXPECT_TRUE(driver.stop()) << driver.log();
    EXPECT_EQ(namesOnDisk(), longNames(1));
}

TEST_F(FullDiskTest, AStopGivesUpOnAFullDiskAndSaysSo) {
    fillTheDisk();
    renameAll(1);
    ASSERT_EQ(stateFileOnceSaved(false).value("saved", true), false);
    EXPECT_FALSE(driver.stop());
    const std::string log = driver.log();
    EXPECT_NE(log.find("stopped without saving the last changes to " + driver.statePath() + ": "),
              std::string::npos)
        << log;
    EXPECT_EQ(count(log, "cannot save " + driver.statePath()), 1) << log;
    EXPECT_FALSE(std::filesystem::exists(driver.statePath()));
}

// The disk as the saver meets it: each write is recorded with the generation it carries, then
// waits at a gate the test opens (a disk stalled in fsync), then fails while failures are
// planned, else is written to the real file.
class GatedDisk {
  public:
    daemon::StateSaver::Write write() {
        return [this](const std::string& path, const json& state) {
            std::unique_lock lock(mutex_);
            begun_.push_back(generationOf(state));
            changed_.notify_all();
            changed_.wait_for(lock, kPatience, [this] { return open_; });
            core::StateSave saved;
            if (failures_ > 0) {
                --failures_;
                saved = {ENOSPC, "writing it: No space left on device"};
            } else {
                lock.unlock();
                saved = core::saveStateFile(path, state);
                lock.lock();
            }
            ++ended_;
            changed_.notify_all();
            return saved;
        };
    }
    void open(bool open) {
        const std::lock_guard lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }
    void failNext(int count) {
        const std::lock_guard lock(mutex_);
        failures_ = count;
    }
    // Waits until `count` writes have begun; the generations they carried.
    std::vector<int> begun(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kPatience, [&] { return begun_.size() >= count; });
        return begun_;
    }
    int ended() {
        const std::lock_guard lock(mutex_);
        return ended_;
    }

  private:
    static constexpr std::chrono::seconds kPatience{10};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int failures_ = 0;
    std::vector<int> begun_;
    int ended_ = 0;
};

class StateKeeperTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(::mkdtemp(dir.data()), nullptr); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void rename(int generation) {
        ASSERT_EQ(driver.set(core::kPlugInObject, hal::Address{sel::kNames}, namesFor(generation)),
                  st::kOk);
    }
    int savedGeneration() const {
        return generationOf(json::parse(readFile(path()), nullptr, false));
    }
    std::string path() const { return dir + "/driver.json"; }

    std::string dir = "/tmp/tavrin-keeper.XXXXXX";
    sim::SimulatedDriver driver;
    std::ostringstream said;
    core::Log log{said};
    GatedDisk disk;
    const daemon::StateKeeper::Clock::time_point t0 = daemon::StateKeeper::Clock::now();
};

TEST_F(StateKeeperTest, SavesTheFirstChangeAtOnceAndCoalescesTheRest) {
    daemon::StateKeeper keeper(driver, path(), log, std::chrono::milliseconds(200), disk.write());
    keeper.load();
    EXPECT_FALSE(keeper.due());  // nothing changed yet: nothing to write

    rename(1);
    ASSERT_TRUE(keeper.due());
    keeper.tick(t0);
    EXPECT_EQ(disk.begun(1), std::vector<int>{1});
    EXPECT_FALSE(keeper.due());

    // A burst right after: held back until the interval has passed, then saved as one.
    rename(2);
    rename(3);
    ASSERT_TRUE(keeper.due());
    EXPECT_EQ(*keeper.due(), t0 + std::chrono::milliseconds(200));
    keeper.tick(t0 + std::chrono::milliseconds(150));
    EXPECT_TRUE(keeper.due());
    keeper.tick(t0 + std::chrono::milliseconds(200));
    EXPECT_EQ(disk.begun(2), (std::vector<int>{1, 3}));

    // The end flushes what is pending, whatever the interval.
    rename(4);
    EXPECT_TRUE(keeper.flush());
    EXPECT_EQ(disk.begun(3), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(savedGeneration(), 4);
    EXPECT_TRUE(said.str().empty()) << said.str();
}

// The loop that answers the panel hands a snapshot over and goes on, however long the disk takes;
// what piled up meanwhile is written as the newest state only.
TEST_F(StateKeeperTest, ADiskStalledInASaveHoldsUpNoTickAndGetsTheNewestState) {
    daemon::StateKeeper keeper(driver, path(), log, std::chrono::milliseconds(200), disk.write());
    keeper.load();
    disk.open(false);
    rename(1);
    keeper.tick(t0);
    EXPECT_EQ(disk.begun(1), std::vector<int>{1});
    for (int generation = 2; generation <= 4; ++generation) {
        rename(generation);
        keeper.tick(t0 + std::chrono::milliseconds(200) * generation);
    }
    EXPECT_EQ(disk.ended(), 0) << "a tick waited for the disk";

    disk.open(true);
    EXPECT_TRUE(keeper.flush());
    EXPECT_EQ(disk.begun(2), (std::vector<int>{1, 4}));
    EXPECT_EQ(savedGeneration(), 4);
}

TEST_F(StateKeeperTest, AFailedWriteIsTriedAgainAndItsProblemAndRecoverySaidOnce) {
    daemon::StateKeeper keeper(driver, path(), log, std::chrono::milliseconds(5), disk.write());
    keeper.load();
    disk.failNext(3);
    rename(1);
    keeper.tick(t0);
    EXPECT_EQ(disk.begun(4), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_TRUE(keeper.flush());
    EXPECT_EQ(savedGeneration(), 1);
    EXPECT_EQ(said.str(), "tavrin-driverd: cannot save " + path() +
                              ": writing it: No space left on device; the last changes are not "
                              "on disk; still serving, and trying again\n"
                              "tavrin-driverd: " +
                              path() + " is saved again\n");
}

// A write that fails while a newer state waits leaves the newer one to be written next: the
// older, failed one never takes its place, and the file ends with the newest state.
TEST_F(StateKeeperTest, AWriteThatFailsWhileANewerStateWaitsLeavesTheNewerOne) {
    daemon::StateKeeper keeper(driver, path(), log, std::chrono::milliseconds(5), disk.write());
    keeper.load();
    disk.open(false);
    disk.failNext(1);
    rename(1);
    keeper.tick(t0);
    EXPECT_EQ(disk.begun(1), std::vector<int>{1});  // held at the gate, then failing
    rename(2);
    keeper.tick(t0 + std::chrono::milliseconds(200));
    disk.open(true);

    EXPECT_TRUE(keeper.flush());
    EXPECT_EQ(disk.begun(2), (std::vector<int>{1, 2}));
    EXPECT_EQ(savedGeneration(), 2);
}

// Until the last state is on disk, the keeper says why not; the end tries at once and then for
// up to its patience, and says whether the last state reached the disk.
TEST_F(StateKeeperTest, TheEndKeepsTryingAFailingDiskWithinItsPatience) {
    // Retries an hour apart: at the end, only the patience decides when the next try comes.
    daemon::StateKeeper keeper(driver, path(), log, std::chrono::hours(1), disk.write(),
                               std::chrono::hours(1));
    keeper.load();
    disk.failNext(3);
    rename(1);
    keeper.tick(t0);
    EXPECT_EQ(disk.begun(1), std::vector<int>{1});
    while (keeper.problem().empty()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(keeper.problem(), "writing it: No space left on device");
    EXPECT_EQ(keeper.describe(), (json{{"path", path()},
                                       {"saved", false},
                                       {"problem", "writing it: No space left on device"}}));
    EXPECT_FALSE(std::filesystem::exists(path()));
    // The stop's first try fails too, and the disk has room again for the one after.
    EXPECT_TRUE(keeper.flush());
    EXPECT_EQ(disk.begun(4), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(savedGeneration(), 1);
    EXPECT_EQ(keeper.describe(), (json{{"path", path()}, {"saved", true}}));
}

TEST_F(StateKeeperTest, TheEndGivesUpOnADiskThatKeepsFailing) {
    daemon::StateKeeper keeper(driver, path(), log, std::chrono::hours(1), disk.write(),
                               std::chrono::milliseconds(20));
    keeper.load();
    disk.failNext(1'000'000);
    rename(1);
    keeper.tick(t0);
    // The first write has failed before the stop: the stop's own try is then made however long
    // a busy machine took to get there, and only its retries are bounded by the patience.
    while (keeper.problem().empty()) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(keeper.flush());
    EXPECT_GE(disk.begun(2).size(), 2U);  // the stop tried again
    EXPECT_FALSE(std::filesystem::exists(path()));
    EXPECT_EQ(said.str().find("cannot save"), said.str().rfind("cannot save")) << said.str();
}

}  // namespace
}  // namespace tavrin::testing
