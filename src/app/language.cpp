/*
 * Holds the language flag and tests the first preference's prefix: "es-MX" counts as Spanish,
 * "en-GB" does not.
 */
#include "app/language.h"

bool gES = false;

namespace tavrin::app {

bool prefersSpanish(const std::vector<std::string>& preferredLanguages) {
    const std::string first = preferredLanguages.empty() ? "es" : preferredLanguages.front();
    return first.starts_with("es");
}

}  // namespace tavrin::app
