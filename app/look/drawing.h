// The panel's drawing primitives: rounded shapes, the vector icon set and text, on any DC, with
// positions in 96-DPI units scaled to the panel's DPI.
#pragma once

#include <windows.h>

#include <map>
#include <string_view>
#include <utility>

#include "app/look/palette.h"
#include "foundation/handles.h"

namespace purrnote {

enum class Icon {
  microphone,
  speaker,
  play,
  stop,
  confirmed,
  unconfirmed,
  chevron,
  power,
  folder,
  copy,
  waveform,
  document,
  download,
  pencil,
};
inline constexpr int iconCount = 14;

// Filled rounded rectangle in device pixels with a one-pixel border when border ≠ fill;
// a plain rectangle when the radius is at most 1 or the rectangle is too small to round.
void shape(HDC dc, RECT rect, COLORREF fill, COLORREF border, int radius);

// One icon of the set in a size × size pixel box at (x, y), drawn from its 20 × 20 design.
void symbol(HDC dc, Icon icon, int x, int y, int size, COLORREF colour, bool crossed);

// "Segoe UI" fonts by pixel height and weight, created once and deleted with the cache.
class Fonts {
 public:
  Fonts() = default;
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  HFONT get(int pixels, int weight);

 private:
  std::map<std::pair<int, int>, Font> fonts_;
};

enum class Align { left, centre, right };

inline constexpr COLORREF defaultColour = CLR_INVALID;  // the palette's text colour

// Drawing in 96-DPI units on one DC.
class Canvas {
 public:
  Canvas(HDC dc, int dpi, const Palette& palette, Fonts& fonts)
      : dc_(dc), dpi_(dpi), palette_(palette), fonts_(fonts) {}

  HDC dc() const { return dc_; }
  const Palette& palette() const { return palette_; }
  int px(int units) const { return MulDiv(units, dpi_, 96); }
  RECT rect(int left, int top, int right, int bottom) const {
    return {px(left), px(top), px(right), px(bottom)};
  }

  void fill(int left, int top, int right, int bottom, COLORREF colour) const;
  void shape(int left, int top, int right, int bottom, COLORREF fill, COLORREF border, int radius) const;
  void symbol(Icon icon, int x, int y, int size, COLORREF colour, bool crossed = false) const;
  // One line, vertically centred, ended with an ellipsis when it does not fit.
  void text(int x, int y, int width, int height, std::wstring_view text, int size, int weight = FW_NORMAL,
            COLORREF colour = defaultColour, Align align = Align::left) const;

 private:
  HDC dc_;
  int dpi_;
  const Palette& palette_;
  Fonts& fonts_;
};

}  // namespace purrnote
