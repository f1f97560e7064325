// Runs the real Purrnote.exe with redirected standard streams and compares what it prints.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cli/recordings.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/settings.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"
#include "tests/support/child_process.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::ChildProcess;
using testing::jsonString;
using testing::oneSecondWav;
using testing::Outcome;
using testing::purrnoteExecutable;
using testing::readAll;
using testing::ScratchFolder;
using testing::setFileTime;
using testing::wavBytes;
using testing::writeAll;

constexpr char usage[] =
    "recordings list [--date today|YYYY-MM-DD] [--folder 1|2] [--query NAME] [--limit N] [--json], "
    "recordings show ID [--json]\n";

// A started Purrnote.exe whose standard output and error are read by two threads.
std::unique_ptr<ChildProcess> start(const std::vector<std::wstring>& arguments) {
  return std::make_unique<ChildProcess>(purrnoteExecutable(), arguments);
}

Outcome run(const std::vector<std::wstring>& arguments) {
  return ChildProcess(purrnoteExecutable(), arguments).finish();
}

// Indents every line after the first, so a printed object can be nested in another.
std::string indented(const std::string& text, int spaces) {
  std::string result;
  for (const char c : text) {
    result.push_back(c);
    if (c == '\n') result.append(static_cast<size_t>(spaces), ' ');
  }
  return result;
}

// The listing object as printed at the top level; nest it with indented().
std::string listingText(const std::filesystem::path& wav, int folder, const std::string& date) {
  const std::string display = utf8(displayPath(wav));
  return "{\n  \"date\": \"" + date + "\",\n  \"folder\": " + std::to_string(folder) +
         ",\n  \"folderName\": " + (folder == 1 ? "\"Рабочие\"" : "\"Личные\"") + ",\n  \"id\": \"" +
         hashBytes(display) + "\",\n  \"name\": " + jsonString(utf8(wav.filename().wstring())) +
         ",\n  \"wav\": " + jsonString(display) + "\n}";
}

std::wstring idOf(const std::filesystem::path& wav) {
  return utf16(hashBytes(utf8(displayPath(wav))));
}

// Two recording destinations registered in the test prefix, as the panel would have them.
class RecordingsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(purrnoteExecutable())) << purrnoteExecutable().string();
    RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey);
    preference(L"Destination1", first.path().wstring());
    preference(L"Destination2", second.path().wstring());
    work = checkedDirectory(first.path());
    personal = checkedDirectory(second.path());
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey); }

  std::filesystem::path addWav(const std::filesystem::path& folder, const std::wstring& name,
                               const std::string& bytes, WORD hour) {
    writeAll(folder / name, bytes);
    setFileTime(folder / name, 2026, 12, 8, hour, 0);
    return folder / name;
  }
  void expectFailure(const std::vector<std::wstring>& arguments, const std::string& message) {
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.code, 1u);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, message);
  }

  ScratchFolder first, second;
  std::filesystem::path work, personal;
};

TEST_F(RecordingsCommand, ListPrintsExactJsonForEachFilter) {
  const auto mac = work / L"Purrnote 2026-12-08 16-00-00 1234ABCD";
  std::filesystem::create_directory(mac);
  const auto grouped = addWav(mac, L"2026-12-08 16-00-00 00h00m01s 1234ABCD.wav", oneSecondWav(1), 11);
  addWav(mac, L"other.wav", oneSecondWav(), 11);
  const auto review = addWav(personal, L"Обзор.WAV", oneSecondWav(2), 10);
  addWav(personal, L"busy.RECORDING.WAV", oneSecondWav(), 10);
  addWav(personal, L".hidden.wav", oneSecondWav(), 10);
  const auto old = addWav(personal, L"Старое.wav", oneSecondWav(3), 10);
  setFileTime(old, 2026, 11, 30, 10, 0);

  const std::string both = "{\n  \"recordings\": [\n    " +
                           indented(listingText(grouped, 1, "2026-12-08T11:00:00Z"), 4) + ",\n    " +
                           indented(listingText(review, 2, "2026-12-08T10:00:00Z"), 4) +
                           "\n  ],\n  \"schemaVersion\": 1,\n  \"unavailableFolders\": []\n}\n";
  const Outcome dated = run({L"recordings", L"list", L"--date", L"2026-12-08", L"--json"});
  EXPECT_EQ(dated.code, 0u) << dated.err;
  EXPECT_EQ(dated.out, both);
  EXPECT_EQ(dated.err, "");

  const std::string onlyReview = "{\n  \"recordings\": [\n    " +
                                 indented(listingText(review, 2, "2026-12-08T10:00:00Z"), 4) +
                                 "\n  ],\n  \"schemaVersion\": 1,\n  \"unavailableFolders\": []\n}\n";
  EXPECT_EQ(run({L"recordings", L"list", L"--query", L"ОБЗОР", L"--folder", L"2"}).out, onlyReview);
  EXPECT_EQ(run({L"recordings", L"list", L"--folder", L"2", L"--limit", L"1"}).out, onlyReview);
  const std::string onlyGrouped = "{\n  \"recordings\": [\n    " +
                                  indented(listingText(grouped, 1, "2026-12-08T11:00:00Z"), 4) +
                                  "\n  ],\n  \"schemaVersion\": 1,\n  \"unavailableFolders\": []\n}\n";
  EXPECT_EQ(run({L"recordings", L"list", L"--folder", L"1", L"--limit", L"1"}).out, onlyGrouped);

  // Files made now are the only ones of today.
  const auto fresh = personal / L"Сегодня.wav";
  writeAll(fresh, oneSecondWav(4));
  const Outcome today = run({L"recordings", L"list", L"--date", L"today"});
  EXPECT_EQ(today.code, 0u);
  EXPECT_NE(today.out.find("\"name\": \"Сегодня.wav\""), std::string::npos) << today.out;
  EXPECT_EQ(today.out.find("Обзор"), std::string::npos) << today.out;

  const Outcome none = run({L"recordings", L"list", L"--date", L"2000-01-01"});
  EXPECT_EQ(none.out, "{\n  \"recordings\": [],\n  \"schemaVersion\": 1,\n  \"unavailableFolders\": []\n}\n");
}

TEST_F(RecordingsCommand, ShowReportsTranscriptAndSpeakerStates) {
  const auto plain = addWav(personal, L"Обзор.WAV", oneSecondWav(1), 10);
  const auto ready = addWav(personal, L"Готово.wav", oneSecondWav(2), 11);
  const auto partial = addWav(personal, L"Неполный.wav", oneSecondWav(3), 12);
  const std::string readySha = hashFile(ready, {});
  const std::string partialSha = hashFile(partial, {});
  privateDirectory(personal / L"Transcripts");
  privateDirectory(personal / L"Speakers");
  const TranscriptDraft draft{readySha, false, 1.0, {{0.0, 0.5, "Привет", "mono"}}};
  exportDraft(personal / L"Transcripts" / utf16(readySha), draft);
  TranscriptDraft partialDraft = draft;
  partialDraft.sourceSHA256 = partialSha;
  exportDraft(personal / L"Transcripts" / utf16(partialSha), partialDraft);
  const auto partialText = personal / L"Transcripts" / utf16(partialSha) / L"transcript.txt";
  writeAll(partialText, readAll(partialText) + "x");
  std::filesystem::create_directory(personal / L"Speakers" / utf16(readySha));
  writeAll(personal / L"Speakers" / utf16(readySha) / L"diarization.json",
           "{\"duration\": 1.0, \"layout\": \"mono\", \"model\": \"m\", \"modelRevision\": \"r\", "
           "\"schemaVersion\": 1, \"segments\": [{\"end\": 1.0, \"speaker\": 1, \"start\": 0.0}], "
           "\"source\": \"mono\", \"sourceSHA256\": \"" +
               readySha + "\", \"transcriptReview\": []}");
  std::filesystem::create_directory(personal / L"Speakers" / utf16(partialSha));

  const auto show = [&](const std::filesystem::path& wav, const std::string& date,
                        const std::string& diarization, const std::string& transcript) {
    return "{\n  \"diarization\": " + diarization +
           ",\n  \"duration\": 1.0,\n  \"recording\": " + indented(listingText(wav, 2, date), 2) +
           ",\n  \"schemaVersion\": 1,\n  \"sourceSHA256\": \"" + hashFile(wav, {}) +
           "\",\n  \"transcript\": " + transcript + "\n}\n";
  };
  const std::string missing = "{\n    \"status\": \"missing\"\n  }";
  const Outcome plainShown = run({L"recordings", L"show", idOf(plain), L"--json"});
  EXPECT_EQ(plainShown.code, 0u) << plainShown.err;
  EXPECT_EQ(plainShown.out, show(plain, "2026-12-08T10:00:00Z", missing, missing));

  const auto package = personal / L"Transcripts" / utf16(readySha);
  const std::string readyTranscript =
      "{\n    \"json\": " + jsonString(utf8(displayPath(package / L"transcript.json"))) +
      ",\n    \"srt\": " + jsonString(utf8(displayPath(package / L"transcript.srt"))) +
      ",\n    \"status\": \"ready\",\n    \"txt\": " +
      jsonString(utf8(displayPath(package / L"transcript.txt"))) + "\n  }";
  const std::string readySpeakers =
      "{\n    \"json\": " +
      jsonString(utf8(displayPath(personal / L"Speakers" / utf16(readySha) / L"diarization.json"))) +
      ",\n    \"status\": \"ready\"\n  }";
  const Outcome readyShown = run({L"recordings", L"show", idOf(ready)});
  EXPECT_EQ(readyShown.code, 0u) << readyShown.err;
  EXPECT_EQ(readyShown.out, show(ready, "2026-12-08T11:00:00Z", readySpeakers, readyTranscript));

  const Outcome partialShown = run({L"recordings", L"show", idOf(partial)});
  EXPECT_EQ(partialShown.code, 0u) << partialShown.err;
  EXPECT_EQ(partialShown.out, show(partial, "2026-12-08T12:00:00Z", "{\n    \"status\": \"unavailable\"\n  }",
                                   "{\n    \"status\": \"incomplete\"\n  }"));
}

TEST_F(RecordingsCommand, ShowRefusesBrokenOrBusyWavs) {
  std::string truncated = oneSecondWav();
  truncated.resize(truncated.size() - 10);
  const auto cut = addWav(personal, L"Обрезан.wav", truncated, 10);
  const auto three = addWav(personal, L"Три канала.wav", wavBytes(3, 24000, 16, 48000), 10);
  const auto slow = addWav(personal, L"Медленный.wav", wavBytes(1, 7999, 16, 48000), 10);
  const auto busy = addWav(personal, L"Занят.wav", oneSecondWav(), 10);
  const std::string bad = "WAV обрезан или содержит неподдерживаемый PCM.\n";
  expectFailure({L"recordings", L"show", idOf(cut)}, bad);
  expectFailure({L"recordings", L"show", idOf(three)}, bad);
  expectFailure({L"recordings", L"show", idOf(slow)}, bad);

  const HANDLE writer = CreateFileW(busy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  expectFailure({L"recordings", L"show", idOf(busy)}, "Исходный WAV недоступен или открыт на запись.\n");
  CloseHandle(writer);
  EXPECT_EQ(run({L"recordings", L"show", idOf(busy)}).code, 0u);
}

TEST_F(RecordingsCommand, BadArgumentsAndUnknownIdsFailWithExitCodeOne) {
  expectFailure({L"recordings"}, usage);
  expectFailure({L"recordings", L"--json"}, usage);
  expectFailure({L"recordings", L"list", L"--limit", L"0"}, usage);
  expectFailure({L"recordings", L"show", std::wstring(64, L'A')},
                "Запись не найдена. Выполните recordings list ещё раз.\n");
  preference(L"Destination2", (first / L"файл").wstring());
  writeAll(first / L"файл", "x");
  expectFailure({L"recordings", L"show", std::wstring(64, L'a')},
                "Запись не найдена. Часть папок Purrnote недоступна.\n");
  const Outcome broken = run({L"recordings", L"list"});
  EXPECT_EQ(broken.code, 0u);
  EXPECT_EQ(
      broken.out,
      "{\n  \"recordings\": [],\n  \"schemaVersion\": 1,\n  \"unavailableFolders\": [\n    2\n  ]\n}\n");
}

// The glossary of the test prefix's own application data.
class GlossaryCommand : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::remove_all(applicationDataPath() / L"Glossary"); }
  void TearDown() override { std::filesystem::remove_all(applicationDataPath() / L"Glossary"); }
};

TEST_F(GlossaryCommand, ConcurrentAddsAllLandAndListPrintsTheFile) {
  // Adders and readers interleaved: every one succeeds and every reader prints a whole file.
  std::vector<std::unique_ptr<ChildProcess>> adders, readers;
  for (int i = 0; i < 6; ++i) {
    adders.push_back(start(std::vector<std::wstring>{L"glossary", L"add", L"--project", L"QA",
                                                     L"термин " + std::to_wstring(i)}));
    if (i % 2 == 0) readers.push_back(start(std::vector<std::wstring>{L"glossary", L"list"}));
  }
  for (auto& adder : adders) {
    const Outcome outcome = adder->finish();
    EXPECT_EQ(outcome.code, 0u) << outcome.err;
    EXPECT_EQ(outcome.err, "");
  }
  for (auto& reader : readers) {
    const Outcome outcome = reader->finish();
    EXPECT_EQ(outcome.code, 0u) << outcome.err;
    EXPECT_TRUE(outcome.out.ends_with("  \"schemaVersion\": 1\n}\n")) << outcome.out;
  }
  const Outcome listed = run({L"glossary", L"list"});
  EXPECT_EQ(listed.code, 0u);
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(listed.out.find("\"термин " + std::to_string(i) + "\""), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out, readAll(applicationDataPath() / L"Glossary" / L"glossary.json"));

  const Outcome used = run({L"glossary", L"use", L"qa"});
  EXPECT_EQ(used.code, 0u);
  EXPECT_TRUE(used.out.starts_with("{\n  \"activeProject\": \"qa\",\n  \"projects\": {\n    \"qa\": [\n"))
      << used.out;

  const Outcome missing = run({L"glossary", L"use", L"en"});
  EXPECT_EQ(missing.code, 1u);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Проект словаря не найден. Сначала добавьте термин.\n");
  const Outcome wrong = run({L"glossary"});
  EXPECT_EQ(wrong.code, 1u);
  EXPECT_EQ(wrong.err,
            "Использование: glossary list [--project ID] | add/remove --project ID ТЕРМИН | use ID/off.\n");
}

// With a panel running, the command still answers: it takes no mutex and opens no window.
TEST_F(RecordingsCommand, WorksWhileAPanelRuns) {
  const File panelProcess = testing::startProgram(purrnoteExecutable());
  ASSERT_TRUE(panelProcess);
  HWND panel = nullptr;
  for (int i = 0; i < 300 && !panel; ++i) {
    panel = FindWindowW(L"PurrnotePanel", nullptr);
    if (!panel) Sleep(50);
  }
  ASSERT_NE(panel, nullptr) << "the panel did not start";

  addWav(personal, L"Обзор.WAV", oneSecondWav(), 10);
  const Outcome listed = run({L"recordings", L"list", L"--json"});
  EXPECT_EQ(listed.code, 0u) << listed.err;
  EXPECT_NE(listed.out.find("\"name\": \"Обзор.WAV\""), std::string::npos) << listed.out;
  EXPECT_EQ(WaitForSingleObject(panelProcess.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

  TerminateProcess(panelProcess.get(), 0);
  WaitForSingleObject(panelProcess.get(), 10000);
}

TEST(CommandLineSelfCheck, PassesAndSaysSo) {
  const Outcome outcome = run({L"--self-test-cli"});
  EXPECT_EQ(outcome.code, 0u) << outcome.err;
  EXPECT_EQ(outcome.out, "PASS: recordings and glossary\n");
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace purrnote
