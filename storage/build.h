// The application's build number: written into diagnostics and compared by updates.
#pragma once

namespace purrnote {

// The number these sources build.
inline constexpr unsigned sourcesBuildNumber = 67;

// The running program's number. Every program carries sourcesBuildNumber (storage/build.cpp,
// alone in its object so that the library offers it only when a program has none); the second
// program of the update trial links its own, one higher, and thus is a real next build.
extern const unsigned buildNumber;

}  // namespace purrnote
