/*
 * Builds each message into one finished line and writes it to a descriptor or a stream. For a
 * descriptor, the constructor compares JOURNAL_STREAM with what fstat() reports, and the result
 * decides for the life of the object whether lines carry a severity. The line is built before the
 * lock is taken, so the mutex covers only the output.
 */
#include "core/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace tavrin::core {
namespace {

constexpr std::string_view kProgram = "tavrin-driverd: ";

// from_chars() stops at the first character it cannot use, so the test of ptr against the end is
// what refuses "12x". The unsigned type refuses a minus sign.
template <class Int>
bool parsesAs(std::string_view text, Int expected) {
    std::uintmax_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end &&
           value == static_cast<std::uintmax_t>(expected);
}

bool isJournal(int fd) {
    const char* stream = std::getenv("JOURNAL_STREAM");  // NOLINT(concurrency-mt-unsafe): at start
    struct stat info {};
    return stream != nullptr && ::fstat(fd, &info) == 0 &&
           namesStream(stream, info.st_dev, info.st_ino);
}

}  // namespace

std::string logLine(Severity severity, bool journal, std::string_view text) {
    std::string line;
    line.reserve(text.size() + kProgram.size() + 5);
    if (journal) {
        line += '<';
        // Error is 3 and gives "<3>". The sum makes a single digit, so a level above 9 would not
        // work.
        line += static_cast<char>('0' + static_cast<int>(severity));
        line += '>';
    }
    line += kProgram;
    for (const char c : text) {
        line += c == '\n' || c == '\r' ? ' ' : c;
    }
    line += '\n';
    return line;
}

// "9:4711" names device 9 and inode 4711. A second colon ends up in the inode part and makes it
// fail.
bool namesStream(std::string_view journalStream, dev_t device, ino_t inode) {
    const std::size_t colon = journalStream.find(':');
    return colon != std::string_view::npos && parsesAs(journalStream.substr(0, colon), device) &&
           parsesAs(journalStream.substr(colon + 1), inode);
}

Log::Log(int fd) : fd_(fd), journal_(isJournal(fd)) {}

Log::Log(std::ostream& out) : out_(&out) {}

void Log::say(Severity severity, std::string_view text) {
    const std::string line = logLine(severity, journal_, text);
    const std::lock_guard lock(mutex_);
    if (out_ != nullptr) {
        out_->write(line.data(), static_cast<std::streamsize>(line.size()));
        out_->flush();
        return;
    }
    // One write carries the line; a short one (a full pipe interrupted by a signal) goes on
    // under the lock, so that still no other line gets in between.
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero ends the loop along with errors, as retrying without progress might never finish.
        if (n <= 0) {
            return;  // nowhere to say it
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace tavrin::core
