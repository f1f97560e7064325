// The search results in the panel: an owner-drawn list box over the recent list's rows, two lines
// per hit (the recording, then the time code, the speaker or source and the line with the
// matched words marked), and a note line for "Ничего не найдено." or the index's build.
#pragma once

#include <windows.h>

#include "app/look/drawing.h"
#include "app/look/palette.h"
#include "app/search/search_room.h"

namespace purrnote {

// A hit's item in the list; the note has none.
inline constexpr LPARAM noteItem = -1;

// Item heights in 96-DPI units.
inline constexpr int searchItemHeight = 36;
inline constexpr int searchNoteHeight = 22;

// Puts the answer's note and hits into the list box (LBS_HASSTRINGS: each item's text is its
// line, which drivers read), keeping the selected hit when it is still there.
void fillSearchList(HWND list, const SearchAnswer& answer);

// WM_MEASUREITEM of the list: the note's or a hit's height at the DPI.
void measureSearchItem(MEASUREITEMSTRUCT& item, const SearchAnswer& answer, int dpi);

// WM_DRAWITEM of the list.
void drawSearchItem(const DRAWITEMSTRUCT& item, const SearchAnswer& answer, const Palette& palette,
                    Fonts& fonts, int dpi);

}  // namespace purrnote
