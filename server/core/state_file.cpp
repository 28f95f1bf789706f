/*
 * Loads and saves the driver's state as JSON text on disk. Loading reads the file under a size
 * limit, parses it and renames whatever it cannot use to a .damaged name; saving writes a hidden
 * temporary file, then flushes, closes and renames it and flushes the folder, in that order.
 * Nothing is held in memory between calls, so the two sides meet only in the file itself. System
 * call failures come back as errno values and text. Saving and the cleanup of leftovers both take
 * the temporary name's shape from kTempSuffix and must keep agreeing on it.
 */
#include "core/state_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "core/driver.h"
#include "core/set_values.h"

namespace tavrin::core {
namespace {

// A state file is a few kilobytes; anything far larger is not one, and is not read into memory.
constexpr off_t kMaxStateBytes = off_t{1} << 20U;
// Whatever the driver accepts must load back: 16 names at their limit, every byte escaped at worst
// six-fold ("\u0001"), stay far inside the limit.
static_assert(kMaxStateBytes > off_t{4} * driver::kChannels * 6 * kMaxNameBytes);

// Copied into a string at once, because a later strerror call may reuse the buffer.
std::string errorText(int error) {
    return std::strerror(error);
}

// Closes the descriptor it holds when it goes out of scope.
class Fd {
  public:
    // Takes ownership of the descriptor. A negative one, from a failed open, is accepted and not
    // closed later.
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&&) = delete;
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now, reporting the error a late write-back may surface.
    int close() {
        // The descriptor is given up even when close fails, so the destructor cannot close a
        // number the system may have handed out again. Call it once: a second call would close -1
        // and report EBADF.
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

// What a save names its temporary file after the state file's name; mkostemp fills in the Xs.
constexpr std::string_view kTempSuffix = ".XXXXXX";

// A bare file name has an empty parent, which open and mkdir would refuse, so "state.json" gives
// "." while "/a/state.json" gives "/a".
std::string folderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// A rename survives a power cut only once the folder's own entry is on the disk. This is best
// effort: the rename has already taken effect, so a folder that cannot be opened or flushed is not
// reported.
void syncFolder(const std::string& folder, const std::function<int(int)>& flush) {
    const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        flush(fd.get());
    }
}

// mkdir -p, with 0700 for the folders it creates; folders that exist are left as they are.
int makeFolders(const std::string& folder) {
    std::filesystem::path prefix;
    // For "/a/b" the parts are "/", "a" and "b", so the prefixes tried are "/", "/a" and "/a/b",
    // parents first.
    for (const std::filesystem::path& part : std::filesystem::path(folder)) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) != 0) {
            // Any mkdir failure is fine as long as a folder is there, which also covers one that
            // another process just made. The error is saved first because stat may overwrite
            // errno. stat follows links, so a link to a folder counts as a folder.
            const int error = errno;
            struct stat info {};
            if (::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
                return error;
            }
        }
    }
    return 0;
}

// Returns 0 or the errno of the failed write. One write may take fewer bytes than offered: if 4096
// of 10000 go through, the loop offers the remaining 5904.
int writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Reads the whole file; "" with `problem` set when it cannot.
std::string readAll(const std::string& path, int& openError, std::string& problem) {
    // Set only by a failing open, so that the caller can tell a missing file from an unreadable
    // one. An empty file is no problem here: it returns "" and fails later, as invalid JSON.
    openError = 0;
    // Non-blocking: should a FIFO appear here after all, opening it must not hang the start.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        openError = errno;
        problem = "cannot be read: " + errorText(errno);
        return {};
    }
    struct stat info {};
    // Examines the open descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) {
        problem = "cannot be read: " + errorText(errno);
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        problem = "is not a regular file";
        return {};
    }
    if (info.st_size > kMaxStateBytes) {
        problem = "is too large to be a state file";
        return {};
    }
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            problem = "cannot be read: " + errorText(errno);
            return {};
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked again while reading, since the file can grow after fstat; at most one buffer
        // beyond the limit is ever held.
        if (std::ssize(text) > kMaxStateBytes) {
            problem = "is too large to be a state file";
            return {};
        }
    }
    return text;
}

}  // namespace

DiskSteps systemDiskSteps() {
    return {::fsync, ::rename};
}

// The answer is a phrase to follow the path, such as "is a folder, not a state file". stat follows
// links, so a link to a regular file passes, and a dangling one counts as nothing there yet.
std::string statePathProblem(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? std::string() : "cannot be examined: " + errorText(errno);
    }
    if (S_ISREG(info.st_mode)) {
        return {};
    }
    const char* what = "not a regular file";
    if (S_ISDIR(info.st_mode)) {
        what = "a folder";
    } else if (S_ISFIFO(info.st_mode)) {
        what = "a FIFO";
    } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        what = "a device";
    } else if (S_ISSOCK(info.st_mode)) {
        what = "a socket";
    }
    return std::string("is ") + what + ", not a state file";
}

// Returns the first free name, or else the copy with the oldest modification time; nothing is
// moved or deleted here. lstat makes even a dangling link count as taken. On equal times the lower
// number wins, as the comparison is strict.
std::string damagedPath(const std::string& path) {
    std::string oldest;
    struct timespec oldestTime {};
    for (int k = 0; k < kDamagedCopies; ++k) {
        std::string candidate = path + ".damaged";
        if (k > 0) {
            candidate += "." + std::to_string(k);
        }
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0) {
            return candidate;
        }
        const timespec& t = info.st_mtim;
        if (oldest.empty() || t.tv_sec < oldestTime.tv_sec ||
            (t.tv_sec == oldestTime.tv_sec && t.tv_nsec < oldestTime.tv_nsec)) {
            oldest = std::move(candidate);
            oldestTime = t;
        }
    }
    return oldest;
}

StateLoad loadStateFile(const std::string& path) {
    StateLoad load;
    int openError = 0;
    std::string text = readAll(path, openError, load.problem);
    // A missing file is a normal first start, not damage: the outcome keeps its default, Missing,
    // and nothing is renamed.
    if (openError == ENOENT) {
        return load;
    }
    if (load.problem.empty()) {
        nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (parsed.is_discarded()) {
            load.problem = "is not valid JSON";
        } else if (!Driver::isStateObject(parsed)) {
            load.problem = "is not a state object";
        } else {
            load.outcome = StateLoad::Outcome::Loaded;
            load.state = std::move(parsed);
            return load;
        }
    }
    load.outcome = StateLoad::Outcome::Damaged;
    const std::string aside = damagedPath(path);
    // The new name is in the same folder, so the rename stays on one file system. When all the
    // names were taken, it replaces the oldest copy.
    if (::rename(path.c_str(), aside.c_str()) == 0) {
        syncFolder(folderOf(path), ::fsync);
        load.setAsideAs = aside;
        load.message = "state file " + path + " " + load.problem + "; kept as " + aside;
    } else {
        const std::string why = errorText(errno);
        // Appended before the message is built, so that the log line carries both reasons.
        load.problem += " (and could not be moved aside: " + why + ")";
        load.message = "state file " + path + " " + load.problem;
    }
    return load;
}

StateSave saveStateFile(const std::string& path, const nlohmann::json& state,
                        const DiskSteps& steps) {
    std::string text;
    try {
        // With the replace handler, invalid UTF-8 in a string becomes the replacement character
        // instead of making the whole save fail. Other non-ASCII text is written unescaped.
        text = state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception& e) {
        return {EINVAL, std::string("cannot encode the state: ") + e.what()};
    }
    text += '\n';

    const std::string folder = folderOf(path);
    if (const int error = makeFolders(folder); error != 0) {
        return {error, "cannot create " + folder + ": " + errorText(error)};
    }
    // The temporary file sits beside its target because rename is atomic only within one file
    // system. For "/a/state.json" the template is "/a/.state.json.XXXXXX"; mkostemp writes the
    // real letters into this string, which the later steps use.
    std::string temp =
        folder + "/." + std::filesystem::path(path).filename().string() + std::string(kTempSuffix);
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        return {error, "cannot create a file in " + folder + ": " + errorText(error)};
    }
    // The problem never names the temporary file: it changes every time, and a problem that
    // persists must read the same at every retry.
    const auto fail = [&temp](int error, const std::string& step) {
        ::unlink(temp.c_str());
        // The error is passed in by value because unlink may overwrite errno.
        return StateSave{error, step + ": " + errorText(error)};
    };
    if (const int error = writeAll(fd.get(), text); error != 0) {
        return fail(error, "cannot write a new state file in " + folder);
    }
    // Must come before the rename: otherwise a crash could leave the new name on the disk without
    // its contents, with the old state already gone.
    if (steps.flush(fd.get()) != 0) {
        const int error = errno;  // before building the message can touch it
        return fail(error, "cannot flush a new state file in " + folder);
    }
    // Closed before the rename, so an error that surfaces only here still leaves the old file in
    // place.
    if (const int error = fd.close(); error != 0) {
        return fail(error, "cannot close a new state file in " + folder);
    }
    if (steps.rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        return fail(error, "cannot replace " + path);
    }
    // The new file is already in place, so the save counts as done whatever this flush gives.
    syncFolder(folder, steps.flush);
    return {};
}

// For "state.json", 10 bytes, a match such as ".state.json.aB3xY9" has 10 + 2 + 6 = 18. The size
// is compared before any indexing, which keeps every position used below in range.
bool isUnfinishedSave(std::string_view fileName, std::string_view entry) {
    const std::size_t letters = kTempSuffix.size() - 1;
    if (fileName.empty() || entry.size() != fileName.size() + 2 + letters || entry[0] != '.' ||
        entry.substr(1, fileName.size()) != fileName || entry[fileName.size() + 1] != '.') {
        return false;
    }
    const std::string_view filled = entry.substr(entry.size() - letters);
    return std::all_of(filled.begin(), filled.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Call it only when no save of the same path is running: a live temporary file matches too, and
// removing it would make that save's rename fail. A folder that cannot be opened gives an empty
// list.
std::vector<std::string> removeUnfinishedSaves(const std::string& path) {
    std::vector<std::string> removed;
    const std::string folder = folderOf(path);
    const std::string fileName = std::filesystem::path(path).filename().string();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return removed;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!isUnfinishedSave(fileName, entry->d_name)) {
            continue;
        }
        // Whatever else wears the name (a link, a folder) is not a save's, and is left alone.
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) {
            removed.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    return removed;
}

}  // namespace tavrin::core
