// The running program's version and build number: written into diagnostics, shown in the panel
// and compared by updates.
#pragma once

#include <string_view>

namespace purrnote {

// Every program carries the numbers of resources/version.txt (storage/build.cpp, alone in its
// object so that the library offers them only to a program that has none); the update trial's
// second program links its own, the next ones, and thus is a real next build.
extern const unsigned buildNumber;
extern const std::string_view applicationVersion;

}  // namespace purrnote
