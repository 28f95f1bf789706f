// Starting another program and waiting for it, without a shell in between.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tavrin::platform {

// How argv[0] is found: as given (a path, absolute or relative to the working folder), or
// searched on PATH like a shell does for a bare name.
enum class ProgramLookup { kExactPath, kSearchPath };

// Exit status of a program that ran to its end; kNotRun when it could not be started, ended by
// a signal, or could not be waited for.
inline constexpr int kNotRun = -1;

// Starts argv[0] with exactly these arguments, blocks until it ends and returns its exit status
// (0..255) or kNotRun. The child gets this process's environment and standard streams, an empty
// signal mask, and default handling for the signals a GUI process tends to ignore (SIGPIPE and
// the terminal ones), so it behaves as it would when started from a terminal.
int runProgram(const std::vector<std::string>& argv, ProgramLookup lookup);

// What a program printed and how it ended.
struct ProgramOutput {
    int status = kNotRun;
    std::string out;
};

// runProgram with the program's standard output read into `out` (at most `limit` bytes kept;
// the rest is read and dropped, so the program never blocks on a full pipe) and its standard
// error sent to /dev/null: for asking another program a question.
ProgramOutput programOutput(const std::vector<std::string>& argv, ProgramLookup lookup,
                            std::size_t limit = std::size_t{1} << 20U);

}  // namespace tavrin::platform
