// Where the running application lives.
#pragma once

#include <string>

namespace tavrin::platform {

// The running application's bundle. Linux has no bundles, so this is the running executable's
// own file as the kernel names it (/proc/self/exe, symbolic links resolved): removing it can never
// take a build or source folder with it. Empty when it cannot be read, or on a platform whose
// backend is not written yet.
std::string bundlePath();

}  // namespace tavrin::platform
