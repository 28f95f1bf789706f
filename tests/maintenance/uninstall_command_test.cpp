// The uninstall command and its script source, checked three ways for every case: against the
// written text, by letting /bin/sh parse the command (with a harmless recorder in place of the
// removal), and by decoding the AppleScript literal back into the command.

#include "maintenance/uninstall_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace tavrin::maintenance {
namespace {

using namespace std::string_literals;

constexpr std::string_view kTail =
    "; /usr/sbin/pkgutil --forget com.korvane.tavrin >/dev/null 2>&1; /bin/launchctl kickstart -k "
    "system/com.apple.audio.coreaudiod || /usr/bin/killall coreaudiod; true";

// Runs argv (no PATH search) and returns what it wrote to stdout, or nothing when it could not
// be started or did not exit with status 0.
std::optional<std::string> captureOutput(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (spawned == 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                out.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    }
    close(fds[0]);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return out;
}

// Lets /bin/sh parse the whole command, removal and tail included, but with the removal replaced
// by a recorder that prints each argument NUL-terminated and then ends the shell, so neither the
// removal nor anything in the tail runs. Returns the words the removal would have received.
std::optional<std::vector<std::string>> wordsTheShellPasses(const std::string& command) {
    constexpr std::string_view kRemove = "/bin/rm -rf";
    if (!command.starts_with(kRemove)) {
        return std::nullopt;
    }
    const std::string script = "record() { printf '%s\\0' \"$@\"; exit 0; }; record" +
                               command.substr(kRemove.size()) + "\nexit 3";
    const auto out = captureOutput({"/bin/sh", "-c", script});
    if (!out) {
        return std::nullopt;
    }
    std::vector<std::string> words;
    std::string_view rest = *out;
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        words.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return words;
}

// Reads `source` as `do shell script "<literal>" with administrator privileges` and returns the
// string the literal denotes, as AppleScript would: \\ \" \n \r \t are its escapes, anything
// else after a backslash does not compile, and an unescaped quote ends the literal, so the text
// after it must be exactly the closing words.
std::optional<std::string> decodeAppleScript(std::string_view source) {
    constexpr std::string_view kHead = "do shell script \"";
    constexpr std::string_view kClose = " with administrator privileges";
    if (!source.starts_with(kHead)) {
        return std::nullopt;
    }
    std::string decoded;
    for (std::size_t i = kHead.size(); i < source.size(); ++i) {
        const char c = source[i];
        if (c == '"') {
            return source.substr(i + 1) == kClose ? std::optional(decoded) : std::nullopt;
        }
        if (c != '\\') {
            decoded.push_back(c);
            continue;
        }
        if (++i == source.size()) {
            return std::nullopt;
        }
        switch (source[i]) {
            case '\\':
                decoded.push_back('\\');
                break;
            case '"':
                decoded.push_back('"');
                break;
            case 'n':
                decoded.push_back('\n');
                break;
            case 'r':
                decoded.push_back('\r');
                break;
            case 't':
                decoded.push_back('\t');
                break;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;  // the literal never closed
}

struct Case {
    const char* name;
    std::string home;
    std::string bundle;
    // Entries 2, 6 and 7 as they must appear in the command, quoted; the fixed entries are
    // spelled out once in the test body.
    std::string bundleWord;
    std::string userVst3Word;
    std::string userComponentWord;
    // How entry 2 must appear inside the script source.
    std::string bundleInScript;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"InstalledApp", "/Users/ana", "/Applications/Tavrin.app", "'/Applications/Tavrin.app'",
         "'/Users/ana/Library/Audio/Plug-Ins/VST3/Quenby.vst3'",
         "'/Users/ana/Library/Audio/Plug-Ins/Components/Quenby.component'",
         "'/Applications/Tavrin.app'"},
        {"ApostropheInFolder", "/Users/ana", "/Users/ana/Ana's Apps/Tavrin.app",
         R"('/Users/ana/Ana'\''s Apps/Tavrin.app')",
         "'/Users/ana/Library/Audio/Plug-Ins/VST3/Quenby.vst3'",
         "'/Users/ana/Library/Audio/Plug-Ins/Components/Quenby.component'",
         R"('/Users/ana/Ana'\\''s Apps/Tavrin.app')"},
        {"DoubleQuote", "/Users/ana", R"(/Volumes/The "Best" Disk/Tavrin.app)",
         R"('/Volumes/The "Best" Disk/Tavrin.app')",
         "'/Users/ana/Library/Audio/Plug-Ins/VST3/Quenby.vst3'",
         "'/Users/ana/Library/Audio/Plug-Ins/Components/Quenby.component'",
         R"('/Volumes/The \"Best\" Disk/Tavrin.app')"},
        {"Backslash", "/Users/ana", R"(/tmp/back\slash\\n/Tavrin.app)",
         R"('/tmp/back\slash\\n/Tavrin.app')",
         "'/Users/ana/Library/Audio/Plug-Ins/VST3/Quenby.vst3'",
         "'/Users/ana/Library/Audio/Plug-Ins/Components/Quenby.component'",
         R"('/tmp/back\\slash\\\\n/Tavrin.app')"},
        {"Newline", "/Users/ana", "/tmp/two\nlines/Tavrin.app", "'/tmp/two\nlines/Tavrin.app'",
         "'/Users/ana/Library/Audio/Plug-Ins/VST3/Quenby.vst3'",
         "'/Users/ana/Library/Audio/Plug-Ins/Components/Quenby.component'",
         "'/tmp/two\nlines/Tavrin.app'"},
        {"HomeWithSpacesAndApostrophe", "/Users/Ana María O'Neil", "/Applications/Tavrin.app",
         "'/Applications/Tavrin.app'",
         R"('/Users/Ana María O'\''Neil/Library/Audio/Plug-Ins/VST3/Quenby.vst3')",
         R"('/Users/Ana María O'\''Neil/Library/Audio/Plug-Ins/Components/Quenby.component')",
         "'/Applications/Tavrin.app'"},
        // Everything a shell would expand outside single quotes must arrive untouched.
        {"ShellSyntax", "/home/$USER", "/tmp/$(echo x) `echo y` ${HOME} *;|&<>#~!/Tavrin.app",
         "'/tmp/$(echo x) `echo y` ${HOME} *;|&<>#~!/Tavrin.app'",
         "'/home/$USER/Library/Audio/Plug-Ins/VST3/Quenby.vst3'",
         "'/home/$USER/Library/Audio/Plug-Ins/Components/Quenby.component'",
         "'/tmp/$(echo x) `echo y` ${HOME} *;|&<>#~!/Tavrin.app'"},
        // Apostrophes at the edges and in a row: the quoting must still close and reopen cleanly.
        {"ApostrophesAtEdges", "/home/ana/", "'/a''b/'", R"(''\''/a'\'''\''b/'\''')",
         "'/home/ana/Library/Audio/Plug-Ins/VST3/Quenby.vst3'",
         "'/home/ana/Library/Audio/Plug-Ins/Components/Quenby.component'",
         R"(''\\''/a'\\'''\\''b/'\\''')"},
    };
    return all;
}

class UninstallCommand : public testing::TestWithParam<Case> {};

TEST_P(UninstallCommand, CommandIsTheWrittenText) {
    const Case& c = GetParam();
    const std::string expected = "/bin/rm -rf '/Library/Audio/Plug-Ins/HAL/Tavrin.driver' " +
                                 c.bundleWord +
                                 " '/Applications/Tavrin.app'"
                                 " '/Library/Audio/Plug-Ins/VST3/Quenby.vst3'"
                                 " '/Library/Audio/Plug-Ins/Components/Quenby.component' " +
                                 c.userVst3Word + " " + c.userComponentWord + std::string(kTail);
    EXPECT_EQ(uninstallCommand(c.home, c.bundle), expected);
}

TEST_P(UninstallCommand, ShellReceivesExactlyTheSevenPaths) {
    const Case& c = GetParam();
    const auto words = wordsTheShellPasses(uninstallCommand(c.home, c.bundle));
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(*words, removalList(c.home, c.bundle));
    ASSERT_EQ(words->size(), 7U);
    EXPECT_EQ((*words)[1], c.bundle);
}

TEST_P(UninstallCommand, ScriptSourceEscapesTheCommand) {
    const Case& c = GetParam();
    const std::string command = uninstallCommand(c.home, c.bundle);
    const std::string source = appleScriptSource(command);
    EXPECT_TRUE(source.starts_with("do shell script \"/bin/rm -rf '/Library/"));
    EXPECT_TRUE(source.ends_with("; true\" with administrator privileges"));
    EXPECT_NE(source.find(" " + c.bundleInScript + " "), std::string::npos) << source;
    EXPECT_EQ(decodeAppleScript(source), command);
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallCommand, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                             return param.param.name;
                         });

TEST(UninstallCommand, InstalledAppIsNamedTwiceInListOrder) {
    EXPECT_EQ(removalList("/Users/ana", "/Applications/Tavrin.app"),
              (std::vector<std::string>{
                  "/Library/Audio/Plug-Ins/HAL/Tavrin.driver",
                  "/Applications/Tavrin.app",
                  "/Applications/Tavrin.app",
                  "/Library/Audio/Plug-Ins/VST3/Quenby.vst3",
                  "/Library/Audio/Plug-Ins/Components/Quenby.component",
                  "/Users/ana/Library/Audio/Plug-Ins/VST3/Quenby.vst3",
                  "/Users/ana/Library/Audio/Plug-Ins/Components/Quenby.component",
              }));
}

TEST(UninstallCommand, ScriptSourceOfTheInstalledCaseIsTheWrittenText) {
    EXPECT_EQ(
        appleScriptSource(uninstallCommand("/Users/ana", "/Applications/Tavrin.app")),
        "do shell script \"/bin/rm -rf '/Library/Audio/Plug-Ins/HAL/Tavrin.driver' "
        "'/Applications/Tavrin.app' '/Applications/Tavrin.app' "
        "'/Library/Audio/Plug-Ins/VST3/Quenby.vst3' "
        "'/Library/Audio/Plug-Ins/Components/Quenby.component' "
        "'/Users/ana/Library/Audio/Plug-Ins/VST3/Quenby.vst3' "
        "'/Users/ana/Library/Audio/Plug-Ins/Components/Quenby.component'; "
        "/usr/sbin/pkgutil --forget com.korvane.tavrin >/dev/null 2>&1; /bin/launchctl kickstart "
        "-k system/com.apple.audio.coreaudiod || /usr/bin/killall coreaudiod; true\" with "
        "administrator privileges");
}

// Backslashes are doubled before quotes are escaped; the other order would turn \" into \\\".
TEST(UninstallCommand, EscapeDoublesBackslashesBeforeEscapingQuotes) {
    EXPECT_EQ(appleScriptEscape(R"(a\"b)"), R"(a\\\"b)");
    EXPECT_EQ(appleScriptEscape(R"("\)"), R"(\"\\)");
    EXPECT_EQ(decodeAppleScript(appleScriptSource(R"(a\"b)")), R"(a\"b)");
}

// The decoder is the proof of the script layer, so it must reject what AppleScript would not
// read as one whole literal followed by the closing words.
TEST(AppleScriptDecoder, RejectsMalformedSources) {
    EXPECT_EQ(decodeAppleScript(R"(do shell script "a\tb\n" with administrator privileges)"),
              "a\tb\n");
    EXPECT_FALSE(decodeAppleScript(R"(do shell script "a"b" with administrator privileges)"));
    EXPECT_FALSE(decodeAppleScript(R"(do shell script "a\q" with administrator privileges)"));
    EXPECT_FALSE(decodeAppleScript(R"(do shell script "abc)"));
    EXPECT_FALSE(decodeAppleScript(R"(do shell script "a\)"));
}

struct JoinCase {
    std::string home;
    std::string joined;  // what entries 6 and 7 must start with
};

// Joining puts exactly one "/" between the home directory and the relative path.
TEST(UninstallCommand, HomeIsJoinedWithOneSlash) {
    const std::vector<JoinCase> joins = {
        {"/Users/ana", "/Users/ana/"},
        {"/Users/ana/", "/Users/ana/"},
        {"/Users/ana///", "/Users/ana/"},
        {"/", "/"},
        {"//", "/"},
        // Never a relative path, which would be resolved against an unknown working folder.
        {"", "/"},
    };
    for (const auto& j : joins) {
        const auto list = removalList(j.home, "/Applications/Tavrin.app");
        ASSERT_EQ(list.size(), 7U);
        EXPECT_EQ(list[5], j.joined + "Library/Audio/Plug-Ins/VST3/Quenby.vst3") << j.home;
        EXPECT_EQ(list[6], j.joined + "Library/Audio/Plug-Ins/Components/Quenby.component")
            << j.home;
    }
}

}  // namespace
}  // namespace tavrin::maintenance
