// Where the running application lives.
#pragma once

#include <string>

namespace tavrin::platform {

// The running application's bundle. Linux has no bundles, so this is the running executable's
// own file as the kernel names it (/proc/self/exe, symbolic links resolved): removing it can never
// take a build or source folder with it. Empty when it cannot be read, or on a platform whose
// backend is not written yet.
std::string bundlePath();

// The application's path from the kernel's name for the running executable. The kernel marks an
// executable whose file has since been removed or replaced (an update) with " (deleted)"; the
// application still lives at the path without the mark. A file that is really named so, still in
// place, keeps its name.
std::string applicationPath(std::string executableLink, bool fileRemoved);

}  // namespace tavrin::platform
