// Where the recent rows lie on the panel: the painter, the layout and the row menu agree on it.
#pragma once

namespace purrnote {

// The recent rows' geometry in 96-DPI units: the band they span from left to right, row i's top,
// and the row at a height (may be out of range: the caller checks it against the rows it has).
inline constexpr int historyLeft = 20;
inline constexpr int historyRight = 616;
inline constexpr int historyTop = 390;
inline constexpr int historyRowHeight = 18;
constexpr int historyRowTop(int index) {
  return historyTop + historyRowHeight * index;
}
constexpr int historyRowAt(int y) {
  return (y - historyTop) / historyRowHeight;
}

}  // namespace purrnote
