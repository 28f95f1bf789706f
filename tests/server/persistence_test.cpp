// The state file across kills, stops and damage.
#include <cerrno>
#include <condition_variable>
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
    std::ostringstream log;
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
    EXPECT_TRUE(log.str().empty()) << log.str();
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
    const std::string said = log.str();
    EXPECT_EQ(said, "tavrin-driverd: cannot save " + path() +
                        ": writing it: No space left on device; still serving, and trying again\n"
                        "tavrin-driverd: " +
                        path() + " is saved again\n");
}

// The end tries once more and says whether the last state reached the disk.
TEST_F(StateKeeperTest, TheEndFailsWhenTheLastStateCannotBeWritten) {
    daemon::StateKeeper keeper(driver, path(), log, std::chrono::hours(1), disk.write());
    keeper.load();
    disk.failNext(2);
    rename(1);
    keeper.tick(t0);
    EXPECT_EQ(disk.begun(1), std::vector<int>{1});
    EXPECT_FALSE(keeper.flush());
    EXPECT_EQ(disk.begun(2), (std::vector<int>{1, 1}));
    EXPECT_FALSE(std::filesystem::exists(path()));
}

}  // namespace
}  // namespace tavrin::testing
