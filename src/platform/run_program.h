// Starting another program and waiting for it, without a shell in between.
#pragma once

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

}  // namespace tavrin::platform
