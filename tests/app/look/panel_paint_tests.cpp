#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/look/panel_painter.h"
#include "app/look/snapshot_file.h"
#include "app/panel/panel_layout.h"
#include "app/recent/recent_rows.h"
#include "app/shared/row_state.h"
#include "foundation/text.h"
#include "tests/app/support/pixels.h"

namespace purrnote {
namespace {

class PanelPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    const Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    artwork_.load(GetModuleHandleW(nullptr));
  }
  void TearDown() override {
    artwork_ = Artwork{};
    Gdiplus::GdiplusShutdown(token_);
  }

  // The panel and three of its buttons, each at its place, as the snapshot draws them.
  void paint(HDC dc, const PanelLook& look, const ButtonContext& context) {
    const Canvas canvas(dc, look.dpi, *look.palette, fonts_);
    paintPanel(canvas, look, artwork_);
    const struct {
      int id;
      RECT rect;
      const wchar_t* text;
    } buttons[] = {{200, {23, 68, 317, 92}, L"Запись"},
                   {201, {319, 68, 613, 92}, L"Другие функции"},
                   {209, {20, 282, 616, 337}, L"Начать запись"}};
    for (const auto& button : buttons) {
      const RECT r = canvas.rect(button.rect.left, button.rect.top, button.rect.right, button.rect.bottom);
      POINT old{};
      SetViewportOrgEx(dc, r.left, r.top, &old);
      paintButton(canvas,
                  {buttonStyle(button.id), r.right - r.left, r.bottom - r.top, button.text, false, false},
                  context);
      if (button.id == 209)
        paintRecordIcon(dc, canvas.px(60), canvas.px(45), recordButtonFill(*look.palette, context.recording),
                        artwork_.recordAtlas, look.cat);
      SetViewportOrgEx(dc, old.x, old.y, nullptr);
    }
  }

  Fonts fonts_;
  Artwork artwork_;

 private:
  ULONG_PTR token_ = 0;
};

PanelLook recordingView(const Palette& palette, int dpi) {
  PanelLook look;
  look.palette = &palette;
  look.dpi = dpi;
  look.cat = {0, 3};
  look.sources[0] = {L"Системный микрофон", 0.3, {L"Доступен", Tone::green}, true};
  look.sources[1] = {L"Системное аудио", 0, {L"Не проверен", Tone::secondary}, false};
  return look;
}

TEST_F(PanelPaint, KnownPixelsInEveryTheme) {
  const struct {
    const char* name;
    const Palette* palette;
  } themes[] = {
      {"light", &palettes::light}, {"dark violet", &palettes::purple}, {"dark blue", &palettes::blue}};
  for (const auto& theme : themes) {
    for (const int dpi : {96, 144}) {
      SCOPED_TRACE(std::string(theme.name) + " at " + std::to_string(dpi));
      const Palette& p = *theme.palette;
      const auto at = [dpi](int units) { return MulDiv(units, dpi, 96); };
      Pixels pixels(at(636), at(640), RGB(1, 2, 3));
      paint(pixels.dc(), recordingView(p, dpi), ButtonContext{});
      const auto pixel = [&](int x, int y) { return pixels.at(at(x), at(y)); };
      EXPECT_EQ(pixel(5, 300), p.background);
      EXPECT_EQ(pixel(630, 630), p.background);
      EXPECT_EQ(pixel(600, 195), p.surface) << "inside the microphone card";
      EXPECT_EQ(pixel(30, 80), p.selectedBand) << "the open view's tab";
      EXPECT_EQ(pixel(600, 80), p.band) << "the other tab";
      EXPECT_EQ(pixel(300, 160), p.accent) << "the microphone meter's fill";
      EXPECT_EQ(pixel(510, 226), p.border) << "the PC sound's empty meter";
      EXPECT_EQ(pixel(100, 286), p.accent) << "the record button";
      EXPECT_EQ(pixel(300, 344), p.border) << "the separator above the recent list";
      int catPixels = 0;
      for (int y = at(16); y < at(58); ++y)
        for (int x = at(20); x < at(62); ++x) catPixels += pixels.at(x, y) != p.background;
      EXPECT_GT(catPixels, at(42) * at(42) / 2) << "the cat is drawn";
    }
  }
}

TEST_F(PanelPaint, RecordingTurnsTheRecordButtonRed) {
  ButtonContext context;
  context.recording = true;
  Pixels pixels(636, 640);
  PanelLook look = recordingView(palettes::purple, 96);
  look.cat = {0, 7};
  paint(pixels.dc(), look, context);
  EXPECT_EQ(pixels.at(100, 286), recordingRed);
  EXPECT_EQ(pixels.at(23, 286), recordingRed) << "the record icon's own background";
}

TEST_F(PanelPaint, SettingsViewIsShorterWithoutTheModelCard) {
  PanelLook look = recordingView(palettes::blue, 96);
  look.settingsView = true;
  look.modelState = modelStateText(false, false);
  ASSERT_EQ(look.height(), 498);
  Pixels pixels(636, 640, RGB(1, 2, 3));
  ButtonContext context;
  context.settingsView = true;
  paint(pixels.dc(), look, context);
  EXPECT_EQ(pixels.at(300, 497), palettes::blue.background);
  EXPECT_EQ(pixels.at(300, 498), RGB(1, 2, 3)) << "nothing is painted below the panel";
  EXPECT_EQ(pixels.at(600, 80), palettes::blue.selectedBand);
  EXPECT_EQ(pixels.at(25, 250), palettes::blue.surface) << "the first destination card";
  look.modelShown = true;
  EXPECT_EQ(look.height(), 640);
}

TEST_F(PanelPaint, SnapshotFileHasTheHeaderAndThePixels) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (L"purrnote-snapshot-" + uniqueText());
  std::filesystem::create_directory(folder);
  for (const int height : {498, 640}) {
    SCOPED_TRACE(height);
    PanelBitmap bitmap(636, height);
    PanelLook look = recordingView(palettes::light, 96);
    look.settingsView = height == 498;
    ButtonContext context;
    context.settingsView = look.settingsView;
    paint(bitmap.dc(), look, context);
    const std::filesystem::path path = folder / "panel.bmp";
    saveBmp(path, bitmap);
    saveBmp(path, bitmap);  // a second snapshot replaces the first
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 54u + 2544u * height);
    EXPECT_EQ(bytes.substr(0, 54), bmpHeader(636, height));
    const auto pixelAt = [&](int x, int y) {
      const size_t offset = 54 + (static_cast<size_t>(y) * 636 + x) * 4;
      return RGB(static_cast<unsigned char>(bytes[offset + 2]), static_cast<unsigned char>(bytes[offset + 1]),
                 static_cast<unsigned char>(bytes[offset]));
    };
    EXPECT_EQ(pixelAt(5, 300), palettes::light.background) << "rows run top-down";
    EXPECT_EQ(static_cast<unsigned char>(bytes[54 + 3]), 0xFF) << "pixels are opaque";
    EXPECT_EQ(pixelAt(30, 80), look.settingsView ? palettes::light.band : palettes::light.selectedBand);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no staging file is left";
  std::filesystem::remove_all(folder);
}

TEST(SnapshotHeader, MatchesTheBitmapFileLayout) {
  const std::string header = bmpHeader(636, 498);
  ASSERT_EQ(header.size(), 54u);
  const auto u32 = [&](size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(header[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(header[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(header[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(header[at + 3])) << 24;
  };
  EXPECT_EQ(header.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), 54u + 1266912u);
  EXPECT_EQ(u32(6), 0u);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 636u);
  EXPECT_EQ(static_cast<std::int32_t>(u32(22)), -498);
  EXPECT_EQ(u32(26), 1u | 32u << 16);
  EXPECT_EQ(u32(30), 0u);
  EXPECT_EQ(u32(34), 1266912u);
  for (size_t at = 38; at < 54; at += 4) EXPECT_EQ(u32(at), 0u);
}

TEST(PanelTexts, StateDependentTexts) {
  EXPECT_EQ(stateLine(true, true, true), L"Ожидаем восстановления звука");
  EXPECT_EQ(stateLine(false, true, true), L"Идёт запись");
  EXPECT_EQ(stateLine(false, false, true), L"Распознавание речи");
  EXPECT_EQ(stateLine(false, false, false), L"Готов к записи");
  EXPECT_EQ(modelStateText(true, true), L"Отключена  ›");
  EXPECT_EQ(modelStateText(false, true), L"Готова  ›");
  EXPECT_EQ(modelStateText(false, false), L"Нужно настроить  ›");
  EXPECT_EQ(std::wstring(rowStateLabel(RowState::ready)), L"Текст готов");
  EXPECT_EQ(std::wstring(rowStateLabel(RowState::active)), L"");
  EXPECT_EQ(std::wstring(rowStateLabel(RowState::untranscribed)), L"Без текста");
  EXPECT_EQ(std::wstring(rowStateLabel(static_cast<RowState>(9))), L"");
  EXPECT_EQ(aboutLine(), L"made by Velvetpaw · v0.7.0-preview.44 (67)");
  EXPECT_EQ(workMarkerStart(100, 0), 100);
  EXPECT_EQ(workMarkerStart(100, 150 * 15), 443) << "the far end of the track";
  EXPECT_EQ(workMarkerStart(100, 150 * 45), 443);
  EXPECT_EQ(workMarkerStart(100, 150 * 30), 100) << "and back";
}

TEST(PanelTexts, SourceStatusFirstMatchWins) {
  const auto facts = [](auto change) {
    SourceFacts value;
    change(value);
    return value;
  };
  const struct {
    const char* name;
    SourceFacts facts;
    SourceStatus status;
  } cases[] = {
      {"switched off beats everything",
       facts([](SourceFacts& f) { f.switchedOff = f.unavailable = f.recording = true; }),
       {L"Выключен", Tone::secondary}},
      {"unavailable",
       facts([](SourceFacts& f) { f.unavailable = f.gaps = true; }),
       {L"Источник недоступен", Tone::amber}},
      {"gaps while recording",
       facts([](SourceFacts& f) { f.gaps = f.recording = true; }),
       {L"Возможен пропуск звука", Tone::amber}},
      {"purring failed",
       facts([](SourceFacts& f) { f.probing = f.purringFailed = true; }),
       {L"Не удалось включить мурчание", Tone::amber}},
      {"purring failed but a signal came",
       facts([](SourceFacts& f) { f.probing = f.purringFailed = f.signal = true; }),
       {L"Сигнал получен", Tone::green}},
      {"probing, nothing yet",
       facts([](SourceFacts& f) { f.probing = true; }),
       {L"Проверяем звук…", Tone::secondary}},
      {"waiting while recording",
       facts([](SourceFacts& f) { f.waitingForSource = f.recording = f.signal = true; }),
       {L"Ожидаем источник", Tone::red}},
      {"waiting, never heard",
       facts([](SourceFacts& f) { f.waitingForSource = true; }),
       {L"Ожидаем источник", Tone::secondary}},
      {"waiting, heard before",
       facts([](SourceFacts& f) { f.waitingForSource = f.signal = true; }),
       {L"Ожидаем источник", Tone::green}},
      {"recording", facts([](SourceFacts& f) { f.recording = true; }), {L"Записывается", Tone::red}},
      {"never heard", SourceFacts{}, {L"Не проверен", Tone::secondary}},
      {"heard", facts([](SourceFacts& f) { f.signal = true; }), {L"Доступен", Tone::green}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(sourceStatus(row.facts), row.status);
  }
}

}  // namespace
}  // namespace purrnote
