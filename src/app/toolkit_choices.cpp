#include "app/toolkit_choices.h"

#include <cstdlib>

namespace tavrin::app {

ScopedToolkitChoices::ScopedToolkitChoices(std::span<const ToolkitChoice> choices) {
    for (const ToolkitChoice& choice : choices) {
        // An empty value is a choice too: the user's, kept as it stands.
        if (std::getenv(choice.variable) == nullptr &&  // NOLINT(concurrency-mt-unsafe)
            setenv(choice.variable, choice.value, 0) == 0) {
            chosen.push_back(choice.variable);
        }
    }
}

ScopedToolkitChoices::~ScopedToolkitChoices() {
    for (const char* variable : chosen) {
        unsetenv(variable);  // NOLINT(concurrency-mt-unsafe)
    }
}

}  // namespace tavrin::app
