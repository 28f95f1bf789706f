/*
 * Builds text and runs nothing: paths become quoted shell words, the words one rm command, and a
 * finished command the body of an AppleScript string. The two layers go on in that order, shell
 * quoting first, because AppleScript undoes its own escapes before the shell reads the line.
 * uninstallCommand stops at the shell layer, and the caller adds the other with appleScriptSource.
 */
#include "maintenance/uninstall_command.h"

namespace tavrin::maintenance {
namespace {

constexpr std::string_view kDriver = "/Library/Audio/Plug-Ins/HAL/Tavrin.driver";
constexpr std::string_view kInstalledApp = "/Applications/Tavrin.app";
constexpr std::string_view kSystemVst3 = "/Library/Audio/Plug-Ins/VST3/Quenby.vst3";
constexpr std::string_view kSystemComponent = "/Library/Audio/Plug-Ins/Components/Quenby.component";
constexpr std::string_view kUserVst3 = "Library/Audio/Plug-Ins/VST3/Quenby.vst3";
constexpr std::string_view kUserComponent = "Library/Audio/Plug-Ins/Components/Quenby.component";

// -f lets rm pass over a path that is absent, so the list may name plug-ins that were never
// installed, or one path twice.
constexpr std::string_view kRemove = "/bin/rm -rf";
constexpr std::string_view kScriptHead = "do shell script \"";
constexpr std::string_view kScriptTail = "\" with administrator privileges";

}  // namespace

std::string joinPath(std::string_view home, std::string_view relative) {
    while (!home.empty() && home.back() == '/') {
        home.remove_suffix(1);
    }
    std::string joined;
    joined.reserve(home.size() + 1 + relative.size());
    joined.append(home);
    joined.push_back('/');
    joined.append(relative);
    return joined;
}

std::vector<std::string> removalList(std::string_view homeDirectory, std::string_view bundlePath) {
    return {
        std::string(kDriver),
        std::string(bundlePath),
        std::string(kInstalledApp),
        std::string(kSystemVst3),
        std::string(kSystemComponent),
        joinPath(homeDirectory, kUserVst3),
        joinPath(homeDirectory, kUserComponent),
    };
}

std::string shellQuote(std::string_view path) {
    std::string word;
    word.reserve(path.size() + 2);
    word.push_back('\'');
    for (const char c : path) {
        if (c == '\'') {
            // Four characters for one: it's comes out as 'it'\''s'.
            word.append("'\\''");
        } else {
            word.push_back(c);
        }
    }
    word.push_back('\'');
    return word;
}

std::string removalCommand(const std::vector<std::string>& paths) {
    std::string command(kRemove);
    for (const auto& path : paths) {
        command.push_back(' ');
        command.append(shellQuote(path));
    }
    // The tail opens with a semicolon and ends in true, so it runs after a failed rm too and the
    // exit status is zero either way.
    command.append(kCommandTail);
    return command;
}

std::string uninstallCommand(std::string_view homeDirectory, std::string_view bundlePath) {
    return removalCommand(removalList(homeDirectory, bundlePath));
}

std::string appleScriptEscape(std::string_view command) {
    // Two passes on purpose, in this order: the backslashes the second pass adds must not be
    // doubled by the first.
    std::string doubled;
    doubled.reserve(command.size());
    for (const char c : command) {
        if (c == '\\') {
            doubled.push_back('\\');
        }
        doubled.push_back(c);
    }
    std::string escaped;
    escaped.reserve(doubled.size());
    for (const char c : doubled) {
        // A path holding a"b becomes a\"b here. With the passes swapped it would become a\\"b, and
        // the bare quote would end the literal early.
        if (c == '"') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return escaped;
}

std::string appleScriptSource(std::string_view command) {
    std::string source(kScriptHead);
    source.append(appleScriptEscape(command));
    source.append(kScriptTail);
    return source;
}

}  // namespace tavrin::maintenance
