// The two kinds of move: a grouped recording's whole folder, or a loose WAV with its title file
// and copies of the transcripts and speaker files named by its content.
#include "library/moving.h"

#include <optional>
#include <string>
#include <vector>

#include "library/move_steps.h"
#include "library/titles.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/recording_files.h"
#include "storage/sha256.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr char folderChanged[] = "Одна из папок записи изменилась.";
constexpr char recordingChanged[] = "Запись изменилась во время переноса.";

bool samePath(const std::filesystem::path& a, const std::filesystem::path& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool insideOrSame(const std::filesystem::path& folder, const std::filesystem::path& item) {
  for (std::filesystem::path path = folder;; path = path.parent_path()) {
    if (samePath(path, item)) return true;
    if (!path.has_relative_path() || path.parent_path() == path) return false;
  }
}

MovedRecording groupedMove(const std::filesystem::path& wav, const std::filesystem::path& item,
                           const std::filesystem::path& target, const std::filesystem::path& targetFolder,
                           bool sameVolume) {
  if (!compatibleFolder(wav)) fail("Формат папки записи изменился.");
  const std::filesystem::path moved = target / wav.filename();
  if (sameVolume) {
    {
      // Everything inside must be free now, or the folder's rename fails for an unclear reason.
      LockList locks;
      stageTree(item, {}, locks, nullptr);
    }
    const DWORD error = renameForMove(item, target);
    if (error == ERROR_SUCCESS) return {moved, false};
    if (error != ERROR_NOT_SAME_DEVICE) fail("Папка записи занята или недоступна.", static_cast<long>(error));
  }
  const Staging staging(targetFolder);
  const std::filesystem::path staged = staging.path() / item.filename();
  const bool hiddenCopy = retireForMove(
      {item}, [&](const std::filesystem::path& retired, LockList& locks, DirectoryList& directories) {
        const std::filesystem::path original = retired / item.filename();
        stageTree(original, staged, locks, &directories);
        if (!equalTree(original, staged, false)) fail("Папка записи изменилась во время переноса.");
        publishMove({{staged, target}});
      });
  return {moved, hiddenCopy};
}

// Copies one export folder's items of this content ("Transcripts" or "Speakers") into the staging
// folder and notes where they are published.
void stageExports(const std::wstring& name, const std::vector<std::wstring>& candidates,
                  const std::filesystem::path& source, const std::filesystem::path& targetFolder,
                  const Staging& staging, LockList& held, PublishList& publish) {
  const std::filesystem::path exports = checkedDirectory(source / name);
  const std::filesystem::path existing = targetFolder / name;
  const bool present = examined(existing).has_value();
  const std::filesystem::path target = present ? checkedDirectory(existing) : existing;
  const std::filesystem::path staged = staging.path() / name;
  bool stagedAny = false;
  for (const std::wstring& candidate : candidates) {
    if (!examined(exports / candidate)) continue;
    if (present && examined(target / candidate)) {
      if (equalTree(exports / candidate, target / candidate, true)) continue;
      fail("В папке назначения уже есть другой экспорт записи.");
    }
    if (!stagedAny) privateMoveDirectory(staged);
    stagedAny = true;
    stageTree(exports / candidate, staged / candidate, held, nullptr);
    if (present) publish.emplace_back(staged / candidate, target / candidate);
  }
  if (!present && stagedAny) publish.emplace_back(staged, target);
}

// Stages a retired WAV or title file and proves it is the file that was locked before the rename.
void stageRetired(const std::filesystem::path& retired, const std::filesystem::path& staged,
                  const HeldIdentity& identity, LockList& locks, DirectoryList& directories) {
  stageTree(retired, staged, locks, &directories);
  if (!sameFile(heldIdentity(locks.back()), identity)) fail(recordingChanged);
}

MovedRecording looseMove(const std::filesystem::path& item, const std::filesystem::path& source,
                         const std::filesystem::path& target, const std::filesystem::path& targetFolder) {
  const Staging staging(targetFolder);
  LockList held;  // the export files, until the move ends
  std::vector<std::filesystem::path> retire{item};
  File wavLock = lockForMove(item);
  const HeldIdentity wavIdentity = heldIdentity(wavLock);

  PublishList publish;
  std::optional<std::wstring> content;
  for (const std::wstring name : {L"Transcripts", L"Speakers"}) {
    if (!examined(source / name)) continue;
    if (!content) content = utf16(hashFile(item, {}));
    std::vector<std::wstring> candidates{*content};
    if (name == L"Transcripts") candidates.push_back(*content + L".json");
    stageExports(name, candidates, source, targetFolder, staging, held, publish);
  }

  const std::filesystem::path title = titlePath(item);
  const std::filesystem::path targetTitle = titlePath(target);
  if (examined(targetTitle)) fail("В папке назначения уже есть файл названия записи.");
  std::optional<HeldIdentity> titleIdentity;
  if (const std::optional<DWORD> attributes = examined(title)) {
    if (*attributes & FILE_ATTRIBUTE_DIRECTORY) fail("Файл названия записи недоступен.");
    const File titleLock = lockForMove(title);
    titleIdentity = heldIdentity(titleLock);
    retire.push_back(title);
  }
  // The retire rename needs them free; their identity is checked again after it.
  wavLock.reset();

  const bool hiddenCopy = retireForMove(
      retire, [&](const std::filesystem::path& retired, LockList& locks, DirectoryList& directories) {
        if (titleIdentity) {
          const std::filesystem::path staged = staging.path() / title.filename();
          stageRetired(retired / title.filename(), staged, *titleIdentity, locks, directories);
          publish.emplace_back(staged, targetTitle);
        }
        const std::filesystem::path staged = staging.path() / item.filename();
        stageRetired(retired / item.filename(), staged, wavIdentity, locks, directories);
        publish.emplace_back(staged, target);
        publishMove(publish);
      });
  return {target, hiddenCopy};
}

// The source first: its originals must be back before the target's folders are looked at.
void restoreBoth(const std::filesystem::path& source, const std::filesystem::path& target) {
  restoreRetired(source, target);
  restoreRetired(target, source);
}

}  // namespace

MovedRecording moveRecording(const std::filesystem::path& recording, const std::filesystem::path& source,
                             const std::filesystem::path& target, bool ownFolder) {
  const std::filesystem::path sourceFolder = checkedDirectory(source);
  const std::filesystem::path targetFolder = checkedDirectory(target);
  if (samePath(sourceFolder, targetFolder)) fail(folderChanged);
  restoreBoth(sourceFolder, targetFolder);
  const std::filesystem::path parent = checkedDirectory(recording.parent_path());
  const std::filesystem::path item = ownFolder ? parent : parent / recording.filename();
  if (!samePath(item.parent_path(), sourceFolder)) fail(folderChanged);
  if (insideOrSame(targetFolder, item)) fail("Папка назначения находится внутри записи.");
  const std::filesystem::path moved = targetFolder / item.filename();
  if (examined(moved)) fail("Запись с таким именем уже есть в папке назначения.");
  const bool sameVolume = directoryVolume(sourceFolder) == directoryVolume(targetFolder);
  if (ownFolder) return groupedMove(parent / recording.filename(), item, moved, targetFolder, sameVolume);
  return looseMove(item, sourceFolder, moved, targetFolder);
}

void restoreInterruptedMoves(const std::filesystem::path& first, const std::filesystem::path& second) {
  if (first.empty() || second.empty()) return;
  try {
    const std::filesystem::path a = checkedDirectory(first), b = checkedDirectory(second);
    if (!samePath(a, b)) restoreBoth(a, b);
  } catch (const std::exception&) {
    // A missing or unreadable folder holds nothing to put back.
  }
}

}  // namespace purrnote
