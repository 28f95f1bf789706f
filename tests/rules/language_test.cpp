/*
 * Checks the choice between Spanish and English: prefersSpanish() judges the list of preferred
 * languages, and T() picks a text by the global gES.
 */
#include "app/language.h"

#include <gtest/gtest.h>

namespace tavrin::app {
namespace {

TEST(Language, FirstPreferredLanguageDecidesByPlainPrefix) {
    // Only the first entry counts, and case matters. An empty list means Spanish, but an empty
    // first entry does not.
    const struct {
        std::vector<std::string> preferred;
        bool spanish;
    } cases[] = {
        {{"es"}, true},  {{"es-ES"}, true},        {{"es-419"}, true}, {{"es_MX"}, true},
        {{"esu"}, true},  // a longer code that merely starts with "es"
        {{}, true},      {{"en-US", "es"}, false}, {{"ES"}, false},    {{"fr", "es"}, false},
        {{""}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prefersSpanish(c.preferred), c.spanish)
            << (c.preferred.empty() ? "(empty)" : c.preferred.front());
    }
}

TEST(Language, TextChooserHandsBackTheVeryText) {
    static const char* const es = "Hola";
    static const char* const en = "Hello";
    gES = true;
    // Both sides are pointers, so this compares addresses, not letters.
    EXPECT_EQ(T(es, en), es);
    gES = false;
    EXPECT_EQ(T(es, en), en);
}

}  // namespace
}  // namespace tavrin::app
