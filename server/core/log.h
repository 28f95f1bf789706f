// tavrin-driverd's log: one line per event, each with a severity, written whole.
//
// Lines reach stderr, which under the user service is a stream to the journal. The journal reads
// a "<N>" at the start of a line as its syslog severity, so an error is found as an error there;
// on a terminal or in a file the prefix would only be noise, so it is written only when stderr is
// the stream the journal handed this process (systemd names that stream's device and inode in
// JOURNAL_STREAM). The saver's thread and the loop's both log: every line goes out in one write
// under a lock, so no line ever lands inside another.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace tavrin::core {

// The syslog levels the journal understands.
enum class Severity { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// The line as written: the severity's "<N>" when the journal reads it, the program's name, the
// text and a newline. Line breaks inside the text become spaces: one event, one line.
std::string logLine(Severity severity, bool journal, std::string_view text);

// True when `journalStream` (JOURNAL_STREAM's "DEVICE:INODE", in decimal) names the stream with
// this device and inode.
bool namesStream(std::string_view journalStream, dev_t device, ino_t inode);

class Log {
  public:
    // Lines go to the descriptor (not owned), with severities when it is the journal's stream.
    explicit Log(int fd);
    // Lines go to `out`, without severities: for tests, and whoever hosts a server in process.
    explicit Log(std::ostream& out);
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    Log(Log&&) = delete;
    Log& operator=(Log&&) = delete;
    ~Log() = default;

    void say(Severity severity, std::string_view text);
    void error(std::string_view text) { say(Severity::Error, text); }
    void warning(std::string_view text) { say(Severity::Warning, text); }
    void notice(std::string_view text) { say(Severity::Notice, text); }
    void info(std::string_view text) { say(Severity::Info, text); }

    [[nodiscard]] bool toJournal() const { return journal_; }

  private:
    std::mutex mutex_;
    int fd_ = -1;
    std::ostream* out_ = nullptr;
    bool journal_ = false;
};

}  // namespace tavrin::core
