/*
 * Checks how the language variables become an ordered list of codes without encoding or modifier.
 * The table runs preferredLanguagesFrom() on a map, so the machine's own settings play no part,
 * and the last test goes through the real environment. LANGUAGE supplies the whole list if a
 * usable entry remains in it. Otherwise the first non-empty value of LC_ALL, LC_MESSAGES and LANG
 * decides alone, and gives an empty list if it is C or POSIX.
 */
#include "platform/preferred_languages.h"

#include "scoped_env.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tavrin::platform {
namespace {

struct Case {
    const char* name;
    // std::less<> lets find() take the lookup's string_view without building a string.
    std::map<std::string, std::string, std::less<>> environment;  // absent = unset
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the raw
// bytes of the case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<Case>& cases() {
    // Built on the first call, so it does not depend on the order in which static objects are
    // initialised.
    static const std::vector<Case> all = {
        {"NothingSet", {}, {}},
        {"Lang", {{"LANG", "es_ES.UTF-8"}}, {"es_ES"}},
        {"MessagesOverLang", {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "es_MX"}}, {"es_MX"}},
        {"AllOverMessagesAndLang",
         {{"LC_ALL", "fr_FR@euro"}, {"LC_MESSAGES", "es"}, {"LANG", "en"}},
         {"fr_FR"}},
        {"EmptyValuesAreSkipped",
         {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "de_DE"}},
         {"de_DE"}},
        {"LanguageListInOrder",
         {{"LANGUAGE", "es_ES:en_GB:en"}, {"LC_ALL", "de_DE"}},
         {"es_ES", "en_GB", "en"}},
        {"EmptyLanguageFallsToLocale", {{"LANGUAGE", ""}, {"LANG", "en_US.UTF-8"}}, {"en_US"}},
        {"EmptyListEntriesSkipped", {{"LANGUAGE", ":es::en:"}}, {"es", "en"}},
        {"LanguageOfOnlyColonsFallsToLocale", {{"LANGUAGE", ":::"}, {"LANG", "en_US"}}, {"en_US"}},
        {"LanguageOfOnlyCFallsToLocale",
         {{"LANGUAGE", "C:POSIX.UTF-8:"}, {"LANG", "es_ES.UTF-8"}},
         {"es_ES"}},
        {"CInsideLanguageListDropped", {{"LANGUAGE", "en:C:POSIX:es"}}, {"en", "es"}},
        {"LanguageEntriesStripped",
         {{"LANGUAGE", "de_DE.UTF-8@euro:sr_RS@latin:pt_BR.ISO-8859-1"}},
         {"de_DE", "sr_RS", "pt_BR"}},
        {"LanguageOutranksCLocale", {{"LANGUAGE", "es"}, {"LC_ALL", "C"}}, {"es"}},
        {"CLocaleOutranksLang", {{"LC_ALL", "C"}, {"LANG", "es_ES.UTF-8"}}, {}},
        {"PosixMessages", {{"LC_MESSAGES", "POSIX"}, {"LANG", "es_ES"}}, {}},
        {"CWithEncoding", {{"LANG", "C.UTF-8"}}, {}},
        {"OnlyAnEncoding", {{"LANG", ".UTF-8"}}, {}},
    };
    return all;
}

class PreferredLanguages : public ::testing::TestWithParam<Case> {};

TEST_P(PreferredLanguages, FromEnvironment) {
    const Case& c = GetParam();
    const auto lookup = [&c](std::string_view name) -> std::optional<std::string> {
        const auto found = c.environment.find(name);
        // Absent and empty stay apart here: nullopt for unset, an empty string for set to nothing.
        if (found == c.environment.end()) {
            return std::nullopt;
        }
        return found->second;
    };
    EXPECT_EQ(preferredLanguagesFrom(lookup), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferredLanguages, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // This becomes part of the test's name, so case names must be unique
                             // and hold only letters, digits or underscores.
                             return param.param.name;
                         });

// The wrapper reads this process's environment, telling unset from empty.
TEST(PreferredLanguages, ReadsTheProcessEnvironment) {
    // The variables that outrank LANG are emptied or unset, or a value inherited from the machine
    // would decide the result.
    const testing::ScopedEnv language("LANGUAGE", "");
    const testing::ScopedEnv all("LC_ALL", std::nullopt);
    const testing::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    const testing::ScopedEnv lang("LANG", "es_AR.UTF-8");
    EXPECT_EQ(preferredLanguages(), std::vector<std::string>{"es_AR"});
}

}  // namespace
}  // namespace tavrin::platform
