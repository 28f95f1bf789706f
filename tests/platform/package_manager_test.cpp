// Asking the package manager which package holds a file: the pattern that matches exactly one
// path, the reading of its answer, and the whole question put to a stand-in that answers as dpkg
// does (the machine's own package manager is never asked here).
#include "platform/package_manager.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/stand_ins.h"
#include "scoped_env.h"

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;

// Doubled backslashes are C++ spelling: the second pattern is really /a\*b\?c\[d\]e\\f. Quotes,
// blanks and line breaks are no wildcards and pass unchanged.
TEST(PackageManager, SearchPatternEscapesEveryWildcardAndTheBackslash) {
    EXPECT_EQ(exactSearchPattern("/usr/bin/tavrin"), "/usr/bin/tavrin");
    EXPECT_EQ(exactSearchPattern("/a*b?c[d]e\\f"), "/a\\*b\\?c\\[d\\]e\\\\f");
    EXPECT_EQ(exactSearchPattern("/it's \"x\"\n/y"), "/it's \"x\"\n/y");
}

TEST(PackageManager, AnswerAttributesThePathOnlyInItsOwnLine) {
    // An answer line reads "packages: path". The package must match a whole name in the list, with
    // or without an architecture, and the path must run up to the line break. Since a path may
    // itself hold ": " or a line break, cutting the answer at each of those would fail the
    // "/opt/a: b" case; in the one after it, the second line names package c, not tavrin.
    struct Case {
        const char* name;
        std::string answer;
        std::string path;
        bool attributed;
    };
    const Case cases[] = {
        {"plain", "tavrin: /usr/bin/tavrin\n", "/usr/bin/tavrin", true},
        {"with its architecture", "tavrin:amd64: /usr/bin/tavrin\n", "/usr/bin/tavrin", true},
        {"among others", "other, tavrin: /usr/bin/tavrin\n", "/usr/bin/tavrin", true},
        {"another package", "tavrinx: /usr/bin/tavrin\n", "/usr/bin/tavrin", false},
        {"another file", "tavrin: /usr/bin/tavrin-driverd\n", "/usr/bin/tavrin", false},
        {"a longer path", "tavrin: /usr/bin/tavrin/x\n", "/usr/bin/tavrin", false},
        {"unfinished line", "tavrin: /usr/bin/tavrin", "/usr/bin/tavrin", false},
        {"diversion", "diversion by tavrin from: /usr/bin/tavrin\n", "/usr/bin/tavrin", false},
        {"after a diversion line",
         "diversion by x from: /usr/bin/tavrin\ndiversion by x to: /usr/bin/tavrin.real\n"
         "tavrin: /usr/bin/tavrin\n",
         "/usr/bin/tavrin", true},
        {"a path with a line break and a colon", "tavrin: /opt/a: b\nc/tavrin\n",
         "/opt/a: b\nc/tavrin", true},
        {"the second half of such a path", "tavrin: /opt/a\nc: /x/tavrin\n", "/x/tavrin", false},
        {"nothing", "", "/usr/bin/tavrin", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(attributes(c.answer, c.path, "tavrin"), c.attributed) << c.name;
    }
}

class PackageManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!standInsRead()) {
            GTEST_SKIP() << "this build reads no stand-in: the machine's own would run";
        }
        std::string pattern = (fs::temp_directory_path() / "tavrin-dpkg-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // GoogleTest calls TearDown() even after a skip in SetUp(), when dir_ is still empty. With
        // an error code the removal does not throw on failure.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // A stand-in that records its arguments, NUL-terminated, and attributes the files named in
    // "owned" (one a line) to tavrin, as dpkg -S prints it.
    fs::path writeStandIn() const {
        const fs::path path = dir_ / "dpkg";
        // The script finds its folder by cutting the last part off $0, so it has to be started by
        // a path with a slash. It compares $2 literally and does not undo escapes, so a listed
        // path that contains wildcards would not be found.
        std::ofstream(path)
            << "#!/bin/sh\n"
               "dir=\"${0%/*}\"\n"
               "printf '%s\\0' \"$@\" >> \"$dir/asked\"\n"
               "[ \"$1\" = -S ] || exit 2\n"
               "while IFS= read -r f; do\n"
               "  [ \"$f\" = \"$2\" ] && { printf 'tavrin: %s\\n' \"$f\"; exit 0; }\n"
               "done < \"$dir/owned\"\n"
               "echo \"dpkg-query: no path found matching pattern $2\" >&2\n"
               "exit 1\n";
        // A file made by a stream has no execute permission, and without it the script could not
        // be started.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // Each call replaces the list. End every line with a line break: the script's read loop drops
    // an unfinished last line.
    void own(const std::string& lines) const { std::ofstream(dir_ / "owned") << lines; }
    std::string asked() const {
        std::ifstream in(dir_ / "asked", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

TEST_F(PackageManagerTest, StandInNamedByAnAbsolutePathIsAsked) {
    const fs::path standIn = writeStandIn();
    own("/usr/bin/tavrin\n");
    const testing::ScopedEnv env(kPackageManagerVariable, standIn.string());
    EXPECT_EQ(packageManager(), standIn.string());
    EXPECT_TRUE(packageHolds("/usr/bin/tavrin", "tavrin"));
    EXPECT_FALSE(packageHolds("/usr/bin/tavrin", "other"));
    EXPECT_FALSE(packageHolds("/usr/local/bin/tavrin", "tavrin"));
    // The path reaches it as one argument, its wildcards escaped.
    EXPECT_EQ(asked(), std::string("-S\0/usr/bin/tavrin\0-S\0/usr/bin/tavrin\0-S\0"
                                   "/usr/local/bin/tavrin\0",
                                   63));
}

// A wildcard in the panel's path must not let the search match some other file.
TEST_F(PackageManagerTest, WildcardsReachItEscaped) {
    const fs::path standIn = writeStandIn();
    // Creates the list empty, because the script's redirect needs the file to exist.
    own("");
    const testing::ScopedEnv env(kPackageManagerVariable, standIn.string());
    EXPECT_FALSE(packageHolds("/opt/a*b?/tavrin", "tavrin"));
    // The explicit length is needed because a string built from a plain literal would stop at the
    // first NUL, after "-S". It is 3 for "-S" and its NUL plus 19 for the escaped path and its
    // NUL.
    EXPECT_EQ(asked(), std::string("-S\0/opt/a\\*b\\?/tavrin\0", 22));
}

TEST_F(PackageManagerTest, OnlyAnAbsoluteReplacementIsTaken) {
    // Unset, empty, a bare name and a relative path: none starts with a slash, so each gives the
    // default path. This only reads the choice and starts nothing.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"dpkg"}, std::optional<std::string>{"tools/dpkg"}}) {
        const testing::ScopedEnv env(kPackageManagerVariable, value);
        EXPECT_EQ(packageManager(), "/usr/bin/dpkg") << value.value_or("(unset)");
    }
}

TEST_F(PackageManagerTest, APackageManagerThatCannotRunHoldsNothing) {
    // The path is absolute and so is accepted, but no file was made there; the failed start must
    // read as "not held".
    const testing::ScopedEnv env(kPackageManagerVariable, (dir_ / "missing").string());
    EXPECT_FALSE(packageHolds("/usr/bin/tavrin", "tavrin"));
}

}  // namespace
}  // namespace tavrin::platform
