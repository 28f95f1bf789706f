// The macOS plan's texts: which paths go, the shell command that removes them, and the AppleScript
// that runs a command with administrator rights (the script form every plan's command is handed
// over in). Pure functions of the home directory and the bundle path, so they can be built and
// checked anywhere; shellQuote and joinPath serve the Linux plans too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::maintenance {

// Everything the command does after the removals, appended unchanged: forget the package
// receipt, restart the audio server so the driver unloads, and report success regardless.
inline constexpr std::string_view kCommandTail =
    "; /usr/sbin/pkgutil --forget com.korvane.tavrin >/dev/null 2>&1; /bin/launchctl kickstart -k "
    "system/com.apple.audio.coreaudiod || /usr/bin/killall coreaudiod; true";

// Appends `relative` to `home` as one path component with exactly one "/" between them. Trailing
// slashes of `home` are dropped first, so "/" and "" give "/" + relative and "/home/ana/" gives
// "/home/ana/" + relative. An empty home therefore never yields a relative path (which, run as
// administrator, would resolve against some unknown working folder); nothing else is normalised.
std::string joinPath(std::string_view home, std::string_view relative);

// The seven paths to remove, in order: the driver, the running bundle, the installed app, the
// Quenby plug-ins (system-wide VST3 and component, then the user's own two). The running bundle
// and the installed app may be the same path; the list is deliberately not deduplicated.
std::vector<std::string> removalList(std::string_view homeDirectory, std::string_view bundlePath);

// `path` as one single-quoted /bin/sh word: each apostrophe closes the quote, adds an escaped
// apostrophe and reopens it ('\''), so every other character reaches the shell literally.
std::string shellQuote(std::string_view path);

// "/bin/rm -rf", a space and the quoted word for each path in order, then kCommandTail.
std::string removalCommand(const std::vector<std::string>& paths);

// removalCommand(removalList(homeDirectory, bundlePath)).
std::string uninstallCommand(std::string_view homeDirectory, std::string_view bundlePath);

// The command as the contents of an AppleScript string literal: backslashes doubled first, then
// a backslash put before each double quote (the other order would double those new backslashes).
std::string appleScriptEscape(std::string_view command);

// do shell script "<escaped command>" with administrator privileges
std::string appleScriptSource(std::string_view command);

}  // namespace tavrin::maintenance
