/*
 * Builds the list of preferred languages from locale variables, with LANGUAGE tried first and the
 * single-locale variables after it. The lookup is passed in as a function, so the rules in
 * preferredLanguagesFrom do not depend on the real environment; preferredLanguages supplies
 * getenv.
 */
#include "platform/preferred_languages.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace tavrin::platform {
namespace {

// "language[_territory][.encoding][@modifier]" without encoding and modifier; nothing when
// what is left names no language.
std::optional<std::string> languageOf(std::string_view locale) {
    // With neither character present the whole name is kept; "ca_ES@valencia" becomes "ca_ES".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return std::nullopt;
    }
    return std::string(locale);
}

std::vector<std::string> languageList(std::string_view list) {
    std::vector<std::string> languages;
    while (!list.empty()) {
        const auto colon = list.find(':');
        if (auto language = languageOf(list.substr(0, colon))) {
            languages.push_back(std::move(*language));
        }
        if (colon == std::string_view::npos) {
            break;
        }
        // Steps past the colon, so "es::en" yields an empty entry in the middle, which languageOf
        // drops, leaving es and en.
        list.remove_prefix(colon + 1);
    }
    return languages;
}

}  // namespace

std::vector<std::string> preferredLanguagesFrom(const EnvironmentLookup& lookup) {
    if (const auto list = lookup("LANGUAGE")) {
        auto languages = languageList(*list);
        if (!languages.empty()) {
            return languages;
        }
    }
    constexpr std::array<std::string_view, 3> kLocaleVariables = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const auto name : kLocaleVariables) {
        const auto value = lookup(name);
        if (!value || value->empty()) {
            continue;
        }
        if (auto language = languageOf(*value)) {
            return {std::move(*language)};
        }
        return {};
    }
    return {};
}

std::vector<std::string> preferredLanguages() {
    return preferredLanguagesFrom([](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise; the temporary
        // lives until the call is over.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    });
}

}  // namespace tavrin::platform
