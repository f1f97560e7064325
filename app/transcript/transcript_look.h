// The transcript window's colours for the three fixed themes.
#pragma once

#include <windows.h>

namespace purrnote {

struct TranscriptColors {
  COLORREF window;  // background and labels
  COLORREF editor;  // editor and search box
  COLORREF text;
  COLORREF accent;     // time-code links, focus border
  COLORREF highlight;  // playing lines, pressed button
  COLORREF face;       // button face
  COLORREF border;     // button border
  COLORREF disabled;   // disabled text
};

// 0 light, 1 dark violet, 2 dark blue.
TranscriptColors transcriptColors(int palette);

// An owner-drawn push button as the transcript window draws its own: a rounded face, pressed,
// focused and disabled as the item says, the caption on one line in `font`.
void drawRoundButton(const DRAWITEMSTRUCT& item, const TranscriptColors& colors, UINT dpi, HFONT font);

// The palette of a theme setting: 1 light, 2 dark violet, 3 dark blue, 0 follows Windows.
int transcriptPalette(int theme, bool systemLight);

}  // namespace purrnote
