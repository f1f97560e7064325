// The rename dialog of a recent recording: an in-memory template with one edit box.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace purrnote {

// The entered text, or nothing when cancelled; the cue is shown while the box is empty.
std::optional<std::wstring> editRecordingTitle(HWND owner, const std::wstring& title,
                                               const std::wstring& cue);

}  // namespace purrnote
