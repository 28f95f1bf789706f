// The file that keeps the driver's persistent state across restarts. A save never leaves a
// half-written file behind: the new state goes to a temporary file in the same folder, reaches
// the disk, and replaces the old file in one rename. A file that cannot be read as a state object
// is moved aside, so the driver starts from defaults and the evidence is kept.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin::core {

struct StateLoad {
    enum class Outcome { Missing, Loaded, Damaged };
    Outcome outcome = Outcome::Missing;
    nlohmann::json state;  // Loaded: the state object, for Driver::restore()
    // Damaged: what is wrong with the file ("not valid JSON", "not a state object", a read error).
    std::string problem;
    // Damaged: where the file now is; empty when it could not be moved (then `problem` says why).
    std::string setAsideAs;
    // Damaged: for the log, naming the file, the problem and where the file went; the caller adds
    // what it does next.
    std::string message;
};

StateLoad loadStateFile(const std::string& path);

// Why `path` cannot be the state file (something other than a regular file is there: a folder,
// a FIFO, a device...), or "" when it can (a regular file, or nothing yet).
std::string statePathProblem(const std::string& path);

// Damaged files are kept side by side: PATH.damaged, then PATH.damaged.1 up to
// PATH.damaged.<kDamagedCopies - 1>; once all are taken, the oldest makes room.
inline constexpr int kDamagedCopies = 10;

// Where the next damaged copy of `path` goes.
std::string damagedPath(const std::string& path);

struct StateSave {
    int error = 0;        // errno of the step that failed; 0 when saved
    std::string problem;  // that step and its error, for the log
    bool ok() const { return error == 0; }
};

// The steps of a save that decide what a crash leaves behind: flushing an open file's or folder's
// data to the disk, and renaming the new file over the old one. Each returns 0, or -1 with errno
// set, as the system calls do; a test may put its own in between to see their order or make one
// fail.
struct DiskSteps {
    std::function<int(int fd)> flush;
    std::function<int(const char* from, const char* to)> rename;
};
DiskSteps systemDiskSteps();

// Writes `state` to `path` atomically, creating its folder (0700) when needed. The file is 0600.
StateSave saveStateFile(const std::string& path, const nlohmann::json& state,
                        const DiskSteps& steps = systemDiskSteps());

// True when `entry`, a name in the state file's folder, is a temporary file a save of the state
// file named `fileName` makes: "." + fileName + "." and six letters or digits.
bool isUnfinishedSave(std::string_view fileName, std::string_view entry);

// Removes the temporary files that saves of `path` left when the process died in the middle
// (regular files of that pattern only, in the state file's own folder); the names removed.
std::vector<std::string> removeUnfinishedSaves(const std::string& path);

}  // namespace tavrin::core
