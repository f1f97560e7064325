// Paints the panel's background and texts and its owner-drawn buttons from their looks.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/look/artwork.h"
#include "app/look/button_style.h"
#include "app/look/drawing.h"
#include "app/look/panel_look.h"
#include "storage/settings.h"

namespace purrnote {

// Background, cards, meters, texts, the cat and the recording choice overlay.
void paintPanel(const Canvas& canvas, const PanelLook& look, const Artwork& artwork);

// The active job's caption and progress bar from x to 471 on the row at y.
void drawWorkProgress(const Canvas& canvas, int y, int x, const WorkProgressLook& work);

// Where the activity marker starts on an empty track from `from` (96-DPI units).
int workMarkerStart(int from, std::uint64_t now);

// What the owner-drawn buttons show besides their own text.
struct ButtonContext {
  bool online = true;
  bool fastModel = false;  // Parakeet is the chosen model
  bool settingsView = false;
  bool recording = false;  // recording or resuming
  int chosenDestination = -1;
  std::uint32_t sources = 3;  // switched on: bit 0 microphone, bit 1 PC sound
  int probing = -1;
  bool paused = false;  // the active job is paused
  std::array<std::wstring, 2> destinationNames{purrnote::destinationNames[0], purrnote::destinationNames[1]};
  std::array<std::wstring, 2> destinationPaths;
};

struct ButtonState {
  ButtonStyle style;
  int width = 0;  // pixels
  int height = 0;
  std::wstring_view text;
  bool selected = false;
  bool focused = false;
};

// One owner-drawn button at the canvas origin.
void paintButton(const Canvas& canvas, const ButtonState& button, const ButtonContext& context);

// The record-button cat: the cell of atlas 112 over an opaque background, scaled to the size.
void paintRecordIcon(HDC dc, int width, int height, COLORREF background, const Png& atlas, CatFrame frame);

// The record button's face colour (the record icon's background).
COLORREF recordButtonFill(const Palette& palette, bool recording);

}  // namespace purrnote
