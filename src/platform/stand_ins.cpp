/*
 * Tests the build flag before calling getenv, so with the flag at 0 every name gives nullopt
 * without a look at the environment; otherwise the caller gets its own copy of the value.
 */
#include "platform/stand_ins.h"

#include <cstdlib>

#ifndef TAVRIN_TEST_STAND_INS
#error "TAVRIN_TEST_STAND_INS (0 or 1) comes from the build"
#endif

namespace tavrin::platform {

bool standInsRead() {
    return TAVRIN_TEST_STAND_INS != 0;
}

std::optional<std::string> standIn(const char* name) {
    if (!standInsRead()) {
        return std::nullopt;
    }
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at call time
    if (value == nullptr || value[0] == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace tavrin::platform
