// How the Speakers dialog draws what Windows would leave in its own light colours: clip rows and
// profile items, the profile box, the frames of its fields, and its row of action buttons.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "app/transcript/transcript_look.h"

namespace purrnote {

// The height of one clip row or profile item in the dialog's font.
int speakerRowHeight(HWND dialog);

// One item of a list or combo box on one line, cut with an ellipsis; chosen items in the
// highlight colour.
void drawSpeakerRow(const DRAWITEMSTRUCT& item, const TranscriptColors& colours, UINT dpi);

// A drop-down list box painted whole: face, frame (the accent while it has the focus), the chosen
// item and the arrow.
void paintProfileBox(HWND combo, HDC dc, const TranscriptColors& colours, UINT dpi);

// A frame just outside each of the dialog's borderless fields.
void frameFields(HWND dialog, HDC dc, COLORREF colour, std::initializer_list<int> ids);

// The visible buttons left to right from the first one's place, each as wide as its caption
// needs and at least as wide as the first one's template width.
void placeButtonRow(HWND dialog, std::initializer_list<int> ids);

}  // namespace purrnote
