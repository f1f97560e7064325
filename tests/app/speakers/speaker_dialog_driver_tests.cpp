// The Speakers dialog of the test configuration where a user could get stuck, driven from outside
// with packages of the stand-in engine (which can be told to hang): two recordings and one
// analysis, a renamed voice, a double press of "Анализ", a damaged package, a damaged or foreign
// stored result, and the clip list at 96 and 144 DPI.
// With PURRNOTE_DIALOG_PICTURES naming a folder, the cases also leave pictures of the dialog
// there (on a display only), in the theme PURRNOTE_PICTURE_THEME ("1" light, "2", "3" dark) and
// at the scale PURRNOTE_PICTURE_DPI.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/speakers/speaker_room.h"
#include "storage/files.h"
#include "foundation/text.h"
#include "tests/app/support/speaker_dialog_driver.h"
#include "tests/app/support/started_program_fixture.h"
#include "tests/app/support/transcript_driver.h"
#include "tests/speakers/speaker_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TestPackage;

constexpr int speakersButton = 407;

// One turn of the computer sound: a low or a high tone for `seconds`, with what was said.
struct Turn {
  bool low;
  double seconds;
  std::string text;
};

// A native stereo recording: the microphone speaks for two seconds, then the turns follow on
// the computer sound, a second of quiet after each.
struct Recording {
  std::filesystem::path wav;
  TranscriptContent content;
  std::filesystem::path speakerFile() const {
    return wav.parent_path() / L"Speakers" / utf16(content.sourceSHA256) / L"diarization.json";
  }
};

Recording makeRecording(const std::filesystem::path& destination, const std::wstring& name,
                        const std::string& microphoneText, const std::vector<Turn>& turns) {
  const std::filesystem::path folder = destination / name;
  std::filesystem::create_directories(folder);
  Recording made{folder / (name + L".wav"), {}};
  std::vector<std::int16_t> microphone, computer;
  testing::appendTone(microphone, 300, 2, 24000);
  testing::appendTone(computer, 0, 2, 24000);
  std::vector<Segment> segments{{0.1, 1.9, microphoneText, "microphone"}};
  double at = 2;
  for (const Turn& turn : turns) {
    testing::appendTone(computer, turn.low ? 200 : 1000, turn.seconds, 24000);
    testing::appendTone(microphone, 0, turn.seconds, 24000);
    segments.push_back({at + 0.1, at + turn.seconds - 0.1, turn.text, "mac"});
    testing::appendTone(computer, 0, 1, 24000);
    testing::appendTone(microphone, 0, 1, 24000);
    at += turn.seconds + 1;
  }
  testing::writeWav(made.wav, microphone, computer, 24000);
  made.content = testing::transcribe(made.wav, true, true, segments);
  return made;
}

// Three turns of each of two voices.
std::vector<Turn> sixTurns() {
  std::vector<Turn> turns;
  for (int turn = 0; turn < 6; ++turn)
    turns.push_back(
        {turn % 2 == 0, 4, (turn % 2 == 0 ? "Низкий " : "Высокий ") + std::to_string(turn / 2 + 1)});
  return turns;
}

std::wstring environment(const wchar_t* name) {
  wchar_t value[512] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 512);
  return length > 0 && length < 512 ? value : L"";
}

// The prefix's display scale for the programs started while it lives.
class DisplayScale {
 public:
  explicit DisplayScale(DWORD dpi) { set(dpi); }
  ~DisplayScale() { set(96); }
  DisplayScale(const DisplayScale&) = delete;
  DisplayScale& operator=(const DisplayScale&) = delete;

 private:
  static void set(DWORD dpi) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
      return;
    RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof(dpi));
    RegCloseKey(key);
  }
};

class SpeakerDialogDriver : public testing::StartedProgramTest {
 protected:
  SpeakerDialogDriver()
      : StartedProgramTest(testing::testConfigurationExecutable(), L"", L"Рабочие «Голоса»") {}
  void SetUp() override {
    StartedProgramTest::SetUp();
    if (HasFatalFailure()) return;
    testing::forgetSpeakers();
  }
  void TearDown() override {
    StartedProgramTest::TearDown();
    testing::forgetSpeakers();
  }

  // The program started with `package` as the one its table knows, written where the file
  // picker will find it.
  HWND startWith(const TestPackage& package) {
    if (const std::wstring dpi = environment(L"PURRNOTE_PICTURE_DPI"); !dpi.empty() && !scale && pictureScale)
      scale.emplace(static_cast<DWORD>(std::stoul(dpi)));
    package.writeTable(applicationData());
    package.write(packageFile);
    panel = start();
    if (panel) eventually([&] { return testing::controlText(panel, 300) == L"Открыть"; });
    return panel;
  }
  // Opens recent row `row` and waits for the transcript window to show `marker`.
  HWND openRow(int row, const std::wstring& marker) {
    testing::click(panel, 300 + row);
    HWND window = nullptr;
    eventually([&] {
      window = testing::waitForTranscript(process.get());
      return window && testing::transcriptText(window).find(marker) != std::wstring::npos;
    });
    return window && testing::transcriptText(window).find(marker) != std::wstring::npos ? window : nullptr;
  }
  // The program started with `package`, the recording whose transcript shows `marker` opened,
  // and its Speakers dialog; nothing when one of them did not come.
  HWND dialogOf(const TestPackage& package, const std::wstring& marker) {
    if (!startWith(package)) return nullptr;
    window = openShowing(marker);
    return window ? openSpeakers(window) : nullptr;
  }
  // The recent row whose transcript shows `marker`, opened.
  HWND openShowing(const std::wstring& marker) {
    for (int row = 0; row < 2; ++row)
      if (const HWND window = openRow(row, marker)) return window;
    return nullptr;
  }
  HWND openSpeakers(HWND window) {
    testing::transcriptCommand(window, speakersButton);
    HWND dialog = nullptr;
    eventually([&] {
      dialog = testing::waitForWindowOf(process.get(), L"#32770", L"Спикеры");
      return dialog && GetWindow(dialog, GW_OWNER) == window;
    });
    return dialog;
  }
  std::wstring status(HWND dialog) const { return testing::controlText(dialog, speakerControl::status); }
  std::wstring caption(HWND dialog, int id) const { return testing::controlText(dialog, id); }
  bool enabled(HWND dialog, int id) const { return IsWindowEnabled(GetDlgItem(dialog, id)); }
  // "Установить пакет…" (or whatever button 213 offers) with the test's package.
  bool install(HWND dialog) {
    return testing::pickFile(process.get(), dialog, speakerControl::install, packageFile) &&
           eventually([&] { return status(dialog) == L"Локальная модель голосов установлена."; }, 60s);
  }
  bool analysed(HWND dialog, const std::wstring& summary) {
    return eventually([&] { return status(dialog).starts_with(summary); }, 60s);
  }
  // A deliberate press of "Отменить" once it can be pressed; whether it cancelled.
  bool cancelled(HWND dialog) {
    if (!eventually([&] { return enabled(dialog, speakerControl::analyse); }) ||
        caption(dialog, speakerControl::analyse) != L"Отменить")
      return false;
    testing::press(dialog, speakerControl::analyse);
    return eventually([&] { return status(dialog) == L"Анализ голосов отменён."; });
  }
  std::string why(HWND dialog) const {
    return utf8(status(dialog)) + " | " + testing::errorShown(process.get(), dialog);
  }
  // A picture of the dialog for a person to look at, when pictures are asked for; with `hover`,
  // the mouse rests over that control's middle first (at 60 % of its height).
  void picture(HWND dialog, const std::wstring& name, int hover = 0) const {
    const std::wstring folder = environment(L"PURRNOTE_DIALOG_PICTURES");
    if (folder.empty()) return;
    RECT box{};
    if (hover && GetWindowRect(GetDlgItem(dialog, hover), &box)) {
      SetCursorPos((box.left + box.right) / 2, box.top + (box.bottom - box.top) * 3 / 5);
      Sleep(1500);  // the tip's delay
    }
    Sleep(500);  // the last repaint
    testing::saveWindowPicture(
        dialog, std::filesystem::path(folder) / (name + L"-" + environment(L"PURRNOTE_PICTURE_THEME") + L"-" +
                                                 environment(L"PURRNOTE_PICTURE_DPI") + L".bmp"));
  }
  void quit() {
    PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
    EXPECT_EQ(testing::waitForExit(process.get()), 0u);
  }

  std::filesystem::path packageFile = folder / L"Пакет голосов.purrnotespeakers";
  HWND panel = nullptr, window = nullptr;
  std::optional<DisplayScale> scale;
  bool pictureScale = true;  // false in a case that sets the scales itself
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()},
                                         {L"ModelPath", (folder / L"нет модели.bin").wstring()},
                                         {L"Theme", environment(L"PURRNOTE_PICTURE_THEME")}};
};

TEST_F(SpeakerDialogDriver, AnotherRecordingsDialogNeitherCancelsNorStartsTheRunningAnalysis) {
  makeRecording(work, L"2026-12-14 10-00-00", "Запись А", sixTurns());
  makeRecording(work, L"2026-12-14 11-00-00", "Запись Б", sixTurns());
  const TestPackage hanging{"hang"};
  HWND dialog = dialogOf(hanging, L"Запись А");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(install(dialog)) << why(dialog);
  testing::press(dialog, speakerControl::analyse);
  ASSERT_TRUE(eventually([&] { return caption(dialog, speakerControl::analyse) == L"Отменить"; }))
      << why(dialog);

  // Recording Б: its dialog says that another recording is analysed and offers nothing for it.
  window = openShowing(L"Запись Б");
  ASSERT_NE(window, nullptr);
  dialog = openSpeakers(window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(status(dialog), L"Идёт анализ другой записи.");
  EXPECT_EQ(caption(dialog, speakerControl::analyse), L"Анализ");
  EXPECT_FALSE(enabled(dialog, speakerControl::analyse));
  // Even a press that reaches the dialog leaves the other analysis alone.
  testing::press(dialog, speakerControl::analyse);
  Sleep(1000);
  EXPECT_EQ(status(dialog), L"Идёт анализ другой записи.");

  // Back on recording А its analysis still runs, and only its own dialog cancels it.
  window = openShowing(L"Запись А");
  ASSERT_NE(window, nullptr);
  dialog = openSpeakers(window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(status(dialog), L"Идёт фоновый анализ голосов…");
  EXPECT_TRUE(cancelled(dialog)) << why(dialog);
  quit();
}

TEST_F(SpeakerDialogDriver, ADoublePressOfAnalyseDoesNotCancelIt) {
  makeRecording(work, L"2026-12-14 10-00-00", "Запись", sixTurns());
  const TestPackage hanging{"hang"};
  const HWND dialog = dialogOf(hanging, L"Запись");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(install(dialog)) << why(dialog);

  // Two presses 60 ms apart: the second belongs to the first.
  testing::press(dialog, speakerControl::analyse);
  Sleep(60);
  testing::press(dialog, speakerControl::analyse);
  Sleep(1500);
  EXPECT_EQ(status(dialog), L"Идёт фоновый анализ голосов…") << why(dialog);
  EXPECT_EQ(caption(dialog, speakerControl::analyse), L"Отменить");

  EXPECT_TRUE(cancelled(dialog)) << why(dialog);
  quit();
}

TEST_F(SpeakerDialogDriver, RenamingANamedVoiceRenamesItsProfile) {
  makeRecording(work, L"2026-12-14 10-00-00", "Начинаем", sixTurns());
  const TestPackage tones{"tones"};
  const HWND dialog = dialogOf(tones, L"Начинаем");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(install(dialog)) << why(dialog);
  testing::press(dialog, speakerControl::analyse);
  ASSERT_TRUE(analysed(dialog, L"Спикеров: 3.")) << why(dialog);

  testing::chooseRow(dialog, speakerControl::voices, 1);
  ASSERT_TRUE(eventually([&] { return testing::listRows(dialog, speakerControl::clips).size() >= 2; }))
      << why(dialog);
  testing::markRows(dialog, speakerControl::clips, 0, 1);
  testing::typeInto(dialog, speakerControl::name, L"Борис");
  testing::press(dialog, speakerControl::saveName);
  ASSERT_TRUE(eventually([&] { return status(dialog) == L"Имя сохранено локально."; })) << why(dialog);
  ASSERT_EQ(testing::listRows(dialog, speakerControl::voices)[1], L"Спикер 2 · Борис");

  // The same voice under a longer name, its clips marked again as a user might.
  testing::chooseRow(dialog, speakerControl::voices, 1);
  testing::markRows(dialog, speakerControl::clips, 0, 1);
  testing::typeInto(dialog, speakerControl::name, L"Борис Петров");
  testing::press(dialog, speakerControl::saveName);
  ASSERT_TRUE(eventually([&] {
    return testing::listRows(dialog, speakerControl::voices)[1] == L"Спикер 2 · Борис Петров";
  })) << why(dialog)
      << " " << utf8(testing::listRows(dialog, speakerControl::voices)[1]);
  EXPECT_EQ(testing::comboItems(dialog, speakerControl::profiles),
            std::vector<std::wstring>{L"Борис Петров"});
  picture(dialog, L"named");
  if (!environment(L"PURRNOTE_DIALOG_PICTURES").empty()) {
    // The profile box open, as a picture only.
    DWORD_PTR result = 0;
    const HWND profiles = GetDlgItem(dialog, speakerControl::profiles);
    SendMessageTimeoutW(profiles, CB_SHOWDROPDOWN, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &result);
    picture(dialog, L"profiles-open");
    SendMessageTimeoutW(profiles, CB_SHOWDROPDOWN, FALSE, 0, SMTO_ABORTIFHUNG, 5000, &result);
  }
  std::wstring text;
  EXPECT_TRUE(eventually([&] {
    text = testing::transcriptText(window);
    return text.find(L"[Борис Петров] [Звук ПК]") != std::wstring::npos;
  })) << utf8(text);
  quit();
}

TEST_F(SpeakerDialogDriver, APackageThatFailsItsCheckIsRemovedAndInstalledAgain) {
  makeRecording(work, L"2026-12-14 10-00-00", "Начинаем", sixTurns());
  const TestPackage tones{"tones"};
  const HWND dialog = dialogOf(tones, L"Начинаем");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(install(dialog)) << why(dialog);
  EXPECT_EQ(caption(dialog, speakerControl::install), L"Установить пакет…");

  // One byte of the installed embedding model changes on disk.
  const std::filesystem::path model = applicationData() / L"SpeakerModels-2.0.3" / L"3dspeaker.onnx";
  std::string bytes = testing::readAll(model);
  bytes[0] ^= 1;
  std::filesystem::remove(model);
  testing::writeAll(model, bytes);

  testing::press(dialog, speakerControl::analyse);
  ASSERT_TRUE(eventually([&] {
    return caption(dialog, speakerControl::install) == L"Удалить и установить заново";
  })) << why(dialog);
  EXPECT_NE(status(dialog).find(L"пакет голосов"), std::wstring::npos) << why(dialog);
  picture(dialog, L"damaged-package");
  ASSERT_TRUE(install(dialog)) << why(dialog);
  EXPECT_EQ(caption(dialog, speakerControl::install), L"Установить пакет…");
  EXPECT_EQ(testing::readAll(model), tones.parts[3]);
  testing::press(dialog, speakerControl::analyse);
  EXPECT_TRUE(analysed(dialog, L"Спикеров: 3.")) << why(dialog);
  quit();
}

TEST_F(SpeakerDialogDriver, ADamagedStoredResultIsRemovedAndAnalysedAgain) {
  const Recording recording = makeRecording(work, L"2026-12-14 10-00-00", "Начинаем", sixTurns());
  // The damaged result, and another content's result beside it that must stay.
  std::filesystem::create_directories(recording.speakerFile().parent_path());
  testing::writeAll(recording.speakerFile(), "{\"schemaVersion\": 1, \"segm");
  const std::filesystem::path other =
      recording.wav.parent_path() / L"Speakers" / std::wstring(64, L'a') / L"diarization.json";
  std::filesystem::create_directories(other.parent_path());
  testing::writeAll(other, "{}");
  const TestPackage tones{"tones"};
  const HWND dialog = dialogOf(tones, L"Начинаем");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(eventually([&] {
    return caption(dialog, speakerControl::analyse) == L"Удалить результат и проанализировать заново";
  })) << why(dialog)
      << " " << utf8(caption(dialog, speakerControl::analyse));
  EXPECT_TRUE(enabled(dialog, speakerControl::analyse));
  picture(dialog, L"damaged-result");
  ASSERT_TRUE(install(dialog)) << why(dialog);
  testing::press(dialog, speakerControl::analyse);
  ASSERT_TRUE(analysed(dialog, L"Спикеров: 3.")) << why(dialog);
  EXPECT_EQ(nlohmann::json::parse(testing::readAll(recording.speakerFile()))["sourceSHA256"],
            recording.content.sourceSHA256);
  EXPECT_EQ(testing::readAll(other), "{}");
  // Nothing but the two result folders is left in the speaker folder.
  std::vector<std::wstring> left;
  for (const auto& entry : std::filesystem::directory_iterator(recording.wav.parent_path() / L"Speakers"))
    left.push_back(entry.path().filename().wstring());
  std::vector<std::wstring> expected{utf16(recording.content.sourceSHA256), std::wstring(64, L'a')};
  std::sort(left.begin(), left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  quit();
}

TEST_F(SpeakerDialogDriver, AResultOfAnotherModelRevisionSaysSoAndOffersANewAnalysis) {
  const Recording recording = makeRecording(work, L"2026-12-14 10-00-00", "Начинаем", sixTurns());
  // A result as an older engine would have written it: the voices in their places, another
  // revision of the models.
  nlohmann::json segments = nlohmann::json::array();
  for (int turn = 0; turn < 6; ++turn)
    segments.push_back({{"end", 2.0 + 5 * turn + 4}, {"speaker", turn % 2 + 1}, {"start", 2.0 + 5 * turn}});
  const nlohmann::json stored = {{"duration", recording.content.duration},
                                 {"layout", "purrnote-stereo"},
                                 {"model", speakerModelName},
                                 {"modelRevision", "sherpa-onnx-1.9.0-00000000-00000000"},
                                 {"schemaVersion", 1},
                                 {"segments", segments},
                                 {"source", "mac"},
                                 {"sourceSHA256", recording.content.sourceSHA256},
                                 {"transcriptReview", nlohmann::json::array()}};
  std::filesystem::create_directories(recording.speakerFile().parent_path());
  testing::writeAll(recording.speakerFile(), stored.dump(2));
  const TestPackage tones{"tones"};
  const HWND dialog = dialogOf(tones, L"Начинаем");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(eventually([&] {
    return caption(dialog, speakerControl::analyse) == L"Проанализировать заново";
  })) << why(dialog)
      << " " << utf8(caption(dialog, speakerControl::analyse));
  EXPECT_TRUE(eventually([&] { return status(dialog).find(L"другой версией") != std::wstring::npos; }))
      << why(dialog);
  EXPECT_TRUE(enabled(dialog, speakerControl::analyse));
  picture(dialog, L"other-revision");
  ASSERT_TRUE(install(dialog)) << why(dialog);
  testing::press(dialog, speakerControl::analyse);
  ASSERT_TRUE(analysed(dialog, L"Спикеров: 3.")) << why(dialog);
  EXPECT_EQ(nlohmann::json::parse(testing::readAll(recording.speakerFile()))["modelRevision"],
            speakerModelRevision(tones.table()));
  testing::chooseRow(dialog, speakerControl::voices, 1);
  EXPECT_TRUE(eventually([&] { return testing::listRows(dialog, speakerControl::clips).size() >= 2; }))
      << why(dialog);
  quit();
}

// Clips of a voice with five turns of different lengths, each with a long sentence.
TEST_F(SpeakerDialogDriver, ClipRowsAreWholeInTimeOrderAtBothScales) {
  const std::string sentence =
      "и это довольно длинная реплика, в которой говорящий долго объясняет, почему встреча перенесена на "
      "следующую неделю и кто подготовит отчёт";
  std::vector<Turn> turns;
  const double lengths[] = {3, 6, 4, 7, 3.5};
  for (int turn = 0; turn < 5; ++turn) {
    turns.push_back({true, lengths[turn], "Реплика " + std::to_string(turn + 1) + " " + sentence});
    turns.push_back({false, 3, "Ответ " + std::to_string(turn + 1)});
  }
  makeRecording(work, L"2026-12-14 10-00-00", "Начинаем", turns);
  const TestPackage tones{"tones"};
  tones.write(packageFile);
  LONG width96 = 0;
  pictureScale = false;
  for (const DWORD dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    const DisplayScale scale(dpi);
    const HWND dialog = dialogOf(tones, L"Начинаем");
    ASSERT_NE(dialog, nullptr);
    // The dialog grows with the scale (the prefix's scale is read when a program starts).
    RECT client{};
    GetClientRect(dialog, &client);
    if (dpi == 96u) width96 = client.right;
    ASSERT_GE(client.right * 96, width96 * static_cast<LONG>(dpi) * 9 / 10);
    if (dpi == 96u) {
      ASSERT_TRUE(install(dialog)) << why(dialog);
      testing::press(dialog, speakerControl::analyse);
    }
    ASSERT_TRUE(analysed(dialog, L"Спикеров: 3.")) << why(dialog);
    testing::chooseRow(dialog, speakerControl::voices, 1);
    std::vector<std::wstring> rows;
    ASSERT_TRUE(eventually([&] {
      return (rows = testing::listRows(dialog, speakerControl::clips)).size() == 5;
    })) << why(dialog)
        << " " << rows.size();
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << utf8(rows[0]) << " / " << utf8(rows[1]);
    for (const std::wstring& row : rows)
      EXPECT_NE(row.find(utf16(sentence)), std::wstring::npos) << utf8(row);
    EXPECT_EQ(testing::wholeRows(dialog, speakerControl::clips), 5);
    picture(dialog, L"clips-" + std::to_wstring(dpi), speakerControl::clips);
    quit();
  }
}

}  // namespace
}  // namespace purrnote
