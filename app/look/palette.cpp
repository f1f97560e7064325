// Palette choice by theme.
#include "app/look/palette.h"

namespace purrnote {

bool systemUsesLightTheme() {
  DWORD value = 1;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return true;
  return value != 0;
}

const Palette& paletteFor(int theme, bool systemLight) {
  switch (theme) {
    case 1: return palettes::light;
    case 2: return palettes::purple;
    case 3: return palettes::blue;
    default: return systemLight ? palettes::light : palettes::purple;
  }
}

bool darkTheme(int theme, bool systemLight) {
  return &paletteFor(theme, systemLight) != &palettes::light;
}

bool darkTheme(int theme) {
  return darkTheme(theme, systemUsesLightTheme());
}

COLORREF readyGreen(const Palette& palette) {
  return palette.background == palettes::light.background ? readyGreenOnLight : readyGreenOnDark;
}

COLORREF disabledSourceColour(const Palette& palette) {
  return palette.background == palettes::light.background ? disabledSourcePinkOnLight : disabledSourcePink;
}

}  // namespace purrnote
