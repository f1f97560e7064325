// The theme as the panel and the transcript window decode it, including the system's choice.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/look/palette.h"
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

}  // namespace
}  // namespace purrnote
