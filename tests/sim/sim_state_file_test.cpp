// Saving and loading the state file: atomic replacement, the folder it needs, and a damaged file
// set aside.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/state_file.h"
#include "sim/simulated_driver.h"

namespace tavrin::sim {
namespace {

using namespace core;

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test a folder of its own under the system's temporary directory and removes it
// afterwards, so tests can use the same file name without meeting.
class SimStateFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sim-state-XXXXXX").string();
        // mkdtemp writes the chosen name over the six Xs in place, so it needs a string it may
        // change, and afterwards that string holds the real path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);  // as the system names it back, for the recorded steps
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, so a failed
        // cleanup does not fail the test.
        fs::remove_all(root_, ignored);
    }

    static std::string contents(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void write(const fs::path& file, const std::string& text) {
        // The stream is a temporary that ends with the statement, so the text is written out and
        // the file closed before the caller goes on. Older contents are cut away.
        std::ofstream(file) << text;
    }
    static unsigned mode(const fs::path& p) {
        struct stat info {};
        EXPECT_EQ(::stat(p.c_str(), &info), 0);
        // Keeps the permission bits and drops the file type, so the result compares directly with
        // values such as 0700.
        return info.st_mode & 0777U;
    }
    std::vector<std::string> entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) {
            names.push_back(e.path().filename().string());
        }
        // A directory is listed in no fixed order; sorting makes the result comparable with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root_;
};

// One rate differs from the default, so this state can be told from that of a fresh driver.
json someState() {
    SimulatedDriver d;
    d.setDeviceRate(2, 32000.0);
    return d.persistent();
}

TEST_F(SimStateFile, SaveCreatesPrivateFoldersAndLoadReadsItBack) {
    // Neither folder above the file exists yet, so the save has to make two levels.
    const fs::path file = root_ / "state" / "tavrin" / "driver.json";
    const StateSave saved = saveStateFile(file.string(), someState());
    ASSERT_TRUE(saved.ok()) << saved.problem;

    // Every folder the save makes is open to its owner only, the upper one included, and the file
    // can be read and written by its owner alone.
    EXPECT_EQ(mode(root_ / "state"), 0700U);
    EXPECT_EQ(mode(root_ / "state" / "tavrin"), 0700U);
    EXPECT_EQ(mode(file), 0600U);
    EXPECT_EQ(entries(file.parent_path()), std::vector<std::string>{"driver.json"})
        << "no temporary file left behind";

    const StateLoad loaded = loadStateFile(file.string());
    EXPECT_EQ(loaded.outcome, StateLoad::Outcome::Loaded);
    EXPECT_EQ(loaded.state, someState());
}

TEST_F(SimStateFile, SaveReplacesTheOldFileAndLeavesAnExistingFolderAlone) {
    // mkdtemp makes the folder 0700, the same mode a save gives to its own folders. Only with
    // another mode can the last check notice a save that changes an existing folder.
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    const fs::path file = root_ / "driver.json";
    write(file, "old");
    ASSERT_TRUE(saveStateFile(file.string(), someState()).ok());
    // The second save replaces a file written by the first, where the first replaced plain text
    // that is not JSON.
    ASSERT_TRUE(saveStateFile(file.string(), SimulatedDriver().persistent()).ok());

    EXPECT_EQ(json::parse(contents(file)), SimulatedDriver().persistent());
    EXPECT_EQ(entries(root_), std::vector<std::string>{"driver.json"});
    EXPECT_EQ(mode(root_), 0755U);
}

// One flush or rename of a save, with the paths it acted on.
struct DiskStep {
    std::string what;
    std::string path;
    // Set for a rename only; a flush leaves it empty, and the printer below then omits the arrow.
    std::string to;
    bool operator==(const DiskStep&) const = default;
};

// Lets a failed comparison of recorded steps print readable lines such as "rename a -> b".
std::ostream& operator<<(std::ostream& out, const DiskStep& step) {
    return out << step.what << ' ' << step.path << (step.to.empty() ? "" : " -> ") << step.to;
}

// A flush is given only a descriptor, so its path is read from the link that Linux keeps under
// /proc. If that fails, the result is an empty string.
std::string pathOf(int fd) {
    std::error_code error;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

// The system's own steps, each noted in `steps` before it runs.
DiskSteps recordedInto(std::vector<DiskStep>& steps) {
    // Both functions hold a reference to the caller's vector, which must outlive the steps
    // returned here. The path is looked up before the flush, while the file still has its
    // temporary name.
    return {[&steps](int fd) {
                steps.push_back({"flush", pathOf(fd), ""});
                return ::fsync(fd);
            },
            [&steps](const char* from, const char* to) {
                steps.push_back({"rename", from, to});
                return ::rename(from, to);
            }};
}

TEST_F(SimStateFile, TheNewFileReachesTheDiskBeforeItReplacesTheOldOne) {
    const fs::path file = root_ / "driver.json";
    write(file, "old");
    std::vector<DiskStep> steps;
    ASSERT_TRUE(saveStateFile(file.string(), someState(), recordedInto(steps)).ok());

    // Stops the test before front() is called on an empty vector.
    ASSERT_FALSE(steps.empty());
    // The temporary name is not known in advance, so it is taken from the first step, and the
    // rename is then required to start from that same path.
    const std::string temp = steps.front().path;
    EXPECT_NE(temp, file.string());
    // Then the folder, so that the rename itself survives a crash.
    EXPECT_EQ(steps, (std::vector<DiskStep>{{"flush", temp, ""},
                                            {"rename", temp, file.string()},
                                            {"flush", root_.string(), ""}}));
}

// Behaves as a failing system call does: errno is set and -1 returned, so the save has an error
// number to report.
int failsWith(int error) {
    errno = error;
    return -1;
}

TEST_F(SimStateFile, AFailedFlushOrRenameLeavesTheOldFileWhole) {
    // Starts from the system's steps and replaces one of them, so everything before the failing
    // step really happens on disk.
    DiskSteps flushFails = systemDiskSteps();
    flushFails.flush = [](int /*fd*/) { return failsWith(EIO); };
    DiskSteps renameFails = systemDiskSteps();
    renameFails.rename = [](const char* /*from*/, const char* /*to*/) { return failsWith(EXDEV); };
    const struct {
        const char* what;
        const DiskSteps& steps;
        int error;
        const char* problem;
    } cases[] = {
        {"flush fails", flushFails, EIO, "cannot flush"},
        {"rename fails", renameFails, EXDEV, "cannot replace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = root_ / "driver.json";
        // Written anew for each case, so that the check for "old" does not depend on the case
        // before.
        write(file, "old");
        const StateSave saved = saveStateFile(file.string(), someState(), c.steps);
        // The error number comes back unchanged, although the save still has its temporary file to
        // remove after the failure.
        EXPECT_EQ(saved.error, c.error);
        EXPECT_NE(saved.problem.find(c.problem), std::string::npos) << saved.problem;
        EXPECT_EQ(contents(file), "old");
        EXPECT_EQ(entries(root_), std::vector<std::string>{"driver.json"})
            << "no temporary file left behind";
    }
}

// A save's temporary file is "." + the state file's name + "." + what mkostemp puts in place of
// six Xs: letters and digits. Nothing else counts, on either side of every edge.
TEST(SimUnfinishedSave, OnlyTheSavesOwnPatternCounts) {
    // The edges are one character too few or too many after the last dot, a character that is no
    // letter or digit, a missing or doubled leading dot, and another file's name. A damaged copy,
    // with its seven letters, does not count either.
    const struct {
        const char* entry;
        bool unfinished;
    } cases[] = {
        {".driver.json.a1B2c3", true},   {".driver.json.ZZZZZZ", true},
        {".driver.json.000000", true},   {".driver.json.a1B2c", false},
        {".driver.json.a1B2c3d", false}, {".driver.json.a1B2c-", false},
        {".driver.json.a1B2c.", false},  {".driver.json.a1 2c3", false},
        {"driver.json.a1B2c3", false},   {"..driver.json.a1B2c3", false},
        {".driver.jsonXa1B2c3", false},  {".driver.json", false},
        {".other.json.a1B2c3", false},   {".driver.json.damaged", false},
        {"driver.json", false},          {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(isUnfinishedSave("driver.json", c.entry), c.unfinished);
    }
    // By the pattern alone this would match, as a dot, an empty name, a dot and six characters. An
    // empty state file name matches nothing.
    EXPECT_FALSE(isUnfinishedSave("", "..a1B2c3"));
}

TEST_F(SimStateFile, SaveReportsAFolderThatCannotBeMade) {
    // A plain file stands where the save needs a folder, so the folder cannot be made.
    write(root_ / "plain", "a file where a folder should be");
    const StateSave saved = saveStateFile((root_ / "plain" / "driver.json").string(), someState());
    EXPECT_FALSE(saved.ok());
    EXPECT_NE(saved.problem.find("plain"), std::string::npos) << saved.problem;
    // The save reports the obstacle and leaves it as it was; it does not remove it to make room.
    EXPECT_EQ(contents(root_ / "plain"), "a file where a folder should be");
}

TEST_F(SimStateFile, MissingFileIsNotDamage) {
    const StateLoad loaded = loadStateFile((root_ / "none.json").string());
    EXPECT_EQ(loaded.outcome, StateLoad::Outcome::Missing);
    // Having no state file yet is a normal start, so there is nothing to tell the user.
    EXPECT_TRUE(loaded.message.empty());
}

TEST_F(SimStateFile, DamagedFileIsSetAsideWithAMessage) {
    // The last two are valid JSON and count as damaged only because they are not a state object.
    // The others already fail as JSON; the truncated one ends before its brackets are closed.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty", ""},
        {"truncated", someState().dump().substr(0, 40)},
        {"not JSON", "channels: none"},
        {"not UTF-8", "{\"channels\": [{\"name\": \"\xC3(\"}]}"},
        {"an array", "[1, 2, 3]"},
        {"channels not an array", "{\"channels\": 3}"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        const fs::path file = root_ / "driver.json";
        write(file, text);

        // Asked before the load, because damagedPath gives the next name to use; once the load has
        // moved the file there, the answer would be another one.
        const std::string aside = damagedPath(file.string());
        const StateLoad loaded = loadStateFile(file.string());
        EXPECT_EQ(loaded.outcome, StateLoad::Outcome::Damaged);
        EXPECT_FALSE(loaded.problem.empty());
        EXPECT_EQ(loaded.setAsideAs, aside);
        EXPECT_NE(loaded.message.find(file.string()), std::string::npos) << loaded.message;
        EXPECT_NE(loaded.message.find(loaded.setAsideAs), std::string::npos) << loaded.message;
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(contents(loaded.setAsideAs), text) << "kept as it was";
        // The damaged file has been moved away, so a second load finds nothing and the same damage
        // is not reported twice.
        EXPECT_EQ(loadStateFile(file.string()).outcome, StateLoad::Outcome::Missing);
    }
}

TEST_F(SimStateFile, ALoadedFileThatIsPartlyWrongIsStillLoaded) {
    // Damage is for files that are not state at all; odd fields are the restore's business.
    const fs::path file = root_ / "driver.json";
    write(file, R"({"channels": [{"gain": "loud"}, 7]})");
    const StateLoad loaded = loadStateFile(file.string());
    EXPECT_EQ(loaded.outcome, StateLoad::Outcome::Loaded);
    SimulatedDriver d;
    // The restore succeeds too: the text given as a gain and the entry that is no object are
    // skipped, and the default gain stays.
    EXPECT_TRUE(d.restore(loaded.state));
    EXPECT_EQ(d.channel(1).gainDb, 0.0F);
}

}  // namespace
TEST_F(SimStateFile, DamagedCopiesAreNumberedAndTheOldestMakesRoomAtTheBound) {
    const std::string file = (root_ / "driver.json").string();
    std::vector<std::string> names;
    // Each round creates the file it was just told of, which makes the next call move on:
    // ".damaged" first, then ".damaged.1", ".damaged.2" and so on, up to the bound.
    for (int k = 0; k < kDamagedCopies; ++k) {
        const std::string next = damagedPath(file);
        EXPECT_EQ(next, k == 0 ? file + ".damaged" : file + ".damaged." + std::to_string(k));
        write(next, "copy " + std::to_string(k));
        names.push_back(next);
    }
    // All taken: the one written longest ago goes, whichever its number.
    const auto now = fs::file_time_type::clock::now();
    // Sets the ages by hand, since files written moments apart could be too close to order. Copy 0
    // is one hour old and copy 1 two hours, but copy 3 is 100 hours old, so the oldest is neither
    // the first nor the last number.
    for (int k = 0; k < kDamagedCopies; ++k) {
        fs::last_write_time(names[static_cast<std::size_t>(k)],
                            now - std::chrono::hours(k == 3 ? 100 : 1 + k));
    }
    // With every name taken, no higher number is given out; the name of the oldest copy is used
    // again.
    EXPECT_EQ(damagedPath(file), names[3]);
}

}  // namespace tavrin::sim
