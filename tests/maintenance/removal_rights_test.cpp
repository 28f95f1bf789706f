// Which lists an uninstall takes, and with whose rights, decided on a described disk: every path
// not described is missing.
#include "maintenance/removal_rights.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace tavrin::maintenance {
namespace {

constexpr PathFacts kMine{PathKind::kFolder, true};
constexpr PathFacts kRoots{PathKind::kFolder, false};
constexpr PathFacts kMyFile{PathKind::kOther, true};
constexpr PathFacts kRootsFile{PathKind::kOther, false};
constexpr PathFacts kLink{PathKind::kLink, true};
constexpr PathFacts kUnknown{PathKind::kUnknown, false};

using Disk = std::map<std::string, PathFacts>;

// An install under /p as `cmake --install` makes it, everything the user's.
Disk myInstall() {
    return {{"/p", kMine},
            {"/p/bin", kMine},
            {"/p/bin/tavrin", kMyFile},
            {"/p/share", kMine},
            {"/p/share/tavrin", kMine},
            {"/p/share/tavrin/installed-files", kMyFile},
            {"/p/share/man", kMine},
            {"/p/share/man/man1", kMine},
            {"/p/share/man/man1/tavrin.1", kMyFile}};
}

const InstalledFiles kList{
    {"bin/tavrin", "share/tavrin/installed-files", "share/man/man1/tavrin.1"},
    {"share/man/man1", "share/tavrin"}};

std::optional<Rights> rightsOn(const Disk& disk) {
    return removalRights("/p", kList, [&disk](const std::string& path) {
        const auto found = disk.find(path);
        return found == disk.end() ? PathFacts{PathKind::kMissing, false} : found->second;
    });
}

TEST(RemovalRights, ALinkOrAPathThatCannotBeLookedAtRefusesTheWholeList) {
    struct Case {
        const char* name;
        const char* path;
        PathFacts facts;
    };
    const Case cases[] = {
        {"a linked file", "/p/bin/tavrin", kLink},
        {"a linked folder holding entries", "/p/share/man/man1", kLink},
        {"a link above the entries' folders", "/p/share", kLink},
        {"a linked folder that is an entry itself", "/p/share/tavrin", kLink},
        {"the prefix a link", "/p", kLink},
        {"the prefix a file", "/p", kMyFile},
        {"the prefix missing", "/p", {PathKind::kMissing, false}},
        {"a folder that cannot be looked at", "/p/share", kUnknown},
        {"an entry that cannot be looked at", "/p/share/man/man1/tavrin.1", kUnknown},
    };
    for (const Case& c : cases) {
        Disk disk = myInstall();
        disk[c.path] = c.facts;
        EXPECT_EQ(rightsOn(disk), std::nullopt) << c.name;
    }
}

// What is gone already is no reason to refuse: below a missing folder, or a file where a folder
// was, nothing is looked at.
TEST(RemovalRights, EntriesAlreadyGoneAreTaken) {
    Disk disk = myInstall();
    disk.erase("/p/share/man/man1/tavrin.1");
    EXPECT_EQ(rightsOn(disk), Rights::kUser);
    disk.erase("/p/share/man/man1");
    disk["/p/share/man/man1/tavrin.1"] = kLink;  // never reached
    EXPECT_EQ(rightsOn(disk), Rights::kUser);
    disk["/p/share/man"] = kMyFile;
    EXPECT_EQ(rightsOn(disk), Rights::kUser);
}

// Removing an entry changes its folder: the user removes the install when the prefix and every
// folder holding an entry, or a folder above one, are the user's, whoever owns the files.
TEST(RemovalRights, TheUserRemovesWhatTheUsersFoldersHold) {
    struct Case {
        const char* name;
        const char* path;
        PathFacts facts;
        Rights rights;
    };
    const Case cases[] = {
        {"everything the user's", "/p/bin", kMine, Rights::kUser},
        {"a file the administrator's", "/p/bin/tavrin", kRootsFile, Rights::kUser},
        {"the prefix the administrator's", "/p", kRoots, Rights::kAdministrator},
        {"a folder holding a file", "/p/bin", kRoots, Rights::kAdministrator},
        {"a folder above the entries", "/p/share", kRoots, Rights::kAdministrator},
        {"a folder holding a folder entry", "/p/share/man", kRoots, Rights::kAdministrator},
    };
    for (const Case& c : cases) {
        Disk disk = myInstall();
        disk[c.path] = c.facts;
        EXPECT_EQ(rightsOn(disk), c.rights) << c.name;
    }
}

}  // namespace
}  // namespace tavrin::maintenance
