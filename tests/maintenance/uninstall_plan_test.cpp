// Reading the list an install leaves, finding the install's prefix from the panel's own path,
// and telling the outcome: removed, failed or cancelled.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "maintenance/installed_files.h"
#include "maintenance/uninstall_plan.h"

namespace tavrin::maintenance {
namespace {

using platform::AdminOutcome;

// The text after the keyword is the path up to the line break, so spaces and quotes in it are
// ordinary characters: "share/t a/it's "x"" comes back whole. Order counts too: the nested apps
// folder stands before share/icons and must stay there, since a plain folder removal needs the
// folder to be empty.
TEST(InstalledFiles, EntriesInOrderCommentsSkipped) {
    const auto read = parseInstalledFiles(
        "# Written by cmake --install\n"
        "file bin/tavrin\n"
        "\n"
        "file share/t a/it's \"x\"\n"
        "folder share/icons/hicolor/48x48/apps\n"
        "folder share/icons\n");
    // ASSERT ends the test here when the list was refused; going on would dereference an empty
    // optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->files, (std::vector<std::string>{"bin/tavrin", "share/t a/it's \"x\""}));
    EXPECT_EQ(read->folders,
              (std::vector<std::string>{"share/icons/hicolor/48x48/apps", "share/icons"}));
    EXPECT_TRUE(parseInstalledFiles("").has_value());
    EXPECT_TRUE(parseInstalledFiles("file a").has_value()) << "the last line needs no line break";
}

// What the administrator removes must stay inside the prefix: a damaged or tampered list is not
// read at all.
TEST(InstalledFiles, AnyEntryOutsideThePrefixSpoilsTheList) {
    // Some of these never leave the prefix: "./bin/tavrin" and "bin//tavrin" are refused because
    // the path is not in its plain form. In the entry with two lines the first is good, so one bad
    // line must also discard what was read before it.
    for (const char* bad : {"file /etc/shadow\n", "file ../../etc/shadow\n", "file bin/../../x\n",
                            "file ./bin/tavrin\n", "file bin//tavrin\n", "file bin/\n", "file \n",
                            "folder ..\n", "folder .\n", "files bin/tavrin\n", "bin/tavrin\n",
                            "file bin/tavrin\nrm -rf /\n", " file bin/tavrin\n"}) {
        EXPECT_FALSE(parseInstalledFiles(bad).has_value()) << bad;
    }
}

// The prefix is what remains after dropping the program's name and then binDir as whole folders:
// "/opt/x/programs/bin/tavrin" with "programs/bin" gives "/opt/x". "/usr/local/sbin" merely ends
// in the letters "bin" and gives nothing, as does a relative path. For "/bin/tavrin" the result is
// "/", not an empty string.
TEST(InstalledFiles, PrefixIsTheProgramsFolderWithoutItsBinFolder) {
    struct Case {
        std::string program;
        std::string binDir;
        std::optional<std::string> prefix;
    };
    const std::vector<Case> cases = {
        {"/usr/local/bin/tavrin", "bin", "/usr/local"},
        {"/home/ana/.local/bin/tavrin", "bin", "/home/ana/.local"},
        {"/opt/it's \"q\"\nx/bin/tavrin", "bin", "/opt/it's \"q\"\nx"},
        {"/bin/tavrin", "bin", "/"},
        {"/opt/x/programs/bin/tavrin", "programs/bin", "/opt/x"},
        {"/usr/local/sbin/tavrin", "bin", std::nullopt},
        {"/work/build/tavrin", "bin", std::nullopt},
        {"bin/tavrin", "bin", std::nullopt},
        {"tavrin", "bin", std::nullopt},
        {"", "bin", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installPrefix(c.program, c.binDir), c.prefix) << c.program;
    }
}

// Success only when nothing is left; "cancelled" only when the command did not run and nothing
// was removed; a refused password after which files are gone all the same is the truth too.
TEST(Verdict, WhatIsLeftDecidesAndTheRunnerOnlyTellsARefusalFromAFailure) {
    Remains none;
    Remains packageLeft;
    packageLeft.package = true;
    packageLeft.untouched = true;
    Remains partly;
    partly.paths = {"/p/bin/tavrin"};
    // Copied before the flag is set, so partly and allLeft differ in untouched alone. That flag
    // turns a refusal from kFailed into kCancelled.
    Remains allLeft = partly;
    allLeft.untouched = true;
    // With no check made there is nothing to weigh, so the outcome decides by itself: done counts
    // as removed, refused and failed both as cancelled.
    Remains unchecked;
    unchecked.checked = false;
    struct Case {
        const char* name;
        AdminOutcome outcome;
        Remains remains;
        Verdict verdict;
    };
    const std::vector<Case> cases = {
        {"done, nothing left", AdminOutcome::kDone, none, Verdict::kRemoved},
        {"failed, yet nothing left", AdminOutcome::kFailed, none, Verdict::kRemoved},
        {"refused, yet nothing left", AdminOutcome::kRefused, none, Verdict::kRemoved},
        {"password refused", AdminOutcome::kRefused, packageLeft, Verdict::kCancelled},
        {"package manager refused", AdminOutcome::kFailed, packageLeft, Verdict::kFailed},
        {"said done, package still there", AdminOutcome::kDone, packageLeft, Verdict::kFailed},
        {"a file left", AdminOutcome::kFailed, partly, Verdict::kFailed},
        {"refused after a partial removal", AdminOutcome::kRefused, partly, Verdict::kFailed},
        {"refused, every file there", AdminOutcome::kRefused, allLeft, Verdict::kCancelled},
        {"said done, every file there", AdminOutcome::kDone, allLeft, Verdict::kFailed},
        {"unchecked, done", AdminOutcome::kDone, unchecked, Verdict::kRemoved},
        {"unchecked, refused", AdminOutcome::kRefused, unchecked, Verdict::kCancelled},
        {"unchecked, failed", AdminOutcome::kFailed, unchecked, Verdict::kCancelled},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdictOf(c.outcome, c.remains), c.verdict) << c.name;
    }
}

TEST(DisplayPath, ControlCharactersShowAsQuestionMarks) {
    // Each control character becomes one question mark, 0x7F included, while quotes pass
    // unescaped. In UTF-8 the é is two bytes above 0x7F, negative where char is signed, so a bare
    // "less than space" comparison would spoil it.
    EXPECT_EQ(displayPath("/opt/a\nb\tc\x7f/d é 'q' \"x\""), "/opt/a?b?c?/d é 'q' \"x\"");
    EXPECT_EQ(displayPath(""), "");
}

}  // namespace
}  // namespace tavrin::maintenance
