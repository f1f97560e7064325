// What a search result shows: the recording (title and date) and the line with its time code,
// source or speaker and the matched words marked, in UTF-16 for the panel.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "search/index.h"

namespace purrnote {

struct ResultText {
  std::wstring recording;     // "Планёрка · 08.12.2026 09:00", or the date alone
  std::wstring line;          // "00:01:02  Павел  text"
  std::size_t textStart = 0;  // where the line's own text begins after time code and name
  std::vector<std::pair<std::size_t, std::size_t>> marks;  // UTF-16 ranges of line
};

// speaker: the name the speaker review gives the line, empty for none (the source is shown then).
ResultText resultText(const SearchHit& hit, std::string_view speaker);

}  // namespace purrnote
