/*
 * Finds out whether a package owns a file by running the package manager's search and reading what
 * it prints. packageHolds escapes the path, runs the program by its exact path and passes the
 * output to attributes, which looks for a line pairing a package list with that path and has
 * listHolds check the list. A failed run counts as not held.
 */
#include "platform/package_manager.h"

#include "platform/run_program.h"
#include "platform/stand_ins.h"

namespace tavrin::platform {
namespace {

bool packageNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// "name" or "name:arch", as a package list names a package.
bool namesPackage(std::string_view entry, std::string_view package) {
    // Without a colon find gives npos, and substr then keeps the whole entry.
    const auto colon = entry.find(':');
    const std::string_view name = entry.substr(0, colon);
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (!packageNameCharacter(c)) {
            return false;
        }
    }
    return name == package;
}

// "a, b:amd64, c" holds `package`; false for anything that is not such a list.
bool listHolds(std::string_view list, std::string_view package) {
    constexpr std::string_view kSeparator = ", ";
    bool found = false;
    for (;;) {
        const auto end = list.find(kSeparator);
        const std::string_view entry = list.substr(0, end);
        // A space inside an entry marks prose such as "diversion by x from", not a package list.
        // The scan goes on after a match because a bad entry further along must still give false:
        // "a, b c" does not hold "a".
        if (entry.empty() || entry.find(' ') != std::string_view::npos) {
            return false;
        }
        found = found || namesPackage(entry, package);
        if (end == std::string_view::npos) {
            return found;
        }
        list.remove_prefix(end + kSeparator.size());
    }
}

}  // namespace

std::string packageManager() {
    // standIn never returns an empty string, so front() has a character to read.
    if (auto value = standIn(kPackageManagerVariable); value && value->front() == '/') {
        return *value;
    }
    return kPackageManagerProgram;
}

std::string exactSearchPattern(std::string_view path) {
    std::string pattern;
    pattern.reserve(path.size());
    for (const char c : path) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            pattern.push_back('\\');
        }
        pattern.push_back(c);
    }
    return pattern;
}

bool attributes(std::string_view answer, std::string_view path, std::string_view package) {
    constexpr std::string_view kBetween = ": ";
    std::size_t line = 0;
    while (line < answer.size()) {
        const auto next = answer.find('\n', line);
        const auto colon = answer.find(kBetween, line);
        // The path may hold line breaks and ": " of its own: what follows the first ": " of the
        // line must be the whole path and the line's end.
        if (colon != std::string_view::npos && (next == std::string_view::npos || colon < next)) {
            const std::string_view rest = answer.substr(colon + kBetween.size());
            // The size check keeps rest[path.size()] in range. The newline expected there rules
            // out longer paths: a search for /a/b does not accept /a/bc.
            if (rest.size() > path.size() && rest.substr(0, path.size()) == path &&
                rest[path.size()] == '\n' &&
                listHolds(answer.substr(line, colon - line), package)) {
                return true;
            }
        }
        if (next == std::string_view::npos) {
            break;
        }
        line = next + 1;
    }
    return false;
}

bool packageHolds(const std::string& path, std::string_view package) {
    const ProgramOutput answer = programOutput({packageManager(), "-S", exactSearchPattern(path)},
                                               ProgramLookup::kExactPath);
    return answer.status == 0 && attributes(answer.out, path, package);
}

}  // namespace tavrin::platform
