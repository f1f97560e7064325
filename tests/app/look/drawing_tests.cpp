#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/look/artwork.h"
#include "app/look/drawing.h"
#include "app/look/palette.h"
#include "app/look/record_icon.h"
#include "tests/app/support/pixels.h"

namespace purrnote {
namespace {

class GdiplusSession : public ::testing::Test {
 protected:
  void SetUp() override {
    const Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};

using ArtworkTest = GdiplusSession;
using DrawingTest = GdiplusSession;

TEST(Palettes, ThemeChoosesThePalette) {
  const struct {
    int theme;
    bool systemLight;
    const Palette* palette;
  } cases[] = {
      {0, true, &palettes::light},    {0, false, &palettes::purple}, {1, false, &palettes::light},
      {2, true, &palettes::purple},   {3, true, &palettes::blue},    {7, true, &palettes::light},
      {-1, false, &palettes::purple},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::to_string(row.theme) + (row.systemLight ? " light system" : " dark system"));
    EXPECT_EQ(&paletteFor(row.theme, row.systemLight), row.palette);
    EXPECT_EQ(darkTheme(row.theme, row.systemLight), row.palette != &palettes::light);
  }
  EXPECT_EQ(palettes::purple.accent, RGB(0xB7, 0xA4, 0xFF));
  EXPECT_EQ(readyGreen(palettes::light), RGB(0x26, 0x60, 0x4F));
  EXPECT_EQ(readyGreen(palettes::blue), RGB(0x79, 0xCF, 0xA5));
}

TEST_F(ArtworkTest, PicturesHaveTheirSizesAndATransparentCorner) {
  Artwork artwork;
  artwork.load(GetModuleHandleW(nullptr));
  struct Expected {
    std::string name;
    const Png* png;
    UINT width, height;
  };
  std::vector<Expected> pictures = {{"record atlas", &artwork.recordAtlas, 600, 720},
                                    {"panel atlas", &artwork.panelAtlas, 420, 672}};
  for (int state = 0; state < trayPoseCount; ++state)
    pictures.push_back({"tray pose " + std::to_string(state), &artwork.trayPoses[state], 84, 84});
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.name);
    ASSERT_TRUE(*picture.png);
    EXPECT_EQ(picture.png->get()->GetWidth(), picture.width);
    EXPECT_EQ(picture.png->get()->GetHeight(), picture.height);
    Gdiplus::Color corner;
    ASSERT_EQ(picture.png->get()->GetPixel(0, 0, &corner), Gdiplus::Ok);
    EXPECT_EQ(corner.GetA(), 0);
    Gdiplus::Color middle;
    ASSERT_EQ(picture.png->get()->GetPixel(42, 50, &middle), Gdiplus::Ok);
    EXPECT_EQ(middle.GetA(), 255) << "the cat's face is opaque";
  }
}

TEST_F(ArtworkTest, MissingPicturesStayEmptyAndDrawNothing) {
  const Png missing = Png::load(GetModuleHandleW(nullptr), 999);
  EXPECT_FALSE(missing);
  Pixels pixels(84, 84);
  Gdiplus::Graphics graphics(pixels.dc());
  drawCatCell(graphics, missing, {2, 7}, 84, 84, Gdiplus::Rect(0, 0, 84, 84));
  graphics.Flush(Gdiplus::FlushIntentionSync);
  EXPECT_EQ(pixels.countOtherThan(RGB(255, 255, 255)), 0);
  EXPECT_FALSE(trayIcon(Artwork{}, 0, 16));
}

TEST_F(ArtworkTest, CellsDifferAndTrayIconsAreMade) {
  Artwork artwork;
  artwork.load(GetModuleHandleW(nullptr));
  // Eyes (row 4), an ear (row 1) and the open mouth (column 4) each change the picture.
  const CatFrame frames[] = {{0, 0}, {0, 4}, {0, 1}, {4, 0}};
  std::set<std::vector<COLORREF>> seen;
  for (const CatFrame frame : frames) {
    Pixels pixels(42, 42);
    {
      Gdiplus::Graphics graphics(pixels.dc());
      drawCatCell(graphics, artwork.panelAtlas, frame, 84, 84, Gdiplus::Rect(0, 0, 42, 42));
    }
    EXPECT_GT(pixels.countOtherThan(RGB(255, 255, 255)), 600);
    std::vector<COLORREF> all;
    for (int y = 0; y < 42; ++y)
      for (int x = 0; x < 42; ++x) all.push_back(pixels.at(x, y));
    seen.insert(all);
  }
  EXPECT_EQ(seen.size(), std::size(frames));
  for (int state = 0; state < trayPoseCount; ++state) {
    const IconHandle icon = trayIcon(artwork, state, 24);
    ASSERT_TRUE(icon) << state;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon.get(), &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 24) << state;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

TEST_F(DrawingTest, EveryIconDrawsItsOwnPicture) {
  std::set<std::vector<bool>> pictures;
  for (int value = 0; value < iconCount; ++value) {
    SCOPED_TRACE(value);
    Pixels plain(40, 40);
    symbol(plain.dc(), static_cast<Icon>(value), 0, 0, 40, RGB(0, 0, 0), false);
    std::vector<bool> inked;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) inked.push_back(plain.at(x, y) != RGB(255, 255, 255));
    EXPECT_GT(plain.countOtherThan(RGB(255, 255, 255)), 40);
    pictures.insert(inked);
    Pixels crossed(40, 40);
    symbol(crossed.dc(), static_cast<Icon>(value), 0, 0, 40, RGB(0, 0, 0), true);
    EXPECT_GT(crossed.countOtherThan(RGB(255, 255, 255)), plain.countOtherThan(RGB(255, 255, 255)));
  }
  EXPECT_EQ(pictures.size(), static_cast<size_t>(iconCount));
}

TEST_F(DrawingTest, ConfirmedIconKeepsItsDarkTick) {
  Pixels pixels(40, 40);
  symbol(pixels.dc(), Icon::confirmed, 0, 0, 40, RGB(0x55, 0xE0, 0x8C), false);
  EXPECT_EQ(pixels.at(20, 8), RGB(0x55, 0xE0, 0x8C));   // inside the filled circle, above the tick
  EXPECT_EQ(pixels.at(18, 26), RGB(0x23, 0x2C, 0x34));  // on the tick's corner (9,13)
}

TEST_F(DrawingTest, ShapeRoundsCornersAndDrawsItsBorder) {
  Pixels pixels(60, 40);
  shape(pixels.dc(), {0, 0, 60, 40}, RGB(10, 20, 200), RGB(200, 20, 10), 20);
  EXPECT_EQ(pixels.at(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(pixels.at(30, 20), RGB(10, 20, 200));
  EXPECT_EQ(pixels.at(30, 0), RGB(200, 20, 10));
  Pixels square(20, 20);
  shape(square.dc(), {2, 2, 18, 18}, RGB(10, 20, 200), RGB(200, 20, 10), 1);
  EXPECT_EQ(square.at(2, 2), RGB(10, 20, 200));
  EXPECT_EQ(square.at(17, 17), RGB(10, 20, 200));
  EXPECT_EQ(square.at(18, 18), RGB(255, 255, 255));
}

TEST_F(DrawingTest, TextScalesWithTheDpiAndUsesThePalette) {
  Fonts fonts;
  const auto inked = [&](int dpi) {
    Pixels pixels(400, 60);
    const Canvas canvas(pixels.dc(), dpi, palettes::light, fonts);
    canvas.text(0, 0, 200, 30, L"Источники звука", 14, FW_BOLD);
    return std::make_pair(pixels.countOtherThan(RGB(255, 255, 255)), pixels.at(0, 0));
  };
  const auto [at96, corner] = inked(96);
  const auto [at144, unused] = inked(144);
  EXPECT_GT(at96, 100);
  EXPECT_GT(at144, at96 * 3 / 2);
  EXPECT_EQ(corner, RGB(255, 255, 255));
}

TEST_F(ArtworkTest, RecordIconPaintsTheCatAndLetsClicksThrough) {
  Artwork artwork;
  artwork.load(GetModuleHandleW(nullptr));
  const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | SS_NOTIFY, 0, 0, 60, 45, nullptr, nullptr,
                                      nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    RecordIcon icon;
    ASSERT_TRUE(icon.attach(window, artwork.recordAtlas));
    icon.show({4, 7}, RGB(0xD0, 0x39, 0x57));
    EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(30, 20)), HTTRANSPARENT);
    EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, 0, 0), 1);
    Pixels pixels(60, 45);
    icon.paint(pixels.dc());
    EXPECT_EQ(pixels.at(0, 0), RGB(0xD0, 0x39, 0x57)) << "the button's colour behind the cat";
    EXPECT_GT(pixels.countOtherThan(RGB(0xD0, 0x39, 0x57)), 60 * 45 / 3) << "the cat";
  }
  // The subclass is gone with its owner: a notifying static takes hit tests itself again.
  EXPECT_NE(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(30, 20)), HTTRANSPARENT);
  DestroyWindow(window);
}

}  // namespace
}  // namespace purrnote
