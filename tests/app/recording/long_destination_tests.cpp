// A destination of 249 characters, deep enough that every file of its recordings lies beyond 260
// (where Wine resolves no final path of a folder), as under a synced profile folder, walked
// through the test configuration from outside: record with a title that is kept, a
// recording killed mid-way and published by the next start, both in the recent list, the
// transcript opened and exported, and the command line reporting the recording.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "app/panel/panel_layout.h"
#include "library/titles.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/sound_server_fixture.h"
#include "tests/app/support/transcript_driver.h"
#include "tests/capture/render_player.h"
#include "tests/support/child_process.h"
#include "tests/support/stand_in_speech.h"
#include "tests/support/test_model.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::recordingsCommand;

using namespace std::chrono_literals;
using testing::click;
using testing::controlText;
using testing::eventually;
using testing::probedStatusLine;

// Folder names of about 60 characters under `root` until the path holds `length` characters.
std::filesystem::path deepFolder(const std::filesystem::path& root, std::size_t length) {
  std::filesystem::path deep = root;
  for (int level = 1; deep.native().size() < length; ++level) {
    const std::size_t left = length - deep.native().size() - 1;
    std::wstring name = L"Синхронизация «Облако» " + std::to_wstring(level) + L" ";
    name.resize(std::min<std::size_t>(left < 70 ? left : 60, 60), L'я');
    deep /= name;
  }
  return deep;
}

// Names in a folder, read with FindFirstFileW (the runtime's directory iterator of this toolchain
// lists the wrong folder beyond 260 characters under Wine).
std::vector<WIN32_FIND_DATAW> entriesOf(const std::filesystem::path& folder) {
  std::vector<WIN32_FIND_DATAW> entries;
  WIN32_FIND_DATAW entry{};
  const FindHandle find(FindFirstFileW((longPathForm(folder) / L"*").c_str(), &entry));
  if (!find) return entries;
  do
    if (entry.cFileName[0] != L'.') entries.push_back(entry);
  while (FindNextFileW(find.get(), &entry));
  return entries;
}

// Files of the destination's recording folders whose names end with `suffix`, in long-path form.
std::vector<std::filesystem::path> recordingFiles(const std::filesystem::path& destination,
                                                  const std::wstring& suffix) {
  std::vector<std::filesystem::path> found;
  for (const WIN32_FIND_DATAW& folder : entriesOf(destination)) {
    if (!(folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const std::filesystem::path inside = longPathForm(destination) / folder.cFileName;
    for (const WIN32_FIND_DATAW& file : entriesOf(inside)) {
      const std::wstring name = file.cFileName;
      if (name.ends_with(suffix) && (suffix != L".wav" || !name.ends_with(L".recording.wav")))
        found.push_back(inside / name);
    }
  }
  return found;
}

bool present(const std::filesystem::path& path) {
  return GetFileAttributesW(longPathForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

class LongDestination : public testing::SoundServerPanelTest {
 protected:
  LongDestination() : SoundServerPanelTest(testing::testConfigurationExecutable(), L"") {}
  void SetUp() override {
    SoundServerPanelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    deep = deepFolder(folder.path(), 249);
    std::filesystem::create_directories(longPathForm(deep));
    std::filesystem::create_directories(folder / L"Модель");
  }
  HWND startPanel() {
    process = testing::startProgram(testing::testConfigurationExecutable());
    return testing::waitForPanel(process.get());
  }

  std::filesystem::path deep;
};

TEST_F(LongDestination, RecordKillRecoverOpenExportAndShowBeyondTwoHundredSixtyCharacters) {
  ASSERT_EQ(deep.native().size(), 249u);
  const testing::Preferences preferences{
      {L"Destination1", deep.wstring()},
      {L"Destination2", personal.wstring()},
      {L"ModelPath", testing::writeTestModel(folder / L"Модель").wstring()}};
  testing::RenderPlayer player;
  player.add(feed,
             [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)); });
  player.start();
  HWND panel = startPanel();
  ASSERT_NE(panel, nullptr) << testing::programState(process.get());

  // A titled recording, recognised while it records and published after the stop.
  const std::wstring title = L"Глубокая папка";
  testing::startRecording(panel, title);
  std::this_thread::sleep_for(3s);
  click(panel, control::record);
  ASSERT_TRUE(eventually([&] { return probedStatusLine().starts_with(L"Текст готов"); }, 120s))
      << utf8(probedStatusLine());
  const auto published = recordingFiles(deep, L".wav");
  ASSERT_EQ(published.size(), 1u);
  const std::filesystem::path titled = published[0];
  ASSERT_GT(displayPath(titled).size(), 260u);
  EXPECT_EQ(recordingTitle(titled), title);

  // A second one, killed while it records, leaves its in-progress file behind.
  testing::startRecording(panel, L"Прервётся");
  std::filesystem::path inProgress;
  ASSERT_TRUE(eventually([&] {
    const auto found = recordingFiles(deep, L".recording.wav");
    if (found.size() != 1) return false;
    inProgress = found[0];
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    return GetFileAttributesExW(inProgress.c_str(), GetFileExInfoStandard, &facts) &&
           facts.nFileSizeLow > 44 + 2 * 24000 * 4;
  })) << "the recording did not grow";
  TerminateProcess(process.get(), 3);
  ASSERT_EQ(testing::waitForExit(process.get()), 3u);
  player.stop();

  // The next start publishes it.
  panel = startPanel();
  ASSERT_NE(panel, nullptr) << testing::programState(process.get());
  std::wstring name = inProgress.filename().wstring();
  name.replace(name.size() - std::wstring(L".recording.wav").size(), std::wstring::npos, L".wav");
  const std::filesystem::path recovered = inProgress.parent_path() / name;
  EXPECT_TRUE(eventually([&] {
    return probedStatusLine().starts_with(L"Восстановлена прерванная запись: " + name);
  })) << utf8(probedStatusLine());
  EXPECT_FALSE(present(inProgress));
  EXPECT_TRUE(present(recovered));

  // Both are rows of the recent list; the titled one is ready and keeps its title.
  ASSERT_TRUE(eventually([&] { return controlText(panel, control::firstHistoryRow + 1) == L"Открыть"; }, 60s))
      << utf8(controlText(panel, control::firstHistoryRow + 1));
  EXPECT_EQ(testing::renameRow(panel, process.get(), 1), title);
  EXPECT_EQ(testing::renameRow(panel, process.get(), 0), L"");

  // Its transcript opens and exports.
  click(panel, control::firstHistoryRow + 1);
  const HWND window = testing::waitForTranscript(process.get());
  ASSERT_NE(window, nullptr);
  const std::wstring text = testing::transcriptText(window);
  EXPECT_NE(text.find(L"[Микрофон] " + utf16(testing::standInWords)), std::wstring::npos) << utf8(text);
  const std::filesystem::path exports = folder / L"Экспорт";
  std::filesystem::create_directories(exports);
  FILETIME exportStarted{};
  GetSystemTimeAsFileTime(&exportStarted);
  ASSERT_TRUE(testing::exportTranscript(process.get(), window, exports));
  std::filesystem::path exported;
  ASSERT_TRUE(eventually([&] {
    for (const auto& entry : std::filesystem::directory_iterator(exports))
      if (entry.path().filename().wstring().starts_with(L"Purrnote-Transcript-")) exported = entry.path();
    return !exported.empty() && std::filesystem::exists(exported / L"transcript.json");
  })) << utf8(probedStatusLine());
  eventually([&] { return testing::closeFolderWindows(exportStarted) > 0; });
  for (const wchar_t* file : {L"transcript.txt", L"transcript.srt", L"transcript.json"})
    EXPECT_EQ(testing::readAll(exported / file),
              testing::readAll(titled.parent_path() / L"Transcripts" / file))
        << utf8(file);

  // The command line finds the recording and its text.
  const std::string id = hashBytes(utf8(displayPath(titled)));
  const nlohmann::json shown = recordingsCommand({L"recordings", L"show", utf16(id)});
  EXPECT_EQ(shown["recording"]["wav"], utf8(displayPath(titled))) << shown.dump();
  EXPECT_EQ(shown["transcript"]["status"], "ready") << shown.dump();

  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

}  // namespace
}  // namespace purrnote
