// The Speakers dialog of the test configuration, driven from outside as a user would: a native
// stereo recording with two voices on its computer sound opened from the recent list, the speaker
// package made by the publisher's script installed through the file picker, the analysis run by
// the real engine in the worker process, a voice and the microphone named, the names in the
// transcript, the review in the export, and the speaker file ready for the command line. Then the
// same package downloaded from the update channel, which the local HTTPS server stands in for.
#include <gtest/gtest.h>

#include <windows.h>

#include <nlohmann/json.hpp>

#include "app/panel/panel_layout.h"
#include "app/speakers/speaker_room.h"
#include "storage/files.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/speaker_dialog_driver.h"
#include "tests/app/support/started_program_fixture.h"
#include "tests/app/support/transcript_driver.h"
#include "speakers/package_download.h"
#include "tests/speakers/speaker_fixtures.h"
#include "tests/speakers/test_speaker_table.h"
#include "tests/support/child_process.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

constexpr int speakersButton = 407;

// The package and its table, made at build time by scripts/make-speaker-package.sh from the
// engine libraries and the tone models (tests/speakers/make_test_speaker_package.sh).
std::filesystem::path engineParts() {
  return testing::testHelpers() / L"speakers" / L"engine";
}

using testing::chooseRow;
using testing::errorShown;
using testing::forgetSpeakers;
using testing::listRows;
using testing::press;
using testing::typeInto;

class SpeakerDriver : public testing::StartedProgramTest {
 protected:
  SpeakerDriver() : StartedProgramTest(testing::testConfigurationExecutable(), L"", L"Рабочие «Голоса»") {}
  void SetUp() override {
    StartedProgramTest::SetUp();
    if (HasFatalFailure()) return;
    if (!std::filesystem::exists(engineParts() / L"tones.purrnotespeakers"))
      GTEST_SKIP() << "the engine libraries are not in the build (scripts/fetch-speakers.sh)";
    forgetSpeakers();
    std::filesystem::copy_file(engineParts() / L"speaker-table.txt",
                               applicationData() / L"speaker-table.txt");
  }
  void TearDown() override {
    StartedProgramTest::TearDown();
    forgetSpeakers();
  }

  // A native stereo recording: the microphone speaks first, then two voices (a low and a high
  // tone) take turns on the computer sound, three turns each. Each line of the transcript lies
  // `inset` seconds inside its turn.
  TranscriptContent twoVoiceRecording(double inset) {
    std::filesystem::create_directories(recording);
    std::vector<std::int16_t> microphone, computer;
    std::vector<Segment> segments;
    testing::appendTone(microphone, 300, 2, 24000);
    testing::appendTone(computer, 0, 2, 24000);
    segments.push_back({0.1, 1.9, "Начинаем", "microphone"});
    double at = 2;
    for (int turn = 0; turn < 6; ++turn) {
      const bool low = turn % 2 == 0;
      testing::appendTone(computer, low ? 200 : 1000, 4, 24000);
      testing::appendTone(microphone, 0, 4, 24000);
      segments.push_back(
          {at + inset, at + 4 - inset, (low ? "Низкий " : "Высокий ") + std::to_string(turn / 2 + 1), "mac"});
      testing::appendTone(computer, 0, 1, 24000);
      testing::appendTone(microphone, 0, 1, 24000);
      at += 5;
    }
    testing::writeWav(wav, microphone, computer, 24000);
    return testing::transcribe(wav, true, true, segments);
  }

  // Starts the program with `arguments`, opens the recording from the recent list and its
  // Speakers dialog.
  void openDialog(const std::wstring& arguments) {
    process = testing::startProgram(testing::testConfigurationExecutable(), arguments);
    panel = testing::waitForPanel(process.get());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(
        eventually([&] { return testing::controlText(panel, control::firstHistoryRow) == L"Открыть"; }));
    testing::click(panel, control::firstHistoryRow);
    window = testing::waitForTranscript(process.get());
    ASSERT_NE(window, nullptr);
    testing::transcriptCommand(window, speakersButton);
    dialog = testing::waitForWindowOf(process.get(), L"#32770", L"Спикеры");
    ASSERT_NE(dialog, nullptr);
  }
  std::wstring status() const { return testing::controlText(dialog, speakerControl::status); }

  // Runs the analysis in the worker and waits for its result; its button cancels meanwhile.
  void analyse() {
    press(dialog, speakerControl::analyse);
    ASSERT_TRUE(eventually([&] {
      return testing::controlText(dialog, speakerControl::analyse) == L"Отменить";
    })) << errorShown(process.get(), dialog);
    EXPECT_EQ(status(), L"Идёт фоновый анализ голосов…");
    ASSERT_TRUE(eventually([&] { return status().starts_with(L"Спикеров: 3."); }, 240s))
        << utf8(status()) << errorShown(process.get(), dialog);
    EXPECT_EQ(status(), L"Спикеров: 3. Реплик для проверки: 0.");
    EXPECT_EQ(testing::controlText(dialog, speakerControl::analyse), L"Анализ");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, speakerControl::analyse)));
    EXPECT_EQ(listRows(dialog, speakerControl::voices),
              (std::vector<std::wstring>{L"Спикер 1 · микрофон", L"Спикер 2", L"Спикер 3"}));
  }

  // Speaker 2's clips carry the words said in them: they tell which tone it is. Two of them make
  // its profile under the name "Анна"; then every line of that tone carries the name and the
  // other tone's lines their number. Gives the transcript's text, empty when naming failed.
  std::wstring nameSecondVoice() {
    chooseRow(dialog, speakerControl::voices, 1);
    const std::vector<std::wstring> clips = listRows(dialog, speakerControl::clips);
    EXPECT_GE(clips.size(), 2u);
    if (clips.size() < 2) return {};
    const bool secondIsLow = clips[0].find(L"Низкий") != std::wstring::npos;
    for (const std::wstring& clip : clips)
      EXPECT_NE(clip.find(secondIsLow ? L"· Низкий" : L"· Высокий"), std::wstring::npos) << utf8(clip);
    testing::markRows(dialog, speakerControl::clips, 0, 1);
    typeInto(dialog, speakerControl::name, L"  Анна ");
    press(dialog, speakerControl::saveName);
    EXPECT_TRUE(eventually([&] { return status() == L"Имя сохранено локально."; }))
        << utf8(status()) << errorShown(process.get(), dialog);
    EXPECT_EQ(listRows(dialog, speakerControl::voices),
              (std::vector<std::wstring>{L"Спикер 1 · микрофон", L"Спикер 2 · Анна", L"Спикер 3"}));

    const std::wstring named = secondIsLow ? L"Низкий" : L"Высокий";
    const std::wstring other = secondIsLow ? L"Высокий" : L"Низкий";
    std::wstring text;
    EXPECT_TRUE(eventually([&] {
      text = testing::transcriptText(window);
      return text.find(L"[Анна] [Звук ПК] " + named + L" 3") != std::wstring::npos;
    })) << utf8(text);
    for (const wchar_t* turn : {L" 1", L" 2", L" 3"}) {
      EXPECT_NE(text.find(L"[Анна] [Звук ПК] " + named + turn), std::wstring::npos) << utf8(text);
      EXPECT_NE(text.find(L"[Спикер 3] [Звук ПК] " + other + turn), std::wstring::npos) << utf8(text);
    }
    return text;
  }

  std::filesystem::path recording = work / L"2026-12-14 10-00-00";
  std::filesystem::path wav = recording / L"2026-12-14 10-00-00.wav";
  HWND panel = nullptr, window = nullptr, dialog = nullptr;
};

TEST_F(SpeakerDriver, InstallAnalyseNameAndExportThroughTheDialog) {
  const TranscriptContent content = twoVoiceRecording(0.1);
  ASSERT_FALSE(content.sourceSHA256.empty());
  const std::filesystem::path package = folder / L"Пакет голосов.purrnotespeakers";
  std::filesystem::copy_file(engineParts() / L"tones.purrnotespeakers", package);

  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()},
                                         {L"ModelPath", (folder / L"нет модели.bin").wstring()}};
  // "Спикеры…" opens the dialog, which asks for the package first; without an update channel
  // the package comes from a file only.
  ASSERT_NO_FATAL_FAILURE(openDialog(L""));
  EXPECT_EQ(status(), L"Установите пакет голосов и нажмите «Анализ».");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, speakerControl::analyse)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, speakerControl::download)));

  // The package through the file picker.
  ASSERT_TRUE(testing::pickFile(process.get(), dialog, speakerControl::install, package));
  ASSERT_TRUE(eventually([&] { return status() == L"Локальная модель голосов установлена."; }, 60s))
      << utf8(status()) << errorShown(process.get(), dialog);
  EXPECT_TRUE(std::filesystem::exists(applicationData() / L"SpeakerModels-2.0.3" / L"3dspeaker.onnx"));

  ASSERT_NO_FATAL_FAILURE(analyse());
  EXPECT_NE(testing::controlText(dialog, speakerControl::report).find(L"Интервалы голосов"),
            std::wstring::npos);
  ASSERT_FALSE(nameSecondVoice().empty());
  EXPECT_EQ(testing::controlText(dialog, speakerControl::profiles), L"Анна");

  // The microphone is named without clips.
  chooseRow(dialog, speakerControl::voices, 0);
  typeInto(dialog, speakerControl::name, L"Ведущий");
  press(dialog, speakerControl::saveName);
  ASSERT_TRUE(eventually([&] {
    return listRows(dialog, speakerControl::voices) ==
           std::vector<std::wstring>{L"Спикер 1 · Ведущий · микрофон", L"Спикер 2 · Анна", L"Спикер 3"};
  })) << errorShown(process.get(), dialog);

  EXPECT_TRUE(eventually([&] {
    return testing::transcriptText(window).find(L"[Ведущий] [Микрофон] Начинаем") != std::wstring::npos;
  }));

  // Closed, the dialog leaves the names; the export carries the review beside the transcript.
  press(dialog, IDCANCEL);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  const std::filesystem::path exports = folder / L"Экспорт";
  std::filesystem::create_directories(exports);
  nlohmann::json review;
  const std::filesystem::path exported =
      testing::exportAndRead(process.get(), window, exports, [&](const auto& folder) {
        review = nlohmann::json::parse(testing::readAll(folder / L"speaker-review.json"), nullptr, false);
        return !review.is_discarded();
      });
  ASSERT_FALSE(exported.empty());
  EXPECT_EQ(review["schemaVersion"], 1);
  EXPECT_EQ(review["sourceSHA256"], content.sourceSHA256);
  EXPECT_EQ(review["transcriptReview"], nlohmann::json::array());
  EXPECT_TRUE(std::filesystem::exists(exported / L"transcript.json"));

  // The speaker file the worker wrote is ready for the command line.
  const testing::Outcome shown =
      testing::ChildProcess(testing::purrnoteExecutable(),
                            {L"recordings", L"show", utf16(hashBytes(utf8(displayPath(wav))))})
          .finish();
  ASSERT_EQ(shown.code, 0u) << shown.err;
  const nlohmann::json details = nlohmann::json::parse(shown.out);
  EXPECT_EQ(details["diarization"]["status"], "ready") << shown.out;
  EXPECT_EQ(details["diarization"]["json"],
            utf8(displayPath(recording / L"Speakers" / utf16(content.sourceSHA256) / L"diarization.json")));

  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

// "Скачать пакет голосов" with the local HTTPS server as the update channel, which serves what
// the release's script published: a server that answers 404, sends wrong bytes or stops midway
// installs nothing and says why; the progress shows midway and a cancel leaves no ".partial"
// file; then the package installs and the lines, whose times reach the very edges of the sound,
// carry the names of their voices.
TEST_F(SpeakerDriver, DownloadThePackageFromTheChannelThenAnalyseAndName) {
  const std::filesystem::path server = testing::hostPath("PURRNOTE_HTTPS_DIR");
  if (server.empty()) GTEST_SKIP() << "no test HTTPS server (PURRNOTE_HTTPS_DIR)";
  testing::SpeakerTableFile texts;
  const std::optional<SpeakerPackage> table = testing::SpeakerTableFile::read(engineParts(), texts);
  ASSERT_TRUE(table);
  const std::wstring name = utf16(speakerPackageName(*table)) + L".purrnotespeakers";
  std::filesystem::path published = engineParts() / L"published", served = server / L"files";
  for (const wchar_t* piece : {L"v1", L"speakers"}) {
    published /= piece;
    served /= piece;
  }
  std::filesystem::create_directories(served);
  const std::filesystem::path how = served / (name + L".how");
  const std::string bytes = testing::readAll(published / name);
  ASSERT_FALSE(bytes.empty()) << "the release's script published no package";
  const auto serve = [&](const std::string& body, const std::string& shape) {
    testing::writeAll(served / name, body);
    testing::writeAll(how, shape);
  };
  struct Cleanup {
    std::filesystem::path file, how;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
      std::filesystem::remove(how, ignored);
    }
  } cleanup{served / name, how};
  // Nothing of an engine and no download left behind in the application data.
  const auto nothingInstalled = [] {
    for (const auto& entry : std::filesystem::directory_iterator(applicationData())) {
      const std::wstring found = entry.path().filename();
      if (found == L"SpeakerModels-2.0.3" || found.ends_with(L".partial")) return false;
    }
    return true;
  };

  ASSERT_FALSE(twoVoiceRecording(0).sourceSHA256.empty());
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()},
                                         {L"ModelPath", (folder / L"нет модели.bin").wstring()}};
  ASSERT_NO_FATAL_FAILURE(
      openDialog(L"--speaker-origin=https://127.0.0.1:" + utf16(testing::readAll(server / L"port"))));
  ASSERT_TRUE(IsWindowVisible(GetDlgItem(dialog, speakerControl::download)));
  EXPECT_EQ(testing::controlText(dialog, speakerControl::download), L"Скачать пакет голосов");

  std::string wrong = bytes;
  wrong[wrong.size() - 1000] ^= 1;
  const struct {
    const char* what;
    std::string body, shape;
    std::vector<std::wstring> said;  // a server that stops may look like an end or a failed read
  } failures[] = {
      {"404", "", "missing", {L"Сервер не отдал пакет голосов."}},
      {"wrong bytes", wrong, "", {L"Подлинность пакета голосов не подтверждена."}},
      {"stops midway",
       bytes,
       "stop",
       {L"Пакет голосов скачан не полностью.", L"Загрузка пакета голосов прервалась."}},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.what);
    if (failure.shape == "missing")
      std::filesystem::remove(served / name);
    else
      serve(failure.body, failure.shape);
    press(dialog, speakerControl::download);
    EXPECT_TRUE(eventually(
        [&] { return std::find(failure.said.begin(), failure.said.end(), status()) != failure.said.end(); },
        60s))
        << utf8(status());
    EXPECT_TRUE(nothingInstalled());
  }

  // Watched midway, then cancelled.
  serve(bytes, "slow");
  press(dialog, speakerControl::download);
  const std::wstring total = L" / " + std::to_wstring((bytes.size() + 500000) / 1000000) + L" МБ";
  ASSERT_TRUE(eventually([&] {
    const std::wstring shown = status();
    return shown.starts_with(L"Загрузка пакета голосов · ") && shown.ends_with(total) &&
           !shown.starts_with(L"Загрузка пакета голосов · 0 /");
  })) << utf8(status());
  EXPECT_EQ(testing::controlText(dialog, speakerControl::download), L"Отменить загрузку");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, speakerControl::install)));
  press(dialog, speakerControl::download);
  ASSERT_TRUE(eventually([&] { return status() == L"Загрузка пакета голосов отменена."; })) << utf8(status());
  EXPECT_TRUE(nothingInstalled());
  EXPECT_EQ(testing::controlText(dialog, speakerControl::download), L"Скачать пакет голосов");

  serve(bytes, "");
  press(dialog, speakerControl::download);
  ASSERT_TRUE(eventually([&] { return status() == L"Локальная модель голосов установлена."; }, 60s))
      << utf8(status());
  EXPECT_TRUE(std::filesystem::exists(applicationData() / L"SpeakerModels-2.0.3" / L"3dspeaker.onnx"));

  ASSERT_NO_FATAL_FAILURE(analyse());
  EXPECT_FALSE(nameSecondVoice().empty());

  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

}  // namespace
}  // namespace purrnote
