// The Speakers dialog over a transcribed recording, in process: the analysis in the test worker
// with a stand-in engine, the voices and their clips, naming a voice, the labels the transcript
// window shows and the review an export writes; a failed and a cancelled analysis.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/speakers/speaker_room.h"
#include "speakers/engine_install.h"
#include "foundation/text.h"
#include "tests/speakers/speaker_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::ScratchFolder;
using testing::TestPackage;

std::wstring itemText(HWND dialog, int id) {
  wchar_t text[256] = {};
  GetDlgItemTextW(dialog, id, text, 256);
  return text;
}

std::vector<std::wstring> listRows(HWND dialog, int id) {
  std::vector<std::wstring> rows;
  const auto count = SendDlgItemMessageW(dialog, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    SendDlgItemMessageW(dialog, id, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    rows.emplace_back(text);
  }
  return rows;
}

class SpeakerRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::useOwnerFactsOfThisSystem();
    // Two tone voices, each speaking twice: enough clean clips for a profile of each.
    std::vector<std::int16_t> samples;
    for (const double hertz : {200.0, 1000.0, 200.0, 1000.0}) {
      testing::appendTone(samples, hertz, 4);
      testing::appendTone(samples, 0, 1);
    }
    testing::writeWav(wav, samples);
    content = testing::transcribe(wav, false, false,
                                  {{0, 4, "Первый", "mono"}, {5, 9, "Второй", "mono"}, {10, 14, "Снова первый", "mono"},
                                   {15, 19, "Снова второй", "mono"}});
    room.host.appData = [this] { return appData.path(); };
    room.host.workerProgram = testing::testSpeakerWorker();
    room.host.table = package.table();
    room.host.transcriptChanged = [this] { ++changes; };
    room.host.ask = [this](HWND, const std::wstring& text, UINT) {
      asked.push_back(text);
      return IDYES;
    };
    package.writeTable(appData.path());
  }
  void TearDown() override { room.stop(); }
  void install() {
    package.write(folder / L"package.purrnotespeakers");
    room.host.pickPackage = [this](HWND) { return folder / L"package.purrnotespeakers"; };
    room.command(speakerControl::install, BN_CLICKED);
  }
  // Polls the room as the panel's timer does, pumping this thread's messages, until `done`.
  bool until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(90)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      room.poll();
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  ScratchFolder folder, appData;
  std::filesystem::path wav = folder / L"Встреча.wav";
  TranscriptContent content;
  TestPackage package{"tones"};
  SpeakerRoom room;
  int changes = 0;
  std::vector<std::wstring> asked;
};

TEST_F(SpeakerRoomTest, AnalyseNameAVoiceAndSeeItInTheTranscript) {
  room.reload(wav.wstring(), false, content);
  room.show(nullptr, GetModuleHandleW(nullptr));
  const HWND dialog = room.dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(itemText(dialog, speakerControl::status), L"Установите пакет голосов и нажмите «Анализ».");
  install();
  EXPECT_EQ(itemText(dialog, speakerControl::status), L"Локальная модель голосов установлена.");
  ASSERT_TRUE(asked.empty()) << utf8(asked[0]);

  room.command(speakerControl::analyse, BN_CLICKED);
  EXPECT_TRUE(room.workerRunning());
  EXPECT_EQ(itemText(dialog, speakerControl::analyse), L"Отменить");
  EXPECT_EQ(itemText(dialog, speakerControl::status), L"Идёт фоновый анализ голосов…");
  ASSERT_TRUE(until([&] { return !room.workerRunning(); }));
  ASSERT_TRUE(room.hasAnalysis()) << utf8(room.status());
  ASSERT_TRUE(until([&] { return itemText(dialog, speakerControl::status).starts_with(L"Спикеров: 2."); }))
      << utf8(itemText(dialog, speakerControl::status));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, speakerControl::analyse)));
  EXPECT_EQ(listRows(dialog, speakerControl::voices), (std::vector<std::wstring>{L"Спикер 1", L"Спикер 2"}));
  EXPECT_EQ(room.labels(), (std::vector<std::string>{"Спикер 1", "Спикер 2", "Спикер 1", "Спикер 2"}));
  EXPECT_NE(itemText(dialog, speakerControl::report).find(L"Интервалы голосов"), std::wstring::npos);

  // The first voice's two clips, shown with the words said in them, make its profile.
  SendDlgItemMessageW(dialog, speakerControl::voices, LB_SETCURSEL, 0, 0);
  room.command(speakerControl::voices, LBN_SELCHANGE);
  const std::vector<std::wstring> clips = listRows(dialog, speakerControl::clips);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0], L"00:00:00,100 — 00:00:03,900 · Первый");
  SendDlgItemMessageW(dialog, speakerControl::clips, LB_SELITEMRANGE, TRUE, MAKELPARAM(0, 1));
  SetDlgItemTextW(dialog, speakerControl::name, L"  Анна ");
  room.command(speakerControl::saveName, BN_CLICKED);
  ASSERT_TRUE(asked.empty()) << utf8(asked[0]);
  EXPECT_EQ(itemText(dialog, speakerControl::status), L"Имя сохранено локально.");
  EXPECT_EQ(listRows(dialog, speakerControl::voices), (std::vector<std::wstring>{L"Спикер 1 · Анна", L"Спикер 2"}));
  EXPECT_EQ(room.labels(), (std::vector<std::string>{"Анна", "Спикер 2", "Анна", "Спикер 2"}));
  EXPECT_GT(changes, 0);
  const nlohmann::json review = nlohmann::json::parse(room.reviewJson());
  EXPECT_EQ(review["sourceSHA256"], content.sourceSHA256);

  // A reload finds the stored analysis and, once the clips are found again, the name.
  room.reload(wav.wstring(), false, content);
  ASSERT_TRUE(until([&] { return room.labels().size() == 4 && room.labels()[0] == "Анна"; }));

  // One clip is not a profile; deleting the profile brings the number back.
  SetDlgItemTextW(dialog, speakerControl::name, L"Борис");
  SendDlgItemMessageW(dialog, speakerControl::voices, LB_SETCURSEL, 1, 0);
  room.command(speakerControl::voices, LBN_SELCHANGE);
  SendDlgItemMessageW(dialog, speakerControl::clips, LB_SETSEL, TRUE, 0);
  room.command(speakerControl::saveName, BN_CLICKED);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], L"Нужны от двух до пяти чистых реплик одного голоса.");
  room.command(speakerControl::deleteProfile, BN_CLICKED);
  EXPECT_EQ(asked.back(), L"Удалить локальный профиль «Анна»?");
  EXPECT_EQ(itemText(dialog, speakerControl::status), L"Профиль удалён.");
  EXPECT_EQ(room.labels()[0], "Спикер 1");

  SendMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(room.dialog(), nullptr);
}

// A worker whose process ends with exit code 0 but leaves no result, as a killed one can read
// under Wine, has failed.
TEST_F(SpeakerRoomTest, AWorkerThatEndsWithoutItsResultHasFailed) {
  TestPackage vanishing{"vanish"};
  vanishing.write(folder / L"vanish.purrnotespeakers");
  vanishing.writeTable(appData.path());
  room.host.table = vanishing.table();
  room.host.pickPackage = [this](HWND) { return folder / L"vanish.purrnotespeakers"; };
  room.reload(wav.wstring(), false, content);
  room.show(nullptr, GetModuleHandleW(nullptr));
  // A build without an update channel offers the package file only.
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(room.dialog(), speakerControl::download)));
  room.command(speakerControl::install, BN_CLICKED);
  room.command(speakerControl::analyse, BN_CLICKED);
  ASSERT_TRUE(room.workerRunning());
  ASSERT_TRUE(until([&] { return !room.workerRunning(); }));
  EXPECT_FALSE(room.hasAnalysis());
  EXPECT_EQ(itemText(room.dialog(), speakerControl::status),
            L"Анализ не завершён. Проверьте пакет модели и доступ к файлам записи.");
}

TEST_F(SpeakerRoomTest, AFailedAndACancelledAnalysisSaySo) {
  room.reload(wav.wstring(), false, content);
  room.show(nullptr, GetModuleHandleW(nullptr));
  room.command(speakerControl::analyse, BN_CLICKED);  // nothing installed yet
  ASSERT_TRUE(until([&] { return !room.workerRunning(); }));
  EXPECT_EQ(itemText(room.dialog(), speakerControl::status),
            L"Анализ не завершён. Проверьте пакет модели и доступ к файлам записи.");

  TestPackage hanging{"hang"};
  hanging.write(folder / L"hang.purrnotespeakers");
  hanging.writeTable(appData.path());
  room.host.table = hanging.table();
  room.host.pickPackage = [this](HWND) { return folder / L"hang.purrnotespeakers"; };
  room.command(speakerControl::install, BN_CLICKED);
  room.command(speakerControl::analyse, BN_CLICKED);
  ASSERT_TRUE(room.workerRunning());
  // Closing the dialog does not stop the analysis; reopening shows it running.
  SendMessageW(room.dialog(), WM_CLOSE, 0, 0);
  room.show(nullptr, GetModuleHandleW(nullptr));
  EXPECT_EQ(itemText(room.dialog(), speakerControl::status), L"Идёт фоновый анализ голосов…");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  room.command(speakerControl::analyse, BN_CLICKED);
  ASSERT_TRUE(until([&] { return !room.workerRunning(); }, std::chrono::seconds(10)));
  EXPECT_EQ(itemText(room.dialog(), speakerControl::status), L"Анализ голосов отменён.");
  EXPECT_FALSE(std::filesystem::exists(folder / L"Speakers" / utf16(content.sourceSHA256)));
}

}  // namespace
}  // namespace purrnote
