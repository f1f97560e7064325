// The panel's colours: one palette per theme and the fixed colours outside the palettes.
#pragma once

#include <windows.h>

namespace purrnote {

struct Palette {
  COLORREF background;     // window background, flat buttons
  COLORREF surface;        // cards and button faces
  COLORREF border;         // card borders, separators, meter tracks
  COLORREF accent;         // accent text, bars, selected borders, status line
  COLORREF accentTint;     // pressed and selected fills
  COLORREF text;           // primary text, focus border
  COLORREF secondaryText;  // secondary text and labels
  COLORREF band;           // subtle fills: tabs, plain buttons
  COLORREF selectedBand;   // the selected tab
};

namespace palettes {
inline constexpr Palette light{RGB(0xF5, 0xF6, 0xFA), RGB(0xFF, 0xFF, 0xFF), RGB(0xD9, 0xDF, 0xE9),
                               RGB(0x00, 0x5B, 0xBD), RGB(0xE5, 0xEF, 0xFF), RGB(0x16, 0x18, 0x24),
                               RGB(0x55, 0x59, 0x68), RGB(0xEC, 0xED, 0xF1), RGB(0xD7, 0xDB, 0xE5)};
inline constexpr Palette purple{RGB(0x22, 0x18, 0x2E), RGB(0x30, 0x24, 0x3E), RGB(0x50, 0x40, 0x5F),
                                RGB(0xB7, 0xA4, 0xFF), RGB(0x47, 0x36, 0x5F), RGB(0xF6, 0xF3, 0xFA),
                                RGB(0xCD, 0xC6, 0xD5), RGB(0x30, 0x29, 0x3D), RGB(0x4B, 0x44, 0x56)};
inline constexpr Palette blue{RGB(0x14, 0x1F, 0x33), RGB(0x1E, 0x2C, 0x43), RGB(0x39, 0x4D, 0x68),
                              RGB(0x8E, 0xC5, 0xFF), RGB(0x2B, 0x44, 0x67), RGB(0xF4, 0xF5, 0xFC),
                              RGB(0xCD, 0xCF, 0xDB), RGB(0x29, 0x35, 0x4A), RGB(0x41, 0x4D, 0x62)};
}  // namespace palettes

// Colours that do not change with the theme.
inline constexpr COLORREF recordingRed = RGB(0xD0, 0x39, 0x57);
inline constexpr COLORREF disabledSourcePink = RGB(0xEB, 0x66, 0x7E);
inline constexpr COLORREF statusGreen = RGB(0x55, 0xE0, 0x8C);
inline constexpr COLORREF statusAmber = RGB(0xF5, 0xCB, 0x7D);
inline constexpr COLORREF statusRed = RGB(0xFF, 0x71, 0x8A);
// The same meanings on the light palette, dark enough to read on its white cards.
inline constexpr COLORREF statusGreenOnLight = RGB(0x17, 0x72, 0x45);
inline constexpr COLORREF statusAmberOnLight = RGB(0x8A, 0x5A, 0x00);
inline constexpr COLORREF statusRedOnLight = RGB(0xB3, 0x21, 0x3F);
inline constexpr COLORREF disabledSourcePinkOnLight = RGB(0xC2, 0x35, 0x4F);
inline constexpr COLORREF readyGreenOnLight = RGB(0x26, 0x60, 0x4F);
inline constexpr COLORREF readyGreenOnDark = RGB(0x79, 0xCF, 0xA5);
inline constexpr COLORREF darkCaption = RGB(0x12, 0x0C, 0x1A);
inline constexpr COLORREF white = RGB(0xFF, 0xFF, 0xFF);

// Theme 0 follows Windows: true when apps use the light theme (also when unknown).
bool systemUsesLightTheme();

// Theme 0 follows the system's light or dark choice, 1 is light, 2 dark violet, 3 dark blue;
// unknown values count as the system's choice.
const Palette& paletteFor(int theme, bool systemLight);

// Whether the theme shows dark windows (the title bar follows it).
bool darkTheme(int theme, bool systemLight);
// The same for the system's current choice.
bool darkTheme(int theme);

// The switched-off source's mark for a palette.
COLORREF disabledSourceColour(const Palette& palette);

// The "Текст готов" label's green for a palette.
COLORREF readyGreen(const Palette& palette);

}  // namespace purrnote
