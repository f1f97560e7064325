// Palette choice by theme.
#include "app/palette.h"

namespace purrnote {

const Palette& paletteFor(int theme, bool systemLight) {
  switch (theme) {
    case 1: return palettes::light;
    case 2: return palettes::purple;
    case 3: return palettes::blue;
    default: return systemLight ? palettes::light : palettes::purple;
  }
}

bool darkTheme(int theme, bool systemLight) {
  // This compares addresses, not colours, so it relies on paletteFor returning palettes::light
  // itself by reference. Theme 0 with a light system yields that object and counts as not dark.
  return &paletteFor(theme, systemLight) != &palettes::light;
}

COLORREF readyGreen(const Palette& palette) {
  return palette.background == palettes::light.background ? readyGreenOnLight : readyGreenOnDark;
}

}  // namespace purrnote
