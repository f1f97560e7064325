/*
 * Moves recordings between two real folders and checks what arrives, what stays behind, what is
 * refused and what a later move recovers. The tests build a recording with MoveFolders, take
 * snapshots with treeOf, run moveRecording and compare the folders with the snapshots. Two of them
 * call retireForMove or publishMove directly, to reach failures inside those steps. InjectedCalls
 * stands in for the file-call table while it is in scope, to count renames and writes, fail a
 * chosen call or act in the middle of a move. Refusals are told apart by their exact Russian
 * messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "library/move_steps.h"
#include "library/moving.h"
#include "library/titles.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "tests/library/move_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/failures.h"
#include "tests/support/wav_fixtures.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using testing::failureOf;
using testing::InjectedCalls;
using testing::MoveFolders;
using testing::OtherProcessHold;
using testing::readAll;
using testing::treeOf;
using testing::workFolders;
using testing::writeAll;

// gtest builds a new object for each test, so every test starts with its own pair of folders.
class MovingTest : public ::testing::Test {
 protected:
  // Must stay above `work` and `personal`: members are initialised in the order of declaration,
  // and those two call this one.
  MoveFolders folders;
  std::filesystem::path work = folders.work(), personal = folders.personal();
};

// The WAV and its title leave the source, while the exports are copied and stay there too. Exports
// are matched by the content hash, so another recording's transcript must not come along.
TEST_F(MovingTest, ALooseRecordingArrivesWithItsTitleAndCopiesOfItsExports) {
  // Not a valid WAV: a loose move never reads the audio format.
  const std::filesystem::path wav = folders.looseRecording(work, "no RIFF here, just bytes");
  // Taken before the move, because the WAV is no longer at this path afterwards.
  const std::wstring content = folders.contentName(wav);
  const std::string hash = hashFile(wav, {});
  const testing::Tree transcripts = treeOf(work / L"Transcripts");

  const MovedRecording moved = moveRecording(wav, work, personal, false);

  EXPECT_EQ(moved.newPath, checkedDirectory(personal) / L"Встреча.wav");
  EXPECT_FALSE(moved.hiddenCopy);
  EXPECT_FALSE(std::filesystem::exists(wav));
  EXPECT_FALSE(std::filesystem::exists(titlePath(wav)));
  EXPECT_EQ(hashFile(moved.newPath, {}), hash);
  EXPECT_EQ(recordingTitle(moved.newPath), L"Планёрка");
  EXPECT_EQ(treeOf(work / L"Transcripts"), transcripts) << "the source keeps its exports";
  EXPECT_TRUE(equalTree(work / L"Transcripts" / content, personal / L"Transcripts" / content, true));
  EXPECT_EQ(readAll(personal / L"Transcripts" / (content + L".json")), "{\"older\":true}");
  EXPECT_FALSE(std::filesystem::exists(personal / L"Transcripts" / std::wstring(64, L'0')))
      << "another recording's transcript came along";
  // The whole folder can be compared here, since the fixture puts only this recording's results in
  // "Speakers". "Transcripts" also holds another recording's folder and is checked item by item
  // above.
  EXPECT_TRUE(equalTree(work / L"Speakers", personal / L"Speakers", true));
  EXPECT_TRUE(workFolders(work).empty());
  EXPECT_TRUE(workFolders(personal).empty());
}

// The fixture dates the WAV to March 2025, so a copy stamped with the time of copying would be
// noticed.
TEST_F(MovingTest, CopiesKeepTheTimesTheListsShow) {
  const std::filesystem::path wav = folders.looseRecording(work, testing::oneSecondWav());
  WIN32_FILE_ATTRIBUTE_DATA before{}, after{};
  ASSERT_TRUE(GetFileAttributesExW(wav.c_str(), GetFileExInfoStandard, &before));
  const MovedRecording moved = moveRecording(wav, work, personal, false);
  ASSERT_TRUE(GetFileAttributesExW(moved.newPath.c_str(), GetFileExInfoStandard, &after));
  EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0);
  EXPECT_EQ(CompareFileTime(&before.ftCreationTime, &after.ftCreationTime), 0);
}

// The first move leaves equal exports in both folders. On the way back they are already in the
// target and must be accepted, not treated as a conflict.
TEST_F(MovingTest, MovingBackSkipsIdenticalExportsAndRefusesDifferentOnes) {
  const std::filesystem::path wav = folders.looseRecording(work, testing::oneSecondWav(1));
  const std::wstring content = folders.contentName(wav);
  const MovedRecording there = moveRecording(wav, work, personal, false);
  const MovedRecording back = moveRecording(there.newPath, personal, work, false);
  EXPECT_EQ(back.newPath, checkedDirectory(work) / L"Встреча.wav");
  EXPECT_EQ(recordingTitle(back.newPath), L"Планёрка");
  EXPECT_TRUE(workFolders(work).empty());

  // The audio is unchanged, so this transcript still lies under the same content name, but now
  // with other text. That is the conflict the third move must refuse.
  writeAll(personal / L"Transcripts" / content / L"transcript.txt", "Другой текст.");
  // Taken after the edit, so that the comparison below sees only what the refused move did.
  const testing::Tree source = treeOf(work), target = treeOf(personal);
  EXPECT_EQ(failureOf([&] { moveRecording(back.newPath, work, personal, false); }),
            "В папке назначения уже есть другой экспорт записи.");
  EXPECT_EQ(treeOf(work), source);
  EXPECT_EQ(treeOf(personal), target);
}

// Both ways must give the same result, so the log of calls is what tells them apart: a move on one
// volume writes nothing, and one between volumes has to write copies.
TEST_F(MovingTest, AGroupedRecordingMovesAsOneFolderOnOneVolumeOrThroughCopiesBetweenTwo) {
  for (const bool otherVolume : {false, true}) {
    SCOPED_TRACE(otherVolume ? "two volumes" : "one volume");
    // A new pair for each round, because the first round leaves the recording in the target, where
    // its name would be taken.
    const MoveFolders pair;
    const std::filesystem::path wav = pair.groupedRecording(pair.work());
    const testing::Tree recording = treeOf(wav.parent_path());
    InjectedCalls calls;
    calls.otherVolume = otherVolume;

    const MovedRecording moved = moveRecording(wav, pair.work(), pair.personal(), true);

    EXPECT_EQ(moved.newPath,
              checkedDirectory(pair.personal()) / wav.parent_path().filename() / wav.filename());
    EXPECT_FALSE(moved.hiddenCopy);
    EXPECT_FALSE(std::filesystem::exists(wav.parent_path()));
    EXPECT_EQ(treeOf(moved.newPath.parent_path()), recording);
    EXPECT_EQ(recordingTitle(moved.newPath), L"Ретро");
    EXPECT_TRUE(treeOf(pair.work()).empty());
    // `recording` lists only what is inside the folder, so the folder's own entry adds one.
    EXPECT_EQ(treeOf(pair.personal()).size(), recording.size() + 1) << "only the recording folder arrives";
    const bool copied = std::count(calls.log.begin(), calls.log.end(), "write") > 0;
    EXPECT_EQ(copied, otherVolume);
  }
}

// Each case must be refused with its own message, and the target must stay empty.
TEST_F(MovingTest, RefusedMovesChangeNothing) {
  const std::filesystem::path loose = folders.looseRecording(work, "audio");
  const std::filesystem::path grouped = folders.groupedRecording(work);
  // The folder really exists, so the refusal is about where it lies and not about a missing
  // target.
  std::filesystem::create_directories(grouped.parent_path() / L"inner");
  // Windows ignores letter case in file names, so this is `work` itself under another spelling.
  const std::filesystem::path upperCase = work.parent_path() / L"РАБОЧИЕ";

  struct Case {
    const char* name;
    std::function<void()> move;
    std::string message;
  };
  // The last case overwrites the grouped WAV and so has to stay last; the cases before it need
  // that recording intact.
  const Case cases[] = {
      {"the target destination is the source written in other letter case",
       [&] { moveRecording(loose, work, upperCase, false); }, "Одна из папок записи изменилась."},
      {"the recording lies in neither destination", [&] { moveRecording(loose, personal, work, false); },
       "Одна из папок записи изменилась."},
      {"the target is the grouped recording's own folder",
       [&] { moveRecording(grouped, work, grouped.parent_path(), true); },
       "Папка назначения находится внутри записи."},
      {"the target lies inside the grouped recording",
       [&] { moveRecording(grouped, work, grouped.parent_path() / L"inner", true); },
       "Папка назначения находится внутри записи."},
      {"the grouped folder holds a WAV that is no recording",
       [&] {
         // The case itself changes the source here, after the loop took its snapshot. This is why
         // the comparison of the source is left out for this message.
         writeAll(grouped, "not a WAV");
         moveRecording(grouped, work, personal, true);
       },
       "Формат папки записи изменился."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::Tree source = treeOf(work);
    EXPECT_EQ(failureOf(c.move), c.message);
    if (c.message != "Формат папки записи изменился.") {
      EXPECT_EQ(treeOf(work), source);
    }
    EXPECT_TRUE(treeOf(personal).empty());
  }
}

// The WAV and its title are two files in the target, and either name being taken must stop the
// move. The same source serves both rounds, since a refused move leaves it in place.
TEST_F(MovingTest, ATakenNameOrTitleInTheTargetKeepsBothSidesAsTheyWere) {
  const std::filesystem::path wav = folders.looseRecording(work, "ours");
  for (const bool titleOnly : {false, true}) {
    SCOPED_TRACE(titleOnly ? "title file taken" : "WAV name taken");
    // Without a clean target, the WAV placed in the first round would still be there in the
    // second, which is meant to have only the title taken.
    std::filesystem::remove_all(personal);
    std::filesystem::create_directories(personal);
    writeAll(titleOnly ? titlePath(personal / wav.filename()) : personal / wav.filename(), "theirs");
    const testing::Tree source = treeOf(work), target = treeOf(personal);
    EXPECT_EQ(failureOf([&] { moveRecording(wav, work, personal, false); }),
              titleOnly ? "В папке назначения уже есть файл названия записи."
                        : "Запись с таким именем уже есть в папке назначения.");
    EXPECT_EQ(treeOf(work), source);
    EXPECT_EQ(treeOf(personal), target);
  }
}

// The three cases are stopped at different steps, yet each must leave the source as it was and the
// target empty.
TEST_F(MovingTest, AFileAnotherProgramHoldsFailsTheMoveAndLeavesTheSource) {
  struct Case {
    const char* name;
    bool grouped;
    std::wstring held;  // relative to the recording's folder
    // What the other process lets others do. FILE_SHARE_READ alone allows reading but no renaming,
    // as a rename needs delete sharing.
    DWORD share;
    bool writing;
    std::string message;
  };
  const std::string audio = testing::oneSecondWav(7);  // the grouped fixture's audio too
  // Worked out from the bytes, before any recording exists, so the table can name the held files.
  // It fits both layouts because both use the same audio.
  const std::wstring content = utf16(hashBytes(audio));
  const Case cases[] = {
      // Found while the exports are copied, before anything changed.
      {"a loose recording's transcript still being written", false,
       L"Transcripts\\" + content + L"\\transcript.json", FILE_SHARE_READ, true,
       "Файл занят или недоступен."},
      // Only the retire rename needs delete sharing.
      {"a loose WAV open with read sharing only", false, L"Встреча.wav", FILE_SHARE_READ, false,
       "Файл уже существует, занят или недоступен."},
      // Every file of a grouped folder is locked before its one rename.
      {"a grouped recording's transcript still being written", true,
       L"Transcripts\\" + content + L"\\transcript.txt", FILE_SHARE_READ, true, "Файл занят или недоступен."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MoveFolders pair;
    const std::filesystem::path wav =
        c.grouped ? pair.groupedRecording(pair.work()) : pair.looseRecording(pair.work(), audio);
    // The base for `held`: a grouped recording has its exports in its own folder, a loose one has
    // them directly in the destination.
    const std::filesystem::path folder = c.grouped ? wav.parent_path() : pair.work();
    const testing::Tree source = treeOf(pair.work());
    {
      // Lives only in this block, so the file is free again before the trees are read below.
      OtherProcessHold hold(folder / c.held, c.share, -1ms, c.writing);
      // If the file were not really held, the move would meet no obstacle and the case would prove
      // nothing.
      ASSERT_TRUE(hold.held());
      EXPECT_EQ(failureOf([&] { moveRecording(wav, pair.work(), pair.personal(), c.grouped); }), c.message);
    }
    EXPECT_EQ(treeOf(pair.work()), source);
    EXPECT_EQ(recordingTitle(wav), c.grouped ? L"Ретро" : L"Планёрка");
    EXPECT_TRUE(treeOf(pair.personal()).empty());
  }
}

// Acts as another program while the WAV lies in the hidden folder. A file that is not the move's
// own must not be deleted with that folder, and the result must say that the folder stayed.
TEST_F(MovingTest, AFileWrittenIntoTheRetiredFolderMeanwhileSurvivesAndIsReported) {
  const std::string audio = testing::oneSecondWav(3);
  const std::filesystem::path wav = folders.looseRecording(work, audio);
  // Starts as true so that the test fails if the hook never gets as far as trying to open the WAV.
  bool written = false, retiredWavWritable = true;
  InjectedCalls calls;
  calls.before = [&](const char* call) {
    // Flushes made before the hidden folder exists are passed over; the hook waits for one made
    // while the recording is retired.
    if (std::string(call) != "flush" || workFolders(work).empty()) return;
    const std::filesystem::path retired = workFolders(work).front();
    if (!written) writeAll(retired / L"чужой.txt", "пришёл во время переноса");
    written = true;
    // Shares everything, so a sharing conflict can come only from the way the move holds the file.
    // It calls Windows directly and is not counted as a call of the move.
    const File writer(CreateFileW((retired / wav.filename()).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    retiredWavWritable = writer.valid();
  };

  const MovedRecording moved = moveRecording(wav, work, personal, false);

  EXPECT_TRUE(moved.hiddenCopy);
  EXPECT_FALSE(retiredWavWritable) << "another program could write the WAV while it was being copied";
  EXPECT_EQ(readAll(moved.newPath), audio);
  ASSERT_EQ(workFolders(work).size(), 1u);
  const testing::Tree left = treeOf(workFolders(work).front());
  // One entry means that the retired WAV and title were deleted and only the other program's file
  // kept the folder alive.
  ASSERT_EQ(left.size(), 1u) << "the retired WAV and title were not deleted";
  EXPECT_EQ(left.begin()->second, "пришёл во время переноса");
}

// Calls retireForMove directly with an action that throws. Both files must return to their places,
// the hidden folder must go, and the message must come through unchanged.
TEST_F(MovingTest, AFailureWhileRetiredPutsEverythingBackAndPassesTheErrorOn) {
  writeAll(work / L"a.wav", "a");
  writeAll(work / L"b.txt", "b");
  const testing::Tree before = treeOf(work);
  EXPECT_EQ(failureOf([&] {
              retireForMove({work / L"a.wav", work / L"b.txt"},
                            [&](const std::filesystem::path& retired, LockList& locks, DirectoryList&) {
                              EXPECT_TRUE(std::filesystem::exists(retired / L"b.txt"));
                              // Puts a lock on the list just before the failure, so the return of
                              // the files is tested with "a.wav" locked inside the hidden folder.
                              locks.push_back(lockForMove(retired / L"a.wav"));
                              fail("Сбой внутри.");
                            });
            }),
            "Сбой внутри.");
  EXPECT_EQ(treeOf(work), before) << "a file was lost or a hidden folder stayed";
}

// What a move ended by a crash leaves, and what the next move makes of it before its own work.
TEST_F(MovingTest, TheNextMovePutsBackARecordingLeftOnlyInAHiddenFolder) {
  struct Case {
    const char* name;
    bool grouped;
    bool arrived;  // the crash came after the recording was published in the other folder
  };
  const Case cases[] = {
      {"a loose recording retired before it arrived", false, false},
      {"a grouped recording retired before it arrived", true, false},
      {"a loose recording that arrived, its retired original left behind", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MoveFolders pair;
    const std::filesystem::path wav =
        c.grouped ? pair.groupedRecording(pair.work()) : pair.looseRecording(pair.work(), "audio");
    // What gets renamed as a unit: the whole folder of a grouped recording, or just the WAV of a
    // loose one.
    const std::filesystem::path item = c.grouped ? wav.parent_path() : wav;
    const testing::Tree before = treeOf(pair.work());
    // As a crash leaves it: the recording and its title renamed into a hidden retired folder, a
    // loose one's title already published beside the target, a partial copy in the staging folder.
    const std::filesystem::path retired = pair.work() / hiddenWorkName();
    std::filesystem::create_directory(retired);
    std::filesystem::rename(item, retired / item.filename());
    const std::filesystem::path title = titlePath(wav);
    const std::filesystem::path publishedTitle = titlePath(pair.personal() / wav.filename());
    // A grouped recording's title travels inside its folder; a loose one's is a separate file and
    // has to be renamed by itself.
    if (!c.grouped) {
      std::filesystem::rename(title, retired / title.filename());
      std::filesystem::copy_file(retired / title.filename(), publishedTitle);
    }
    if (c.arrived) writeAll(pair.personal() / item.filename(), "arrived");
    // Stays alive to the end of the round, so the partial copy is still there when the next move
    // looks for leftovers.
    const Staging staging(pair.personal());
    writeAll(staging.path() / item.filename(), "half a copy");
    const testing::Tree retiredBefore = treeOf(retired), stagingBefore = treeOf(staging.path());

    // The next move: another recording, the other way, so the staging folder is looked at first.
    writeAll(pair.personal() / L"Другая.wav", "other");
    // An empty message means that nothing failed: the recovery must not stop the move that
    // triggers it.
    EXPECT_EQ(failureOf([&] {
                moveRecording(pair.personal() / L"Другая.wav", pair.personal(), pair.work(), false);
              }),
              "");
    EXPECT_EQ(treeOf(staging.path()), stagingBefore) << "copies were taken for the original";
    // With the recording already in the other folder, putting the original back would list it
    // twice. The hidden folder must stay exactly as it was, and the checks below don't apply.
    if (c.arrived) {
      EXPECT_EQ(treeOf(retired), retiredBefore) << "the hidden copy of an arrived recording was put back";
      EXPECT_FALSE(std::filesystem::exists(item));
      continue;
    }
    testing::Tree source = treeOf(pair.work(), true);
    // The next move brought this file here. Without it, the source must equal its state before the
    // simulated crash.
    source.erase(L"Другая.wav");
    EXPECT_EQ(source, before);
    EXPECT_FALSE(std::filesystem::exists(retired));
    EXPECT_EQ(recordingTitle(wav), c.grouped ? L"Ретро" : L"Планёрка");
    EXPECT_FALSE(std::filesystem::exists(publishedTitle)) << "the title's copy in the target stayed";
  }
}

// When the undo fails too, the files can't be put back, so the message must tell the user where to
// look.
TEST_F(MovingTest, AFailedUndoNamesTheHiddenFolders) {
  // The second failure hits the rename that would undo the first.
  struct Case {
    const char* name;
    std::function<void()> action;
    int renames;  // the rename that fails first
    std::string message;
  };
  writeAll(work / L"a.wav", "a");
  writeAll(work / L"b.txt", "b");
  std::filesystem::create_directories(work / L"staged");
  writeAll(work / L"staged" / L"1", "1");
  writeAll(work / L"staged" / L"2", "2");
  // The cases use different files, because the first one leaves "a.wav" in a hidden folder.
  const Case cases[] = {
      {"retire",
       [&] {
         // The empty action is never reached, as the second file can't be retired.
         retireForMove({work / L"a.wav", work / L"b.txt"}, [](auto&&...) {});
       },
       2, "Перенос прерван. Исходные файлы сохранены, проверьте скрытую папку .purrnote-move-."},
      {"publish",
       [&] {
         publishMove(
             {{work / L"staged" / L"1", personal / L"1"}, {work / L"staged" / L"2", personal / L"2"}});
       },
       2, "Перенос прерван. Проверьте обе папки и скрытые файлы .purrnote-move-."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InjectedCalls calls;
    int renames = 0;
    calls.before = [&](const char* call) {
      if (std::string(call) != "rename") return;
      ++renames;
      // With `renames` at 2, the first rename succeeds, the second fails and so does the third,
      // which would undo the first. The call is already in the log, so the log's size is its own
      // number; `failAt` holds one number and is set anew for each failure.
      if (renames == c.renames || renames == c.renames + 1) calls.failAt = static_cast<int>(calls.log.size());
    };
    EXPECT_EQ(failureOf(c.action), c.message);
  }
}

}  // namespace
}  // namespace purrnote
