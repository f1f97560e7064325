// The whole road under Cyrillic names: a recording made through the test configuration's panel
// on the test sound server, recognised by the stand-in speech engine, opened from the recent
// list, played, exported into a package that the command line reports as ready and into a Word
// document.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "app/panel/panel_layout.h"
#include "library/titles.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/sound_server_fixture.h"
#include "tests/app/support/transcript_driver.h"
#include "tests/capture/render_player.h"
#include "tests/export/zip_reader.h"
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

class TranscriptEndToEnd : public testing::SoundServerPanelTest {
 protected:
  TranscriptEndToEnd() : SoundServerPanelTest(testing::testConfigurationExecutable(), L"Записи «Кот»") {}
  void SetUp() override {
    SoundServerPanelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(folder / L"Модель");
  }
};

TEST_F(TranscriptEndToEnd, RecordRecogniseOpenPlayAndExportUnderCyrillicNames) {
  const testing::Preferences preferences{
      {L"Destination1", work.wstring()},
      {L"Destination2", personal.wstring()},
      {L"ModelPath", testing::writeTestModel(folder / L"Модель").wstring()}};
  testing::RenderPlayer player;
  player.add(feed,
             [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)); });
  player.add(speakers,
             [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 1000 * t)); });
  player.start();
  process = testing::startProgram(testing::testConfigurationExecutable(), L"--monitor-capture");
  const HWND panel = testing::waitForPanel(process.get());
  ASSERT_NE(panel, nullptr);

  // Record: the first folder, a Cyrillic title, Enter; four seconds; stop.
  const std::wstring title = L"Планёрка «Север»";
  click(panel, control::record);
  click(panel, control::firstDestination);
  const HWND edit = GetDlgItem(panel, control::recordingName);
  for (const wchar_t c : title) PostMessageW(edit, WM_CHAR, c, 1);
  ASSERT_TRUE(eventually([&] { return controlText(panel, control::recordingName) == title; }));
  testing::pressKey(edit, VK_RETURN);
  ASSERT_TRUE(eventually([&] { return probedStatusLine() == L"Идёт запись"; })) << utf8(probedStatusLine());
  std::this_thread::sleep_for(4s);
  click(panel, control::record);

  // Recognised while it recorded and published after the stop: the row turns ready.
  ASSERT_TRUE(eventually([&] { return probedStatusLine().starts_with(L"Текст готов"); }, 120s))
      << utf8(probedStatusLine());
  player.stop();
  const auto folders = testing::recordingFolders(work);
  ASSERT_EQ(folders.size(), 1u);
  const std::filesystem::path wav = folders[0] / (folders[0].filename().wstring() + L".wav");
  ASSERT_TRUE(std::filesystem::exists(wav));
  EXPECT_EQ(recordingTitle(wav), title);
  ASSERT_TRUE(eventually([&] { return controlText(panel, control::firstHistoryRow) == L"Открыть"; }));
  EXPECT_EQ(testing::renameRow(panel, process.get(), 0), title);

  // Open: one line per channel with its time code.
  click(panel, control::firstHistoryRow);
  const HWND window = testing::waitForTranscript(process.get());
  ASSERT_NE(window, nullptr);
  const std::wstring text = testing::transcriptText(window);
  const std::wstring words = utf16(testing::standInWords);
  // The tones sound from the recording's first moments, so each line's time code lies within
  // its first tenth of a second (the capture's start takes a few milliseconds).
  const auto heardAtOnce = [&](const std::wstring& channel) {
    const std::size_t at = text.find(L"] [" + channel + L"] " + words);
    return at != std::wstring::npos && at >= 13 && text.compare(at - 13, 11, L"[00:00:00,0") == 0;
  };
  EXPECT_TRUE(heardAtOnce(L"Микрофон")) << utf8(text);
  EXPECT_TRUE(heardAtOnce(L"Звук ПК")) << utf8(text);

  // Play: the button turns to pause and the MCI position moves along the slider.
  ASSERT_TRUE(eventually([&] { return testing::shown(window, testing::transcriptPlay); }));
  testing::transcriptCommand(window, testing::transcriptPlay);
  EXPECT_TRUE(eventually([&] { return controlText(window, testing::transcriptPlay) == L"Ⅱ"; }));
  EXPECT_TRUE(eventually([&] { return testing::sliderPosition(window) >= 10; }))
      << testing::sliderPosition(window);

  // Export into a Cyrillic folder through the folder picker.
  const std::filesystem::path exports = folder / L"Экспорт «Кот»";
  std::filesystem::create_directories(exports);
  const std::filesystem::path exported = testing::exportAndRead(
      process.get(), window, exports,
      [](const auto& folder) { return std::filesystem::exists(folder / L"transcript.json"); });
  ASSERT_FALSE(exported.empty());
  for (const wchar_t* name : {L"transcript.txt", L"transcript.srt", L"transcript.json"})
    EXPECT_EQ(testing::readAll(exported / name), testing::readAll(wav.parent_path() / L"Transcripts" / name))
        << utf8(name);

  // The same dialog writes a Word document when its format list says so.
  const std::filesystem::path documents = folder / L"Документы «Кот»";
  std::filesystem::create_directories(documents);
  FILETIME started{};
  GetSystemTimeAsFileTime(&started);
  ASSERT_TRUE(testing::exportTranscriptAs(process.get(), window, documents, 1));
  std::string document;
  EXPECT_TRUE(eventually([&] {
    for (const auto& entry : std::filesystem::directory_iterator(documents))
      if (entry.path().extension() == L".docx") document = testing::readAll(entry.path());
    return !document.empty();
  }));
  const testing::ReadZip docx = testing::readZip(document);
  ASSERT_EQ(docx.fault, "");
  EXPECT_NE(docx.files.at("word/document.xml").find("Длительность: 00:00:0"), std::string::npos);
  eventually([&] { return testing::closeFolderWindows(started) > 0; }, 3s);

  // Beside a copy of the recording, the exported package is a complete one for the command line.
  const std::filesystem::path check = folder / L"Проверка экспорта";
  std::filesystem::create_directories(check / L"Transcripts");
  std::filesystem::copy_file(wav, check / L"Планёрка.wav");
  std::filesystem::rename(exported, check / L"Transcripts" / utf16(hashFile(wav, {})));
  preference(L"Destination1", check.wstring());
  const nlohmann::json listed = recordingsCommand({L"recordings", L"list", L"--folder", L"1"});
  ASSERT_EQ(listed["recordings"].size(), 1u) << listed.dump();
  const std::string id = listed["recordings"][0]["id"];
  const nlohmann::json shown = recordingsCommand({L"recordings", L"show", utf16(id)});
  EXPECT_EQ(shown["transcript"]["status"], "ready") << shown.dump();

  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

}  // namespace
}  // namespace purrnote
