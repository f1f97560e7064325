// The application's build number: written into diagnostics and compared by updates.
#pragma once

namespace purrnote {

inline constexpr unsigned buildNumber = 67;

}  // namespace purrnote
