// The daemon's log: one whole line per event, with the journal's severity where the journal reads
// it, whichever thread says it.
#include "core/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::testing {
namespace {

using core::Severity;

// With `journal` set, a line starts with the severity in angle brackets, from <3> for an error to
// <6> for information. Every line break in the text turns into one space: in "a\nb\r\nc\n" the
// pair \r\n leaves two spaces and the last \n one, followed by the single line break that ends the
// entry.
TEST(LogLine, CarriesTheSeverityOnlyForTheJournalAndStaysOneLine) {
    const struct {
        Severity severity;
        bool journal;
        std::string text;
        std::string line;
    } cases[] = {
        {Severity::Error, true, "cannot save", "<3>tavrin-driverd: cannot save\n"},
        {Severity::Warning, true, "PipeWire went away", "<4>tavrin-driverd: PipeWire went away\n"},
        {Severity::Notice, true, "is saved again", "<5>tavrin-driverd: is saved again\n"},
        {Severity::Info, true, "stopped", "<6>tavrin-driverd: stopped\n"},
        {Severity::Error, false, "cannot save", "tavrin-driverd: cannot save\n"},
        {Severity::Info, false, "stopped", "tavrin-driverd: stopped\n"},
        // A path or a message from elsewhere may hold line breaks: still one line.
        {Severity::Error, true, "a\nb\r\nc\n", "<3>tavrin-driverd: a b  c \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::logLine(c.severity, c.journal, c.text), c.line);
    }
}

// The variable has to be exactly the device, a colon and the inode, here 2049 and 123456. The rows
// that differ by one more digit, a space, a leading letter or a sign make sure that a matching
// beginning or end is not enough.
TEST(LogLine, TheJournalIsTheStreamItsVariableNames) {
    const struct {
        const char* variable;
        bool names;
    } cases[] = {
        {"2049:123456", true},   {"2049:123457", false},
        {"2048:123456", false},  {"2049:1234560", false},
        {"2049:", false},        {":123456", false},
        {"2049", false},         {"", false},
        {"2049:123456 ", false}, {"x2049:123456", false},
        {"2049:-123456", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(core::namesStream(c.variable, 2049, 123456), c.names);
    }
}

// A temporary file stands in for the daemon's stderr, so the tests can read back what a `Log`
// wrote to a real descriptor.
class LogFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fd = ::mkstemp(path.data());
        ASSERT_GE(fd, 0);
        struct stat info {};
        ASSERT_EQ(::fstat(fd, &info), 0);
        // This is the device:inode form that systemd puts in JOURNAL_STREAM; setting the variable
        // to it makes the file pass for the journal.
        stream = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }
    void TearDown() override {
        ::close(fd);
        ::unlink(path.c_str());
        ::unsetenv("JOURNAL_STREAM");
    }
    // The file is opened again by name, so reading starts at its beginning and leaves the position
    // of `fd` alone.
    std::vector<std::string> lines() const {
        std::ifstream in(path);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) {
            all.push_back(line);
        }
        return all;
    }

    // `mkstemp` replaces the X characters in place, so from `SetUp` on this is the real name,
    // which `lines` and `TearDown` rely on.
    std::string path = "/tmp/tavrin-log.XXXXXX";
    int fd = -1;
    std::string stream;
};

TEST_F(LogFileTest, SeveritiesGoToTheJournalsStreamOnly) {
    ::setenv("JOURNAL_STREAM", stream.c_str(), 1);
    {
        // Each setting of the variable gets a new `Log`, made after the change, and `toJournal`
        // tells what it found.
        core::Log log(fd);
        EXPECT_TRUE(log.toJournal());
        log.error("cannot save");
        log.info("stopped");
    }
    ::setenv("JOURNAL_STREAM", (stream + "1").c_str(), 1);  // another stream: a terminal, say
    {
        // One digit more names a different inode on the same device, so the severities have to be
        // left out.
        core::Log log(fd);
        EXPECT_FALSE(log.toJournal());
        log.error("cannot save");
    }
    ::unsetenv("JOURNAL_STREAM");
    {
        core::Log log(fd);
        EXPECT_FALSE(log.toJournal());
        log.warning("PipeWire went away");
    }
    // All three logs wrote through the same descriptor, so their lines follow one another in the
    // file and can be checked as a single list.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "<3>tavrin-driverd: cannot save", "<6>tavrin-driverd: stopped",
                           "tavrin-driverd: cannot save", "tavrin-driverd: PipeWire went away"}));
}

// Two threads, as the loop and the saver: every line arrives whole.
TEST_F(LogFileTest, LinesOfTwoThreadsNeverInterleave) {
    core::Log log(fd);
    // Each thread repeats one letter 300 times, so a line made of pieces from both, or cut short,
    // matches neither of the two allowed texts.
    const std::string loop(300, 'l');
    const std::string saver(300, 's');
    constexpr int kLines = 2000;
    std::thread other([&] {
        for (int k = 0; k < kLines; ++k) {
            log.error(saver);
        }
    });
    for (int k = 0; k < kLines; ++k) {
        log.info(loop);
    }
    // The thread uses `log` and `saver` by reference and may still be writing, so it has to end
    // before the file is read.
    other.join();
    const std::vector<std::string> written = lines();
    // Two times 2,000 lines must give 4,000: a lost line break would join two lines and lower the
    // count.
    EXPECT_EQ(written.size(), 2U * kLines);
    // The lines carry no severity although one thread logs errors and the other information,
    // because the file is not the stream that JOURNAL_STREAM names.
    const std::set<std::string> whole{"tavrin-driverd: " + loop, "tavrin-driverd: " + saver};
    for (const std::string& line : written) {
        ASSERT_TRUE(whole.count(line) == 1) << line;
    }
}

// A `Log` can also write to an output stream in memory. An error and a notice then differ only in
// their words, which lets a test compare the whole text.
TEST(LogStream, WritesTheSameLinesWithoutSeverities) {
    std::ostringstream said;
    core::Log log(said);
    log.error("cannot save");
    log.notice("is saved again");
    EXPECT_EQ(said.str(), "tavrin-driverd: cannot save\ntavrin-driverd: is saved again\n");
}

}  // namespace
}  // namespace tavrin::testing
