/*
 * Saves, reads and removes recording titles, each kept as one JSON string in a hidden-style file
 * beside its WAV, and checks both the bytes on disk and the text read back. Saving trims the
 * title, checks the WAV and then replaces the title file, so the failure tests also confirm that
 * the old title survives and no temporary file remains. Reading is lenient: unusable content gives
 * an empty title and no error. The last tests cover paths beyond 260 characters and the date text
 * of a recording.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>

#include "storage/sha256.h"
#include "foundation/text.h"
#include "library/recording_details.h"
#include "library/titles.h"
#include "tests/support/child_process.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::readAll;
using testing::ScratchFolder;
using testing::writeAll;

using testing::failureOf;

// Four bytes are enough for the WAV because saving and reading titles does not need valid audio.
// The folder therefore starts with one entry and holds two once a title is saved; a third would be
// a leftover temporary file.
class TitleTest : public ::testing::Test {
 protected:
  void SetUp() override { writeAll(wav, "RIFF"); }
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder.path()),
                                             std::filesystem::directory_iterator()));
  }
  ScratchFolder folder;
  std::filesystem::path wav = folder / L"Встреча.wav";
};

// The literal name pins the hashing scheme: if it changed, titles already on disk would no longer
// be found. Since the folder plays no part in the hash, a WAV and its title file can be moved
// together.
TEST_F(TitleTest, TheTitleFileIsNamedByTheHashOfTheFileNameAlone) {
  EXPECT_EQ(titlePath(folder / L"Встреча.wav").filename().wstring(),
            L".purrnote-title-3f2eda03427755380a14e6dd5243550e9cd3656809919f0dcc9c87cb1858faa9.json");
  const ScratchFolder other;
  EXPECT_EQ(titlePath(folder / L"x.wav").filename(), titlePath(other / L"x.wav").filename());
  EXPECT_EQ(titlePath(other / L"x.wav").parent_path(), other.path());
}

TEST_F(TitleTest, SavedTitlesAreCompactJsonStringsThatReadBack) {
  saveRecordingTitle(wav, L"  Сборка «А»  ");
  EXPECT_EQ(readAll(titlePath(wav)), "\"Сборка «А»\"");
  EXPECT_EQ(recordingTitle(wav), L"Сборка «А»");

  struct Case {
    // The title as a caller passes it, before trimming.
    std::wstring title;
    // The exact bytes expected in the file, quotes included.
    std::string stored;
  };
  // Quotes, backslashes and control characters are escaped, while Cyrillic letters and the slash
  // are written as they are. The last row loses its outer Unicode spaces but keeps the double
  // space inside.
  const Case cases[] = {
      {L"Кавычка \" и \\ обратная", "\"Кавычка \\\" и \\\\ обратная\""},
      {L"Две\nстроки\tи таб", "\"Две\\nстроки\\tи таб\""},
      {L"A\u0001B/", "\"A\\u0001B/\""},
      {L"\u00A0\u3000 внутри  пробелы \u2029", "\"внутри  пробелы\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    saveRecordingTitle(wav, c.title);
    EXPECT_EQ(readAll(titlePath(wav)), c.stored);
    // Compared with the normalised title and not the input, because the last row is trimmed before
    // it is stored.
    EXPECT_EQ(recordingTitle(wav), normalizedTitle(c.title));
  }
  // One WAV and one title file, even after several saves: each save replaces the file of the one
  // before.
  EXPECT_EQ(entries(), 2u) << "a temporary file was left behind";
}

TEST_F(TitleTest, AnyValidJsonStringIsReadAndDamagedFilesReadAsUntitled) {
  // The size limit counts the quotes: 16382 letters make 16384 bytes and are read, 16383 make
  // 16385 and are not. Valid JSON that is no string, an unclosed string and invalid UTF-8 all give
  // an empty title, as does a string of whitespace alone.
  const std::pair<std::string, std::wstring> cases[] = {
      {"\"\\u041f\\u043b\\u0430\\u043d\"", L"План"},
      {"  \"  План \"\n", L"План"},
      {"\"" + std::string(16382, 'x') + "\"", std::wstring(16382, L'x')},
      {"", L""},
      {"\"" + std::string(16383, 'x') + "\"", L""},
      {"42", L""},
      {"[\"План\"]", L""},
      {"\"План", L""},
      {"\"\xFF\"", L""},
      {"\" \\n \"", L""},
  };
  for (const auto& [content, title] : cases) {
    // Cut to 40 bytes so that the 16 KB rows do not flood the failure output.
    SCOPED_TRACE(content.substr(0, 40));
    writeAll(titlePath(wav), content);
    EXPECT_EQ(recordingTitle(wav), title);
  }
  std::filesystem::remove(titlePath(wav));
  EXPECT_EQ(recordingTitle(wav), L"");
}

// A blank title means removal. Removing a title that was never saved succeeds quietly and leaves
// just the WAV in the folder.
TEST_F(TitleTest, BlankTitlesRemoveTheFileAndCreateNothing) {
  saveRecordingTitle(wav, L"");
  saveRecordingTitle(wav, L" \n ");
  EXPECT_EQ(entries(), 1u);
  saveRecordingTitle(wav, L"План");
  EXPECT_TRUE(std::filesystem::exists(titlePath(wav)));
  saveRecordingTitle(wav, L" \n ");
  EXPECT_FALSE(std::filesystem::exists(titlePath(wav)));
  EXPECT_EQ(recordingTitle(wav), L"");
}

TEST_F(TitleTest, NormalisationTrimsExactlyTheTitleWhitespace) {
  // Includes spaces beyond ASCII, such as the no-break space 0xA0 and the ideographic space
  // 0x3000. A plain ASCII trim would leave these in place.
  const wchar_t trimmed[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                             0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const wchar_t space : trimmed) {
    SCOPED_TRACE(static_cast<int>(space));
    // The same character stands at both ends and between the letters, which shows that only the
    // ends are trimmed.
    const std::wstring around = std::wstring(1, space) + L"a" + space + L"b" + space;
    EXPECT_EQ(normalizedTitle(around), std::wstring(L"a") + space + L"b");
  }
  // Characters that must survive even at the ends. Some are invisible, such as the zero-width
  // space 0x200B, so replacing the list with a broader whitespace test could break this.
  const wchar_t kept[] = {0x200B, 0xFEFF, 0x1C, 0x2060, L'_'};
  for (const wchar_t other : kept) {
    SCOPED_TRACE(static_cast<int>(other));
    const std::wstring around = std::wstring(1, other) + L"a" + other;
    EXPECT_EQ(normalizedTitle(around), around);
  }
  EXPECT_EQ(normalizedTitle(L"\u3000 \t"), L"");
  EXPECT_EQ(normalizedTitle(L" Строка\r\nДругая "), L"Строка\r\nДругая");
}

TEST_F(TitleTest, OverlongTitlesAreRefusedAndKeepThePreviousOne) {
  saveRecordingTitle(wav, L"Старое");
  const std::string before = readAll(titlePath(wav));
  // 16 382 characters and two quotes are exactly 16 384 bytes.
  EXPECT_EQ(failureOf([&] { saveRecordingTitle(wav, std::wstring(16383, L'x')); }),
            "Название записи слишком длинное.");
  // The limit is in bytes, not characters: 8192 Cyrillic letters take two bytes each in UTF-8, and
  // 16384 plus two quotes is 16386.
  EXPECT_EQ(failureOf([&] { saveRecordingTitle(wav, std::wstring(8192, L'я')); }),
            "Название записи слишком длинное.");
  // The refusal comes before the stored file is touched, so its bytes are unchanged.
  EXPECT_EQ(readAll(titlePath(wav)), before);
  saveRecordingTitle(wav, std::wstring(16382, L'x'));
  EXPECT_EQ(recordingTitle(wav), std::wstring(16382, L'x'));
  EXPECT_EQ(entries(), 2u);
}

TEST_F(TitleTest, AnIdentityThatNoLongerMatchesIsRefused) {
  const FileIdentity original = testing::identityOf(wav);
  // The identity is an optional third argument. Other tests leave it out and save by path alone.
  saveRecordingTitle(wav, L"Первое", original);
  EXPECT_EQ(recordingTitle(wav), L"Первое");

  // Another file now carries the name: the caller's identity is stale. The old file is kept
  // under another name so that its file index cannot be handed to the new one.
  std::filesystem::rename(wav, folder / L"другой.wav");
  writeAll(wav, "RIFF");
  EXPECT_EQ(failureOf([&] { saveRecordingTitle(wav, L"Второе", original); }),
            "Запись изменилась. Откройте её из списка ещё раз.");
  // The title still reads back for the new WAV because it is found by file name. The identity
  // guards saving, not reading.
  EXPECT_EQ(recordingTitle(wav), L"Первое");
  saveRecordingTitle(wav, L"Второе", testing::identityOf(wav));
  EXPECT_EQ(recordingTitle(wav), L"Второе");
}

TEST_F(TitleTest, LockedOrBlockedFilesFailWithoutLeavingAnything) {
  // An existing title is needed first, so that there is something to hold open and something that
  // must survive the failures.
  saveRecordingTitle(wav, L"План");
  {
    // A reader holding the title file makes the replacement fail.
    const HANDLE reader = CreateFileW(titlePath(wav).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(failureOf([&] { saveRecordingTitle(wav, L"Новый"); }), "Не удалось сохранить название записи.");
    // A blank title takes the removal path, which the same handle blocks. It has its own message,
    // so the user learns which action failed.
    EXPECT_EQ(failureOf([&] { saveRecordingTitle(wav, L""); }), "Не удалось удалить название записи.");
    CloseHandle(reader);
  }
  EXPECT_EQ(recordingTitle(wav), L"План");
  // The failed replacement has cleaned up its temporary file.
  EXPECT_EQ(entries(), 2u);
  {
    // A WAV open for writing elsewhere cannot be locked.
    const HANDLE writer = CreateFileW(wav.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(failureOf([&] { saveRecordingTitle(wav, L"Новый"); }), "Файл занят или недоступен.");
    CloseHandle(writer);
  }
  // The title file must go first, since a directory cannot be created under a name in use. Saving
  // then reports that the title's place is unusable and does not try to replace the directory.
  std::filesystem::remove(titlePath(wav));
  std::filesystem::create_directory(titlePath(wav));
  EXPECT_EQ(failureOf([&] { saveRecordingTitle(wav, L"Новый"); }), "Файл названия записи недоступен.");
  EXPECT_EQ(failureOf([&] { saveRecordingTitle(folder / L"нет.wav", L"Новый"); }),
            "Файл занят или недоступен.");
}

TEST_F(TitleTest, ReplacementWaitsOutAScannerAndGivesUpOnAHoldThatNeverEnds) {
  using namespace std::chrono_literals;
  saveRecordingTitle(wav, L"План");
  {
    // The hold does not share deletion, which blocks replacing the file, and it ends after 300 ms.
    // Saving has to retry past that moment to succeed.
    const testing::OtherProcessHold scanner(titlePath(wav), FILE_SHARE_READ | FILE_SHARE_WRITE, 300ms);
    // Without a confirmed hold the save would succeed at once and the test would prove nothing
    // about waiting.
    ASSERT_TRUE(scanner.held());
    saveRecordingTitle(wav, L"Новый");
  }
  EXPECT_EQ(recordingTitle(wav), L"Новый");
  {
    // With -1 ms the hold lasts as long as this object, so the retries must run out and end in an
    // error. The scope closes before the title is read again.
    const testing::OtherProcessHold scanner(titlePath(wav), FILE_SHARE_READ | FILE_SHARE_WRITE, -1ms);
    ASSERT_TRUE(scanner.held());
    EXPECT_EQ(failureOf([&] { saveRecordingTitle(wav, L"Третий"); }),
              "Не удалось сохранить название записи.");
  }
  EXPECT_EQ(recordingTitle(wav), L"Новый");
  EXPECT_EQ(entries(), 2u) << "no temporary file is left";
}

// A recording deeper than 260 characters, as under a synced profile folder: the program names
// its folder itself, so the title is saved and read back without the system resolving that path
// (Wine's GetFinalPathNameByHandleW refuses such folders), and it is examined the same way.
TEST(LongPaths, TitlesAndDetailsOfARecordingBeyondTwoHundredSixtyCharacters) {
  const ScratchFolder folder;
  std::filesystem::path deep = longPathForm(folder.path());
  // The length is measured on the display form, so a long-path prefix does not count towards the
  // 280. Each level adds 57 characters including the separator, which keeps every single folder
  // name well below the usual limit of 255.
  for (int level = 0; displayPath(deep).size() < 280; ++level)
    deep /= L"Синхронизация " + std::to_wstring(level) + L" " + std::wstring(40, L'я');
  std::filesystem::create_directories(deep);
  const std::filesystem::path wav = deep / L"Встреча.wav";
  testing::writeAll(wav, testing::oneSecondWav());
  // Confirms that the test helpers themselves work at this depth, so later failures point to the
  // title and details code.
  ASSERT_EQ(readAll(wav), testing::oneSecondWav());

  // The same file is addressed in its long-path form and in its display form, and both must behave
  // alike. The identity is taken from the long form each time, so it has to match across
  // spellings.
  for (const std::filesystem::path& spelling : {wav, std::filesystem::path(displayPath(wav))}) {
    SCOPED_TRACE(utf8(spelling.wstring()).substr(0, 8));
    EXPECT_EQ(failureOf([&] { saveRecordingTitle(spelling, L"Глубокая папка", testing::identityOf(wav)); }),
              "");
    EXPECT_EQ(recordingTitle(spelling), L"Глубокая папка");
    // Removing the title also resets the state, so the second spelling cannot pass by reading what
    // the first one saved.
    EXPECT_EQ(failureOf([&] { saveRecordingTitle(spelling, L""); }), "");
    EXPECT_EQ(recordingTitle(spelling), L"");
    RecordingDetails details;
    EXPECT_EQ(failureOf([&] { details = recordingDetails(spelling); }), "");
    EXPECT_EQ(details.duration, 1.0);
  }
}

TEST(RecordingDate, FormatsLocalDayAndMinute) {
  FILETIME time{};
  // The third field is the day of the week, which SystemTimeToFileTime ignores. The time is noon
  // in UTC.
  SYSTEMTIME noon{2026, 12, 2, 8, 12, 0, 0, 0};
  ASSERT_TRUE(SystemTimeToFileTime(&noon, &time));
  const std::wstring text = recordingDateText(time);
  // The expected text is local time, so the hour depends on the machine's time zone and the day
  // may be a neighbouring one.
  EXPECT_TRUE(std::regex_match(text, std::wregex(L"(07|08|09)\\.12\\.2026 [0-2][0-9]:00"))) << utf8(text);
  // A FILETIME with all bits set is beyond what Windows can convert, and it gives empty text
  // instead of a false date.
  EXPECT_EQ(recordingDateText(FILETIME{0xFFFFFFFF, 0xFFFFFFFF}), L"");
}

}  // namespace
}  // namespace purrnote
