// The status line's texts for the end of a recording and of a job, which the recorder and the
// queue both give.
#pragma once

#include <cstdint>
#include <string>

namespace purrnote {

inline constexpr wchar_t cancelledStatus[] = L"Распознавание отменено";
inline constexpr wchar_t gapsNote[] = L" Возможны пропуски звука.";

// Status after a recording was published: "Запись сохранена", with the gaps remark when a gap
// bit is set; a remembered recognition failure takes the place of the first sentence.
std::wstring savedStatus(std::uint32_t gaps, const std::wstring& recognitionFailure);

// Status after a segment ended without being published.
std::wstring unsavedStatus(bool neverWentLive);

}  // namespace purrnote
