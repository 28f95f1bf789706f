// The user's preferred languages, read from the locale environment the way a desktop session
// does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::platform {

// Looks up one environment variable: nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Most preferred first, possibly empty. Each entry is a locale name with its encoding (".UTF-8")
// and modifier ("@euro") removed, so "es_ES.UTF-8" gives "es_ES"; "C" and "POSIX" (also once
// stripped, as in "C.UTF-8") name no language and are left out, as are empty entries.
//
// The source is LANGUAGE, a colon-separated list, when it is set and names at least one language.
// A LANGUAGE that is empty, only colons, or only C/POSIX states no preference, so the locale
// decides instead: the first of LC_ALL, LC_MESSAGES and LANG that is set and non-empty gives the
// one entry (or none, when it is C or POSIX: a C locale outranks a LANG further down).
std::vector<std::string> preferredLanguagesFrom(const EnvironmentLookup& lookup);

// preferredLanguagesFrom over this process's environment.
std::vector<std::string> preferredLanguages();

}  // namespace tavrin::platform
