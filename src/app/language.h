// The interface language: Spanish when the user's first preferred language is Spanish.
#pragma once

#include <string>
#include <vector>

namespace tavrin::app {

// The plain, case-sensitive "es" prefix test on the first preferred language; an empty list
// counts as "es".
bool prefersSpanish(const std::vector<std::string>& preferredLanguages);

}  // namespace tavrin::app

// Set once at launch, before any text is chosen; read everywhere a text is shown.
extern bool gES;

// The Spanish text when gES is set, else the English one: the very pointer given, uncopied.
inline const char* T(const char* es, const char* en) {
    return gES ? es : en;
}
