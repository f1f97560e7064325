#include <gtest/gtest.h>

#include <string>

#include "app/look/panel_look.h"
#include "app/look/snapshot_file.h"
#include "app/panel/app.h"
#include "app/panel/app_seam.h"
#include "app/run/snapshot_run.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "tests/support/child_process.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

// A BMP written by the snapshot, read back.
struct Picture {
  std::string bytes;
  int height = 0;

  explicit Picture(const std::filesystem::path& path) : bytes(testing::readAll(path)) {
    if (bytes.size() >= 54) height = -*reinterpret_cast<const std::int32_t*>(bytes.data() + 22);
  }
  COLORREF at(int x, int y) const {
    const size_t offset = 54 + (static_cast<size_t>(y) * 636 + x) * 4;
    return RGB(static_cast<unsigned char>(bytes[offset + 2]), static_cast<unsigned char>(bytes[offset + 1]),
               static_cast<unsigned char>(bytes[offset]));
  }
  int count(COLORREF colour, int left, int top, int right, int bottom) const {
    int found = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) found += at(x, y) == colour;
    return found;
  }
  int catPixels(COLORREF background) const {
    int count = 0;
    for (int y = 16; y < 58; ++y)
      for (int x = 20; x < 62; ++x) count += at(x, y) != background;
    return count;
  }
};

// The checks every snapshot passes: header and size, background, cards, tabs, record button, cat.
void expectPanel(const Picture& picture, const Palette& p, bool settingsView) {
  const int height = settingsView ? 498 : 640;
  ASSERT_EQ(picture.bytes.size(), 54u + 2544u * height);
  EXPECT_EQ(picture.bytes.substr(0, 54), bmpHeader(636, height));
  EXPECT_EQ(picture.at(5, 300), p.background);
  EXPECT_EQ(picture.at(630, height - 2), p.background);
  EXPECT_EQ(picture.at(settingsView ? 600 : 30, 80), p.selectedBand) << "the open view's tab";
  EXPECT_EQ(picture.at(settingsView ? 30 : 600, 80), p.band) << "the other tab";
  EXPECT_GT(picture.catPixels(p.background), 42 * 42 / 2) << "the cat";
  if (settingsView) {
    EXPECT_EQ(picture.at(300, 250), p.surface) << "the first destination card";
    EXPECT_EQ(picture.at(300, 395), p.border) << "the separator above the model line";
  } else {
    EXPECT_EQ(picture.at(600, 195), p.surface) << "the microphone card";
    EXPECT_EQ(picture.at(100, 286), p.accent) << "the record button";
    EXPECT_EQ(picture.at(40, 330), p.accent) << "the record icon's background";
    EXPECT_GT(picture.count(toneColour(Tone::green, p), 250, 173, 515, 191), 10)
        << "\"Доступен\": both sources were heard";
  }
}

DWORD runPurrnote(const std::wstring& arguments) {
  const File process = testing::startProgram(testing::purrnoteExecutable(), arguments);
  if (!process || WaitForSingleObject(process.get(), 180000) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

TEST(SnapshotRun, WritesBothPicturesInTheDarkVioletTheme) {
  const testing::ScratchFolder folder;
  ASSERT_EQ(runPurrnote(L"--snapshot=" + folder.path().wstring()), 0u);
  {
    SCOPED_TRACE("windows-recording.bmp");
    expectPanel(Picture(folder / L"windows-recording.bmp"), palettes::purple, false);
  }
  {
    SCOPED_TRACE("windows-settings.bmp");
    expectPanel(Picture(folder / L"windows-settings.bmp"), palettes::purple, true);
  }
}

TEST(SnapshotRun, AFolderThatDoesNotExistFails) {
  const testing::ScratchFolder folder;
  EXPECT_EQ(runPurrnote(L"--snapshot=" + (folder / L"missing").wstring()), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder / L"missing"));
}

TEST(SnapshotRun, FolderComesFromTheRawCommandLine) {
  EXPECT_EQ(snapshotFolder(L"--snapshot=C:\\Снимки"), std::filesystem::path(L"C:\\Снимки"));
  EXPECT_EQ(snapshotFolder(L"--snapshot=\"C:\\Мои снимки\" "), std::filesystem::path(L"C:\\Мои снимки"));
  EXPECT_EQ(snapshotFolder(L"--snapshot="), std::filesystem::path());
  EXPECT_FALSE(snapshotFolder(L"--snapshot"));
  EXPECT_FALSE(snapshotFolder(L"--Snapshot=C:\\x"));
  EXPECT_FALSE(snapshotFolder(L"recordings --snapshot=C:\\x"));
}

// The in-process renderer in every theme, through the same App::snapshot.
class PanelSnapshot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { App::registerWindowClasses(GetModuleHandleW(nullptr)); }
  void SetUp() override {
    const Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    app_ = std::make_unique<App>();
    AppSeam(*app_).window().artwork().load(GetModuleHandleW(nullptr));
    AppSeam(*app_).settings().destinations = {folder_ / L"Рабочие", folder_ / L"Личные"};
    ASSERT_TRUE(app_->createPanel(GetModuleHandleW(nullptr)));
    AppSeam(*app_).window().state().dpi = 96;
    app_->resize();
  }
  void TearDown() override {
    if (app_ && IsWindow(app_->panel())) DestroyWindow(app_->panel());
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    app_.reset();
    Gdiplus::GdiplusShutdown(token_);
  }

  testing::ScratchFolder folder_;
  std::unique_ptr<App> app_;

 private:
  ULONG_PTR token_ = 0;
};

TEST_F(PanelSnapshot, KnownPixelsInEveryTheme) {
  AppSeam(*app_).recorder().capture().heard = microphoneBit | pcSoundBit;
  const struct {
    int theme;
    const Palette* palette;
  } themes[] = {{0, &paletteFor(0, systemUsesLightTheme())},
                {1, &palettes::light},
                {2, &palettes::purple},
                {3, &palettes::blue}};
  for (const auto& theme : themes) {
    for (const bool settingsView : {false, true}) {
      SCOPED_TRACE("theme " + std::to_string(theme.theme) + (settingsView ? ", settings" : ", recording"));
      AppSeam(*app_).settings().theme = theme.theme;
      AppSeam(*app_).window().state().settingsView = settingsView;
      app_->resize();
      const std::filesystem::path path = folder_ / (L"panel-" + std::to_wstring(theme.theme) + L".bmp");
      app_->snapshot(path);
      expectPanel(Picture(path), *theme.palette, settingsView);
    }
  }
}

TEST_F(PanelSnapshot, RecordingShowsTheRedButtonAndTheOpenEyes) {
  AppSeam(*app_).settings().theme = 1;
  AppSeam(*app_).recorder().state().capturing = true;
  AppSeam(*app_).recorder().capture().lastSound[0] = GetTickCount64() + 10000;
  AppSeam(*app_).updateCatFrame(GetTickCount64());
  EXPECT_EQ(AppSeam(*app_).window().catFrame(), (CatFrame{0, 5}));
  app_->layout();
  app_->snapshot(folder_ / L"recording.bmp");
  const Picture picture(folder_ / L"recording.bmp");
  EXPECT_EQ(picture.at(100, 286), recordingRed);
  EXPECT_EQ(picture.at(40, 330), recordingRed);
  AppSeam(*app_).recorder().state().capturing = false;
}

TEST_F(PanelSnapshot, AModelCardMakesTheSettingsViewTall) {
  AppSeam(*app_).settings().theme = 3;
  AppSeam(*app_).window().state().settingsView = true;
  AppSeam(*app_).window().state().modelExpanded = true;
  app_->resize();
  app_->snapshot(folder_ / L"model.bmp");
  const Picture picture(folder_ / L"model.bmp");
  ASSERT_EQ(picture.height, 640);
  EXPECT_EQ(picture.at(300, 560), palettes::blue.surface) << "the model card";
}

}  // namespace
}  // namespace purrnote
