// The model card and "Другой аудиофайл…" of the test configuration, worked from outside as a
// user would: installing the model from the local HTTPS server (watched, refused while
// recording, cancelled midway, then finished), choosing a model file in the file dialog,
// switching recognition off and on, and another audio file recognised in its open window and
// exported.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <numbers>

#include "app/panel/panel_layout.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "storage/transcript.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/sound_server_fixture.h"
#include "tests/app/support/transcript_driver.h"
#include "tests/capture/render_player.h"
#include "tests/support/child_process.h"
#include "tests/support/parakeet_test_model.h"
#include "tests/support/stand_in_speech.h"
#include "tests/support/test_model.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using testing::click;
using testing::controlText;
using testing::eventually;
using testing::probedModelCard;
using testing::probedStatusLine;

// The local HTTPS server's folder (scripts/https-server.sh), in its Windows form.
std::filesystem::path serverFolder() {
  const wchar_t* folder = _wgetenv(L"PURRNOTE_HTTPS_DIR");
  if (!folder) return {};
  std::wstring windowsFolder = L"Z:" + std::wstring(folder);
  for (wchar_t& c : windowsFolder)
    if (c == L'/') c = L'\\';
  return windowsFolder;
}

// The names in a folder that start with `prefix`.
std::vector<std::wstring> namesStartingWith(const std::filesystem::path& folder, const std::wstring& prefix) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().wstring().starts_with(prefix)) names.push_back(entry.path().filename());
  return names;
}

// Three seconds of sound the stand-in engine turns into words.
std::filesystem::path putCall(const std::filesystem::path& path) {
  testing::writeAll(path, testing::wavBytes(1, 16000, 16, 16000 * 2 * 3, 'x'));
  return path;
}

class QueueWalk : public testing::SoundServerPanelTest {
 protected:
  QueueWalk() : SoundServerPanelTest(testing::testConfigurationExecutable(), L"Записи") {}
  void SetUp() override {
    SoundServerPanelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(models);
  }
  // The settings view with the model card open.
  void openModelCard(HWND panel) {
    click(panel, control::settingsTab);
    if (!testing::shown(panel, control::modelAction)) click(panel, control::modelSection);
    ASSERT_TRUE(testing::shown(panel, control::modelAction));
  }
  void quit(HWND panel) {
    PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
    EXPECT_EQ(testing::waitForExit(process.get()), 0u);
  }

  std::filesystem::path models = folder / L"Модели";
  std::filesystem::path model = models / testing::testModelIdentity().fileName;
};

TEST_F(QueueWalk, InstallingTheModelIsRefusedWhileRecordingCancelsCleanlyAndThenStartsTheWaitingJob) {
  const std::filesystem::path served = serverFolder();
  if (served.empty()) GTEST_SKIP() << "no test HTTPS server (PURRNOTE_HTTPS_DIR)";
  const std::wstring name = L"walk-model-" + std::to_wstring(GetCurrentProcessId()) + L".bin";
  testing::writeAll(served / L"files" / name, testing::testModelBytes());
  const std::wstring url =
      L"https://127.0.0.1:" + utf16(testing::readAll(served / L"port")) + L"/slow-files/" + name;
  const std::filesystem::path call = putCall(folder / L"Созвон.wav");
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()},
                                         {L"ModelPath", model.wstring()}};
  testing::RenderPlayer player;
  player.add(feed,
             [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)); });
  player.start();
  process = testing::startProgram(
      testing::testConfigurationExecutable(),
      L"--monitor-capture --model-url=" + url + L" \"--queue=" + call.wstring() + L"\"");
  const HWND panel = testing::waitForPanel(process.get());
  ASSERT_NE(panel, nullptr);

  // While a recording runs the model is not installed.
  click(panel, control::record);
  click(panel, control::firstDestination);
  click(panel, control::startRecording);
  ASSERT_TRUE(eventually([&] { return probedStatusLine() == L"Идёт запись"; })) << utf8(probedStatusLine());
  openModelCard(panel);
  EXPECT_EQ(controlText(panel, control::modelAction), L"Установить модель");
  click(panel, control::modelAction);
  EXPECT_EQ(probedStatusLine(), L"Сначала завершите запись, проверку звука или распознавание.");
  EXPECT_EQ(controlText(panel, control::modelAction), L"Установить модель");
  // A recording stopped in its first moments may hold only silence and is then not published.
  std::this_thread::sleep_for(2s);
  click(panel, control::record);
  // A loaded machine may drop a packet: the recording is saved with a note about gaps.
  ASSERT_TRUE(eventually([&] { return probedStatusLine().starts_with(L"Запись сохранена"); }, 30s))
      << utf8(probedStatusLine());
  player.stop();

  // Midway: the card counts, the staging file lies beside the target, recording waits; the
  // cancel removes the staging file and installs nothing.
  click(panel, control::modelAction);
  EXPECT_EQ(controlText(panel, control::modelAction), L"Отменить загрузку");
  EXPECT_EQ(probedModelCard(), L"Загрузка и проверка · 0 / " +
                                   std::to_wstring(testing::testModelIdentity().size / 1000000) + L" МБ");
  ASSERT_TRUE(eventually([&] { return namesStartingWith(models, L".purrnote-model-").size() == 1; }));
  click(panel, control::record);
  EXPECT_EQ(probedStatusLine(), L"Дождитесь окончания установки модели.");
  click(panel, control::modelAction);
  ASSERT_TRUE(eventually([&] { return probedStatusLine() == L"Загрузка отменена."; }, 20s))
      << utf8(probedStatusLine());
  EXPECT_TRUE(std::filesystem::is_empty(models));
  EXPECT_EQ(controlText(panel, control::modelAction), L"Установить модель");
  EXPECT_EQ(probedModelCard(), L"Распознавание работает локально после установки.");

  // To the end: verified, in place, and the two waiting jobs (the file and the recording) run.
  click(panel, control::modelAction);
  ASSERT_TRUE(eventually([&] { return probedModelCard() == L"SHA-256 проверен"; }, 30s))
      << utf8(probedStatusLine());
  EXPECT_TRUE(testing::readAll(model) == testing::testModelBytes());
  EXPECT_EQ(namesStartingWith(models, L"."), std::vector<std::wstring>{});
  EXPECT_EQ(controlText(panel, control::modelAction), L"Проверить модель");
  const std::filesystem::path callPackage = folder / L"Transcripts" / utf16(hashFile(call, {}));
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(callPackage / L"transcript.json"); }, 60s))
      << utf8(probedStatusLine());
  const auto recordings = testing::recordingFolders(work);
  ASSERT_EQ(recordings.size(), 1u);
  EXPECT_TRUE(eventually(
      [&] { return std::filesystem::exists(recordings[0] / L"Transcripts" / L"transcript.json"); }, 60s))
      << utf8(probedStatusLine());
  EXPECT_TRUE(eventually([&] { return probedStatusLine().starts_with(L"Текст готов"); }))
      << utf8(probedStatusLine());
  std::filesystem::remove(served / L"files" / name);
  quit(panel);
}

TEST_F(QueueWalk, AModelFileIsChosenOnlyWhenItIsTheModelAndTheSwitchHoldsTheQueue) {
  const std::filesystem::path call = putCall(folder / L"Созвон.wav");
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()},
                                         {L"ModelPath", model.wstring()},
                                         {L"ModelDisabled", L"1"}};
  const std::filesystem::path wrong = folder / L"Чужая модель.bin";
  testing::writeAll(wrong, std::string(testing::testModelBytes().size(), 'x'));
  const std::filesystem::path elsewhere = folder / L"Другая папка";
  std::filesystem::create_directories(elsewhere);
  const std::filesystem::path right = testing::writeTestModel(elsewhere);
  process =
      testing::startProgram(testing::testConfigurationExecutable(), L"\"--queue=" + call.wstring() + L"\"");
  const HWND panel = testing::waitForPanel(process.get());
  ASSERT_NE(panel, nullptr);
  openModelCard(panel);
  EXPECT_EQ(controlText(panel, control::recognitionSwitch), L"Включить");

  // The right size with other bytes is refused and changes nothing.
  testing::post(panel, control::modelFile);
  ASSERT_TRUE(testing::choosePath(process.get(), wrong));
  ASSERT_TRUE(eventually([&] {
    return probedStatusLine() == L"Выбранный файл не соответствует модели Turbo Q5.";
  })) << utf8(probedStatusLine());
  EXPECT_EQ(readPreference(L"ModelPath"), model.wstring());

  // The model itself is taken; recognition is still off, so the queued file waits.
  testing::post(panel, control::modelFile);
  ASSERT_TRUE(testing::choosePath(process.get(), right));
  ASSERT_TRUE(eventually([&] { return probedStatusLine() == L"Модель Q5 готова"; }))
      << utf8(probedStatusLine());
  EXPECT_EQ(readPreference(L"ModelPath"), right.wstring());
  EXPECT_EQ(probedModelCard(), L"SHA-256 проверен");
  const std::filesystem::path callPackage = folder / L"Transcripts" / utf16(hashFile(call, {}));
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(std::filesystem::exists(callPackage)) << "recognised while switched off";

  // On: the waiting file is recognised. Off again: stored.
  click(panel, control::recognitionSwitch);
  EXPECT_EQ(readPreference(L"ModelDisabled"), L"0");
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(callPackage / L"transcript.json"); }, 60s))
      << utf8(probedStatusLine());
  ASSERT_TRUE(eventually([&] { return probedStatusLine().starts_with(L"Текст готов"); }));
  EXPECT_EQ(controlText(panel, control::recognitionSwitch), L"Отключить");
  click(panel, control::recognitionSwitch);
  EXPECT_EQ(controlText(panel, control::recognitionSwitch), L"Включить");
  EXPECT_EQ(readPreference(L"ModelDisabled"), L"1");
  quit(panel);
}

// The faster model chosen in the card, installed from the local server and recording with it;
// the switch back to Turbo while its job runs leaves that job to Parakeet and is stored.
TEST_F(QueueWalk, ParakeetIsChosenInstalledAndRecordsThenTurboIsChosenBack) {
  const std::filesystem::path served = serverFolder();
  if (served.empty()) GTEST_SKIP() << "no test HTTPS server (PURRNOTE_HTTPS_DIR)";
  const std::wstring name = L"walk-parakeet-" + std::to_wstring(GetCurrentProcessId()) + L".bin";
  testing::writeAll(served / L"files" / name, testing::parakeetTestModelBytes());
  const std::wstring url =
      L"https://127.0.0.1:" + utf16(testing::readAll(served / L"port")) + L"/files/" + name;
  const ModelIdentity parakeet = testing::parakeetTestModelIdentity();
  const std::filesystem::path parakeetFile = models / parakeet.fileName;
  testing::writeTestModel(models);
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()},
                                         {L"ModelPath", model.wstring()},
                                         {L"ParakeetModelPath", parakeetFile.wstring()}};
  testing::RenderPlayer player;
  player.add(feed,
             [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)); });
  player.start();
  process = testing::startProgram(testing::testConfigurationExecutable(),
                                  L"--monitor-capture --parakeet-url=" + url);
  const HWND panel = testing::waitForPanel(process.get());
  ASSERT_NE(panel, nullptr);

  // Turbo, installed, is the default; choosing Parakeet asks for its own model.
  openModelCard(panel);
  ASSERT_TRUE(testing::shown(panel, control::turboModel));
  ASSERT_TRUE(testing::shown(panel, control::parakeetModel));
  EXPECT_EQ(controlText(panel, control::modelAction), L"Проверить модель");
  click(panel, control::parakeetModel);
  EXPECT_EQ(readPreference(L"SpeechModel"), L"parakeet");
  ASSERT_TRUE(eventually([&] { return controlText(panel, control::modelAction) == L"Установить модель"; }));
  click(panel, control::modelAction);
  ASSERT_TRUE(eventually([&] { return probedModelCard() == L"SHA-256 проверен"; }, 30s))
      << utf8(probedStatusLine());
  EXPECT_EQ(probedStatusLine(), L"Модель Parakeet готова");
  EXPECT_TRUE(testing::readAll(parakeetFile) == testing::parakeetTestModelBytes());
  EXPECT_EQ(namesStartingWith(models, L"."), std::vector<std::wstring>{});

  // Record; the live text shows in the transcript window while the recording runs.
  click(panel, control::recordingTab);
  click(panel, control::record);
  click(panel, control::firstDestination);
  click(panel, control::startRecording);
  ASSERT_TRUE(eventually([&] { return probedStatusLine() == L"Идёт запись"; })) << utf8(probedStatusLine());
  // The recording's job has a row of its own until the recording is a file in the list.
  ASSERT_TRUE(eventually([&] { return testing::shown(panel, control::openJob); }))
      << utf8(probedStatusLine());
  click(panel, control::openJob);
  const HWND window = testing::waitForTranscript(process.get());
  ASSERT_NE(window, nullptr);
  const std::wstring words = utf16(testing::standInWords);
  ASSERT_TRUE(
      eventually([&] { return testing::transcriptText(window).find(words) != std::wstring::npos; }, 90s))
      << utf8(testing::transcriptText(window));
  ASSERT_EQ(probedStatusLine(), L"Идёт запись") << "the text came while recording";

  // Turbo again, while the recording's job runs: stored, and the job stays Parakeet's.
  click(panel, control::settingsTab);
  click(panel, control::turboModel);
  EXPECT_EQ(readPreference(L"SpeechModel"), L"turbo");
  EXPECT_EQ(controlText(panel, control::modelAction), L"Проверить модель");
  click(panel, control::recordingTab);
  click(panel, control::record);
  // The open window takes the package; the status line, which it makes redundant, is cleared.
  ASSERT_TRUE(eventually(
      [&] {
        const auto folders = testing::recordingFolders(work);
        return folders.size() == 1 &&
               std::filesystem::exists(folders[0] / L"Transcripts" / L"transcript.json");
      },
      120s))
      << utf8(probedStatusLine());
  player.stop();
  const auto recordings = testing::recordingFolders(work);
  const std::string package = testing::readAll(recordings[0] / L"Transcripts" / L"transcript.json");
  EXPECT_NE(package.find("\"model\": \"" + parakeet.name + "\""), std::string::npos) << package;
  EXPECT_NE(package.find("\"modelRevision\": \"" + parakeet.sha256 + "\""), std::string::npos);
  EXPECT_NE(package.find(testing::standInWords), std::string::npos);
  std::filesystem::remove(served / L"files" / name);
  quit(panel);
}

// The window opens at once and waits for its job; when the job publishes, the open window
// shows the package with its caveat, and its export holds the package's three files.
TEST_F(QueueWalk, AnotherAudioFileOpensWaitsAndTheOpenWindowTakesAndExportsItsPackage) {
  const std::filesystem::path call = putCall(folder / L"Звонок «Кот».wav");
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()},
                                         {L"ModelPath", testing::writeTestModel(models).wstring()}};
  process = testing::startProgram(testing::testConfigurationExecutable(), L"--slow-speech");
  const HWND panel = testing::waitForPanel(process.get());
  ASSERT_NE(panel, nullptr);
  click(panel, control::settingsTab);
  testing::post(panel, control::otherAudioFile);
  ASSERT_TRUE(testing::choosePath(process.get(), call));

  const HWND window = testing::waitForTranscript(process.get());
  ASSERT_NE(window, nullptr);
  const std::wstring words = utf16(testing::standInWords);
  EXPECT_EQ(testing::transcriptText(window).find(words), std::wstring::npos) << "recognised already";
  // The live text reads like the package's, but only the package can be exported: the window
  // must have taken it when the job ended.
  const std::filesystem::path package = folder / L"Transcripts" / utf16(hashFile(call, {}));
  ASSERT_TRUE(eventually(
      [&] {
        const std::wstring shown = testing::probedTranscriptPackage();
        std::error_code error;
        return !shown.empty() && std::filesystem::equivalent(shown, package, error);
      },
      120s))
      << utf8(probedStatusLine()) << " / " << utf8(testing::probedTranscriptPackage());
  const std::wstring caveat = utf16(builtInCaveat);
  ASSERT_TRUE(eventually([&] {
    return testing::transcriptText(window).starts_with(caveat + L"\r\r[00:00:00,");
  })) << utf8(testing::transcriptText(window));
  EXPECT_NE(testing::transcriptText(window).find(L"] " + words), std::wstring::npos);
  EXPECT_EQ(FindWindowW(L"PurrnoteTranscript", nullptr), window) << "the window was replaced, not updated";

  const std::filesystem::path exports = folder / L"Экспорт";
  std::filesystem::create_directories(exports);
  const std::filesystem::path exported =
      testing::exportAndRead(process.get(), window, exports, [](const std::filesystem::path& folder) {
        return !testing::readAll(folder / L"transcript.json").empty();
      });
  ASSERT_FALSE(exported.empty()) << utf8(probedStatusLine());
  EXPECT_EQ(namesStartingWith(exports, L"Purrnote-Transcript-").size(), 1u);
  for (const wchar_t* file : {L"transcript.txt", L"transcript.srt", L"transcript.json"})
    EXPECT_TRUE(testing::readAll(exported / file) == testing::readAll(package / file)) << utf8(file);
  quit(panel);
}

}  // namespace
}  // namespace purrnote
