/*
 * Feeds hand-made WAV files to publishInterruptedRecordings and checks what it leaves on disk and
 * which paths it returns. Each test lays out a destination in a scratch folder, runs the recovery
 * over a pair of destinations, and then reads the files back to compare them byte by byte or by
 * their header fields. The status sentence for recovered files is checked apart from the disk, and
 * the last test carries a recovered file on into scanHistory to see that its title is found.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "app/recording/interrupted_recordings.h"
#include "app/recent/recent_rows.h"
#include "capture/wav_header.h"
#include "library/titles.h"
#include "storage/files.h"
#include "foundation/text.h"
#include "tests/capture/wav_facts.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

// An in-progress file as a killed writer leaves it: the header of its last checkpoint, then
// `frames` whole frames of sound and `extraBytes` of a frame cut short.
std::string leftBehind(std::uint32_t channels, std::uint64_t headerFrames, std::uint64_t frames,
                       std::size_t extraBytes, bool silent = false) {
  // The header is written from headerFrames alone, so the size it declares can disagree with the
  // sound that follows, as after a kill between two checkpoints.
  const auto header = wavHeader(channels, headerFrames);
  std::string bytes(header.begin(), header.end());
  for (std::uint64_t frame = 0; frame < frames; ++frame)
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
      // Silence is all zero samples. Otherwise the value comes from both frame and channel, so
      // sound that was shifted or had its channels swapped would not compare equal.
      const std::int16_t sample = silent ? 0 : testing::patternSample(frame, channel);
      bytes.append(reinterpret_cast<const char*>(&sample), 2);
    }
  // Fewer bytes than one frame (4 for stereo, 2 for mono) stand for a write cut in the middle;
  // recovery has to drop them.
  bytes.append(extraBytes, '\x11');
  return bytes;
}

class InterruptedRecordings : public ::testing::Test {
 protected:
  // Succeeds when the folder already exists and creates missing parents, so a test can name a
  // folder below a destination that was never made.
  std::filesystem::path recordingFolder(const std::filesystem::path& destination, const std::wstring& name) {
    const std::filesystem::path folderPath = destination / name;
    std::filesystem::create_directories(folderPath);
    return folderPath;
  }
  testing::ScratchFolder folder;
};

// In the first row the header says 100 frames while 24000 stereo frames are on disk. The published
// file must hold 44 + 24000 * 2 * 2 = 96044 bytes, with a data size of 96000 and a RIFF size of
// 96036; the 3 bytes of the cut frame are gone.
TEST_F(InterruptedRecordings, WholeFramesOnDiskArePublishedUnderTheFinalName) {
  const struct {
    const char* name;
    std::uint32_t channels;
    std::uint64_t headerFrames, frames;
    std::size_t extra;
  } cases[] = {
      {"stale header, cut frame", 2, 100, 24000, 3},
      {"header never updated", 1, 0, 4800, 1},
      {"header already right", 2, 1000, 1000, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path at = recordingFolder(folder.path(), L"2026-03-14 09-05-07");
    const std::filesystem::path inProgress = at / L"2026-03-14 09-05-07.recording.wav";
    const std::string bytes = leftBehind(row.channels, row.headerFrames, row.frames, row.extra);
    testing::writeAll(inProgress, bytes);
    // The second destination does not exist. It must neither fail the call nor hide what was found
    // in the first.
    const auto published = publishInterruptedRecordings({folder.path(), folder / L"нет такой"});
    ASSERT_EQ(published.size(), 1u);
    // In the long-path form of the checked destination, shown as people see it.
    EXPECT_EQ(displayPath(published[0]), (at / L"2026-03-14 09-05-07.wav").wstring());
    EXPECT_FALSE(std::filesystem::exists(inProgress));
    const std::string result = testing::readAll(published[0]);
    const std::size_t dataBytes = row.frames * row.channels * 2;
    // Fatal on a mismatch, because the header fields and the substr below need at least the 44
    // header bytes.
    ASSERT_EQ(result.size(), 44 + dataBytes);
    const testing::WavFacts facts = testing::wavFacts(result);
    EXPECT_EQ(facts.channels, row.channels);
    EXPECT_EQ(facts.dataSize, dataBytes);
    EXPECT_EQ(facts.riffSize, dataBytes + 36);
    // The sound must be the untouched prefix of the original: only the header may change and only
    // the cut frame may go.
    EXPECT_EQ(result.substr(44), bytes.substr(44, dataBytes));
    // The next row uses the same folder and file name, and a published WAV left there would count
    // as a name already taken.
    std::filesystem::remove_all(at);
  }
}

// One pass meets a file for each reason to refuse, side by side, and has to return nothing. A
// second pass then differs only in that the lock on one file is gone.
TEST_F(InterruptedRecordings, FilesThatAreNotOursToPublishStayAsTheyAre) {
  const std::filesystem::path at = recordingFolder(folder.path(), L"2026-03-14 09-05-07");
  // Has whole frames, 4800 of them, but each sample is zero, so there is no sound worth
  // publishing.
  const std::filesystem::path silent = at / L"silent.recording.wav";
  testing::writeAll(silent, leftBehind(2, 0, 4800, 0, true));
  const std::filesystem::path foreign = at / L"foreign.recording.wav";
  testing::writeAll(foreign, std::string(200, 'x'));
  const std::filesystem::path headerOnly = at / L"empty.recording.wav";
  // A header and 3 bytes make 47 bytes without a single whole frame.
  testing::writeAll(headerOnly, leftBehind(2, 0, 0, 3));
  // A published recording of that name exists: it is never overwritten.
  const std::filesystem::path taken = at / L"taken.recording.wav";
  testing::writeAll(taken, leftBehind(2, 0, 100, 0));
  testing::writeAll(at / L"taken.wav", "published before");
  // Not a recording folder: left alone.
  const std::filesystem::path elsewhere = recordingFolder(folder.path(), L"Разное") / L"x.recording.wav";
  // The same bytes as the taken file, so the folder's name, which is not a date and time, is what
  // keeps it from being published.
  testing::writeAll(elsewhere, leftBehind(2, 0, 100, 0));

  const std::filesystem::path held = at / L"held.recording.wav";
  const std::string heldBytes = leftBehind(2, 0, 100, 1);
  testing::writeAll(held, heldBytes);
  // A capture still writing it (in this or another session) keeps it open, sharing reads only.
  const HANDLE open = CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(publishInterruptedRecordings({folder.path(), {}}).empty());
  // The handle has to be closed before the second pass, which expects this same file to be free.
  CloseHandle(open);

  EXPECT_EQ(testing::readAll(held), heldBytes);
  EXPECT_EQ(testing::readAll(at / L"taken.wav"), "published before");
  for (const auto& path : {silent, foreign, headerOnly, taken, elsewhere})
    EXPECT_TRUE(std::filesystem::exists(path));

  // Once nobody holds it, it is published.
  EXPECT_EQ(publishInterruptedRecordings({folder.path(), {}}).size(), 1u);
  // The count of one above also shows that the other files were refused again for what they are,
  // not because of the lock.
  EXPECT_TRUE(std::filesystem::exists(at / L"held.wav"));
}

// An empty list gives an empty text, one path gives its file name without the folder, and several
// give just their number.
TEST(InterruptedRecordingsStatus, NamesOneAndCountsSeveral) {
  EXPECT_EQ(interruptedRecordingsStatus({}), L"");
  EXPECT_EQ(interruptedRecordingsStatus({L"C:\\a\\2026-03-14 09-05-07.wav"}),
            L"Восстановлена прерванная запись: 2026-03-14 09-05-07.wav.");
  EXPECT_EQ(interruptedRecordingsStatus({L"C:\\a\\1.wav", L"C:\\b\\2.wav", L"C:\\c\\3.wav"}),
            L"Восстановлены прерванные записи: 3.");
}

// Deep folders under synced profiles put a recording's files beyond 260 characters even when
// the destination itself is shorter: recovery and the title still work there.
TEST_F(InterruptedRecordings, ARecordingBeyondTwoHundredSixtyCharactersIsRecoveredAndKeepsItsTitle) {
  std::wstring destinationText = folder.path().wstring();
  while (destinationText.size() < 240) destinationText += L"\\" + std::wstring(40, L'д');
  destinationText.resize(250);
  const std::filesystem::path destination = destinationText;
  // The prefix lets the test create and look up files past 260 characters. The code under test
  // gets the plain destination and has to cope with the length itself.
  const std::filesystem::path prefixed = L"\\\\?\\" + destinationText;
  const std::filesystem::path recording = recordingFolder(prefixed, L"2025-03-14 09-05-07");
  testing::writeAll(recording / L"2025-03-14 09-05-07.recording.wav", leftBehind(1, 0, 4800, 0));
  const std::vector<std::filesystem::path> published = publishInterruptedRecordings({destination, {}});
  ASSERT_EQ(published.size(), 1u);
  // 250 characters of destination, 20 for the folder and 24 for the file make 294, before any
  // prefix is counted.
  EXPECT_GT(published[0].wstring().size(), 260u);
  EXPECT_EQ(published[0].filename(), L"2025-03-14 09-05-07.wav");
  EXPECT_TRUE(std::filesystem::exists(recording / L"2025-03-14 09-05-07.wav"));

  // Written as another edition or an earlier run leaves it.
  testing::writeAll(titlePath(published[0]), "\"Планёрка\"");
  // The title file holds a quoted string, and the row must show it without the quotes.
  const History history = scanHistory({destination, {}}, HistorySort::date, false);
  ASSERT_EQ(history.rows.size(), 1u);
  EXPECT_EQ(history.rows[0].title, L"Планёрка");
  EXPECT_FALSE(history.unavailable[0]);
}

}  // namespace
}  // namespace purrnote
