// The state file across kills, stops and damage.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server_fixture.h"
#include "sim/simulated_driver.h"
#include "state_keeper.h"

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
    for (int round = 0; round < 4; ++round) {
        const hal::ObjectId plug = plugIn();
        ASSERT_NE(plug, 0U);
        // A burst long enough to span several coalesced saves; killed at a different point each
        // round, without waiting for any save.
        const int burst = 30 + 40 * round;
        const int first = generation + 1;
        for (int k = 0; k < burst; ++k) {
            ++generation;
            ASSERT_EQ(client->set(plug, hal::Address{sel::kNames}, namesFor(generation)), st::kOk);
        }
        driver.kill9();

        const std::string text = readFile(driver.statePath());
        const json saved = json::parse(text, nullptr, false);
        ASSERT_FALSE(saved.is_discarded()) << "round " << round << ": " << text;
        const int kept = generationOf(saved);
        // One whole state, never a mixture; at least the burst's first write, which the server
        // saved before it answered the second.
        EXPECT_GE(kept, first) << saved.dump();
        EXPECT_LE(kept, generation);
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

TEST(StateKeeper, SavesTheFirstChangeAtOnceAndCoalescesTheRest) {
    std::string dir = "/tmp/tavrin-keeper.XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/driver.json";
    sim::SimulatedDriver driver;
    std::ostringstream log;
    daemon::StateKeeper keeper(driver, path, log, std::chrono::milliseconds(200));
    keeper.load();
    EXPECT_FALSE(keeper.due());  // nothing changed yet: nothing to write

    auto rename = [&driver](int generation) {
        ASSERT_EQ(driver.set(core::kPlugInObject, hal::Address{sel::kNames}, namesFor(generation)),
                  st::kOk);
    };
    auto savedGeneration = [&path] {
        return generationOf(json::parse(readFile(path), nullptr, false));
    };
    const auto t0 = daemon::StateKeeper::Clock::now();
    rename(1);
    ASSERT_TRUE(keeper.due());
    keeper.tick(t0);
    EXPECT_EQ(savedGeneration(), 1);
    EXPECT_FALSE(keeper.due());

    // A burst right after: held back until the interval has passed, then saved as one.
    rename(2);
    rename(3);
    ASSERT_TRUE(keeper.due());
    EXPECT_EQ(*keeper.due(), t0 + std::chrono::milliseconds(200));
    keeper.tick(t0 + std::chrono::milliseconds(150));
    EXPECT_EQ(savedGeneration(), 1);
    keeper.tick(t0 + std::chrono::milliseconds(200));
    EXPECT_EQ(savedGeneration(), 3);

    // The end flushes what is pending, whatever the interval.
    rename(4);
    keeper.flush();
    EXPECT_EQ(savedGeneration(), 4);
    EXPECT_TRUE(log.str().empty()) << log.str();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavrin::testing
