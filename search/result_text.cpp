// Turning a search hit into the two lines of text the panel draws.
#include "search/result_text.h"

#include "foundation/text.h"
#include "library/titles.h"
#include "storage/transcript.h"

namespace purrnote {

ResultText resultText(const SearchHit& hit, std::string_view speaker) {
  ResultText result;
  const std::wstring date = recordingDateText(hit.time);
  result.recording = hit.title.empty() ? date : date.empty() ? hit.title : hit.title + L" · " + date;
  // The time code without milliseconds: the line is found by it, the player seeks to the start.
  const std::string time = timestamp(hit.start).substr(0, timestamp(hit.start).size() - 4);
  const std::string label = speaker.empty() ? sourceLabel(hit.source, false) : std::string(speaker);
  const std::string prefix = time + "  " + label + "  ";
  result.line = utf16(prefix + hit.text);
  result.textStart = utf16(prefix).size();
  // Byte offsets of the UTF-8 text become offsets in the UTF-16 line.
  const auto position = [&](std::size_t bytes) { return utf16(prefix + hit.text.substr(0, bytes)).size(); };
  for (const auto& [begin, end] : hit.marks) result.marks.emplace_back(position(begin), position(end));
  return result;
}

}  // namespace purrnote
