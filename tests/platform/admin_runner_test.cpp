// The administrator-rights runner, always through a recording stand-in named by the environment
// variable: nothing here runs with administrator rights, and the recorder never runs the command.

#include "platform/admin_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/stand_ins.h"
#include "scoped_env.h"

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;

// Spaces, both quotes, the escaped apostrophe, shell syntax and line breaks: it must arrive as
// one argument, byte for byte.
const std::string kCommand =
    "/bin/rm -rf '/Users/Ana María/x' '/tmp/\"q\"' 'it'\\''s' '$(echo no) `echo no` *'\n"
    "second line; true\n";
const std::string kScript = "do shell script \"unused here\" with administrator privileges";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AdminRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!standInsRead()) {
            GTEST_SKIP() << "this build reads no stand-in: the machine's own would run";
        }
        std::string pattern = (fs::temp_directory_path() / "tavrin-runner-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // A recorder that writes its argument count and first argument next to itself, then ends
    // with `ending` (shell text).
    fs::path writeRecorder(const std::string& name, const std::string& ending,
                           fs::perms perms = fs::perms::owner_all) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << "#!/bin/sh\n"
                               "dir=\"${0%/*}\"\n"
                               "printf '%s' \"$#\" > \"$dir/argc\"\n"
                               "printf '%s' \"$1\" > \"$dir/arg\"\n"
                            << ending << "\n";
        fs::permissions(path, perms);
        return path;
    }

    bool recorded() const { return fs::exists(dir_ / "arg"); }
    std::string argc() const { return readFile(dir_ / "argc"); }
    std::string arg() const { return readFile(dir_ / "arg"); }

    fs::path dir_;
};

TEST_F(AdminRunnerTest, OutcomeFollowsTheRunnersExitStatus) {
    struct Case {
        const char* ending;
        AdminOutcome outcome;
    };
    // 126 and 127 are pkexec's "dismissed" and "not authorised": the command never ran. Any
    // other failure is the command's own.
    for (const Case& c :
         {Case{"exit 0", AdminOutcome::kDone}, Case{"exit 1", AdminOutcome::kFailed},
          Case{"exit 125", AdminOutcome::kFailed}, Case{"exit 126", AdminOutcome::kRefused},
          Case{"exit 127", AdminOutcome::kRefused}, Case{"exit 128", AdminOutcome::kFailed},
          Case{"kill -TERM $$", AdminOutcome::kRefused}}) {
        fs::remove(dir_ / "arg");
        const testing::ScopedEnv env(kAdminRunnerVariable,
                                     writeRecorder("recorder", c.ending).string());
        EXPECT_EQ(makeAdminRunner()->run(kCommand, kScript), c.outcome) << c.ending;
        ASSERT_TRUE(recorded()) << c.ending;
        EXPECT_EQ(argc(), "1");
        EXPECT_EQ(arg(), kCommand);
    }
}

TEST_F(AdminRunnerTest, RunnerThatCannotStartIsARefusal) {
    const fs::path notExecutable =
        writeRecorder("not-executable", "exit 0", fs::perms::owner_read | fs::perms::owner_write);
    const testing::ScopedEnv path("PATH", dir_.string());
    for (const std::string& runner : {(dir_ / "missing").string(), notExecutable.string(),
                                      dir_.string(), std::string("no-such-runner")}) {
        const testing::ScopedEnv env(kAdminRunnerVariable, runner);
        EXPECT_EQ(makeAdminRunner()->run(kCommand, kScript), AdminOutcome::kRefused) << runner;
    }
    EXPECT_FALSE(recorded());
}

TEST_F(AdminRunnerTest, BareNameIsSearchedOnPath) {
    writeRecorder("tavrin-test-recorder", "exit 0");
    const testing::ScopedEnv path("PATH", "/nonexistent:" + dir_.string());
    const testing::ScopedEnv env(kAdminRunnerVariable, "tavrin-test-recorder");
    EXPECT_EQ(makeAdminRunner()->run(kCommand, kScript), AdminOutcome::kDone);
    EXPECT_EQ(arg(), kCommand);
}

TEST(AdminCommandLine, OverrideReceivesTheCommandAsItsOnlyArgument) {
    const auto byPath = adminCommandLine(kCommand, kScript, "/opt/x/runner");
    EXPECT_EQ(byPath.argv, (std::vector<std::string>{"/opt/x/runner", kCommand}));
    EXPECT_EQ(byPath.lookup, ProgramLookup::kExactPath);

    const auto relative = adminCommandLine(kCommand, kScript, "tools/runner");
    EXPECT_EQ(relative.lookup, ProgramLookup::kExactPath);

    const auto bare = adminCommandLine(kCommand, kScript, "runner");
    EXPECT_EQ(bare.argv, (std::vector<std::string>{"runner", kCommand}));
    EXPECT_EQ(bare.lookup, ProgramLookup::kSearchPath);
}

#if defined(__linux__)
// Built, never run: it would ask for a real password.
TEST(AdminCommandLine, WithoutOverrideIsPkexecShellByAbsolutePath) {
    const std::vector<std::string> expected = {"/usr/bin/pkexec", "/bin/sh", "-c", kCommand};
    for (const std::optional<std::string>& unset :
         {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        const auto line = adminCommandLine(kCommand, kScript, unset);
        EXPECT_EQ(line.argv, expected);
        EXPECT_EQ(line.lookup, ProgramLookup::kExactPath);
    }
}
#endif

TEST(RunProgram, ReportsExitStatusOrNotRun) {
    EXPECT_EQ(runProgram({"/bin/sh", "-c", "exit 0"}, ProgramLookup::kExactPath), 0);
    EXPECT_EQ(runProgram({"/bin/sh", "-c", "exit 42"}, ProgramLookup::kExactPath), 42);
    EXPECT_EQ(runProgram({"/bin/sh", "-c", "kill -KILL $$"}, ProgramLookup::kExactPath), kNotRun);
    EXPECT_EQ(runProgram({"sh", "-c", "exit 3"}, ProgramLookup::kSearchPath), 3);
    EXPECT_EQ(runProgram({"sh", "-c", "exit 0"}, ProgramLookup::kExactPath), kNotRun)
        << "a bare name must not be searched unless asked";
    EXPECT_EQ(runProgram({}, ProgramLookup::kExactPath), kNotRun);
}

TEST(ProgramOutput, KeepsStandardOutputUpToTheLimitAndDropsStandardError) {
    const auto said = programOutput({"/bin/sh", "-c", "printf 'a\\nb'; echo noise >&2; exit 3"},
                                    ProgramLookup::kExactPath);
    EXPECT_EQ(said.status, 3);
    EXPECT_EQ(said.out, "a\nb");
    // A program that writes more than is kept still runs to its end.
    const auto cut = programOutput({"/bin/sh", "-c", "head -c 100000 /dev/zero; exit 0"},
                                   ProgramLookup::kExactPath, 10);
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.out, std::string(10, '\0'));
    EXPECT_EQ(programOutput({"/nonexistent/program"}, ProgramLookup::kExactPath).status, kNotRun);
}

// A GUI process often ignores SIGPIPE; the runner's shell must not inherit that, or pipelines in
// the command would behave differently from a terminal.
TEST(RunProgram, ChildDoesNotInheritAnIgnoredSigpipe) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    // Exit 1 when bit SIGPIPE - 1 of the shell's own ignored-signal mask is set.
    const std::string script =
        "mask=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status); "
        "exit $(( (0x$mask >> " +
        std::to_string(SIGPIPE - 1) + ") & 1 ))";
    const int status = runProgram({"/bin/sh", "-c", script}, ProgramLookup::kExactPath);
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tavrin::platform
