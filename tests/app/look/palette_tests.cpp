// The theme as the panel and the transcript window decode it, including the system's choice.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "app/look/palette.h"
#include "app/look/panel_look.h"
#include "app/transcript/transcript_look.h"

namespace purrnote {
namespace {

TEST(Theme, SystemThemeDefaultsToLight) {
  const wchar_t* personalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
  EXPECT_TRUE(systemUsesLightTheme());
  EXPECT_FALSE(darkTheme(0));
  const DWORD dark = 0;
  ASSERT_EQ(
      RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD, &dark, sizeof(dark)),
      ERROR_SUCCESS);
  EXPECT_FALSE(systemUsesLightTheme());
  EXPECT_TRUE(darkTheme(0));
  RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
}

TEST(Theme, PanelAndTranscriptWindowAgree) {
  const struct {
    int theme;
    bool systemLight;
    bool dark;
    int transcript;
  } cases[] = {
      {0, true, false, 0}, {0, false, true, 1}, {1, false, false, 0},
      {2, true, true, 1},  {3, true, true, 2},  {7, false, true, 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.theme);
    EXPECT_EQ(darkTheme(row.theme, row.systemLight), row.dark);
    EXPECT_EQ(transcriptPalette(row.theme, row.systemLight), row.transcript);
  }
}

// WCAG contrast of two colours: 1 (same) to 21 (black on white).
double contrast(COLORREF a, COLORREF b) {
  const auto luminance = [](COLORREF colour) {
    const auto channel = [](int value) {
      const double c = value / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(colour)) + 0.7152 * channel(GetGValue(colour)) +
           0.0722 * channel(GetBValue(colour));
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text the panel and the transcript window draw, on every background it is drawn on, in
// every theme (the system's choice resolves to the light or the dark violet one): 4.5:1, and 3:1
// for the marks that are no text.
TEST(Theme, EveryTextIsReadableOnItsBackground) {
  const struct {
    const char* name;
    const Palette* palette;
  } themes[] = {
      {"light", &palettes::light}, {"dark violet", &palettes::purple}, {"dark blue", &palettes::blue}};
  for (const auto& theme : themes) {
    SCOPED_TRACE(theme.name);
    const Palette& p = *theme.palette;
    const struct {
      const char* what;
      COLORREF text, background;
      double least;
    } pairs[] = {
        {"text on the window", p.text, p.background, 4.5},
        {"text on a card", p.text, p.surface, 4.5},
        {"text on a tab", p.text, p.band, 4.5},
        {"text on the open tab", p.text, p.selectedBand, 4.5},
        {"text on a selected choice", p.text, p.accentTint, 4.5},
        {"labels on the window", p.secondaryText, p.background, 4.5},
        {"labels on a card", p.secondaryText, p.surface, 4.5},
        {"labels on a plain button", p.secondaryText, p.band, 4.5},
        {"status line and work row", p.accent, p.background, 4.5},
        {"model title on its card", p.accent, p.surface, 4.5},
        {"\"Доступен\" on a card", toneColour(Tone::green, p), p.surface, 4.5},
        {"\"Источник недоступен\" on a card", toneColour(Tone::amber, p), p.surface, 4.5},
        {"\"Записывается\" on a card", toneColour(Tone::red, p), p.surface, 4.5},
        {"\"Текст готов\" in a row", readyGreen(p), p.background, 4.5},
        {"a switched-off source's mark", disabledSourceColour(p), p.band, 3},
        {"a switched-on source's mark", p.accent, p.band, 3},
        {"the record button's caption", &p == &palettes::light ? white : darkCaption, p.accent, 4.5},
        {"the stop button's caption", white, recordingRed, 4.5},
    };
    for (const auto& pair : pairs) EXPECT_GE(contrast(pair.text, pair.background), pair.least) << pair.what;
  }
  for (int palette = 0; palette < 3; ++palette) {
    SCOPED_TRACE(palette);
    const TranscriptColors c = transcriptColors(palette);
    const struct {
      const char* what;
      COLORREF text, background;
    } pairs[] = {
        {"text in the editor", c.text, c.editor},   {"labels on the window", c.text, c.window},
        {"time codes", c.accent, c.editor},         {"a playing line", c.text, c.highlight},
        {"a button caption", c.text, c.face},       {"a disabled caption", c.disabled, c.face},
        {"a disabled label", c.disabled, c.window}, {"a time code on a playing line", c.accent, c.highlight},
    };
    for (const auto& pair : pairs) EXPECT_GE(contrast(pair.text, pair.background), 4.5) << pair.what;
  }
}

}  // namespace
}  // namespace purrnote
