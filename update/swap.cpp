// The updater's file changes, in the order that keeps a program installed at every instant.
#include "update/swap.h"

#include <windows.h>

#include "foundation/errors.h"
#include "foundation/handles.h"
#include "storage/files.h"

namespace purrnote {

namespace {

constexpr char notSaved[] = "Не удалось сохранить файлы обновления.";
constexpr char notReplaced[] = "Не удалось заменить Purrnote. Предыдущая версия сохранена.";

// Each operation reports failure as false rather than by exception, so the swap functions below
// choose the message and the undo step.
class SystemSwapFiles final : public SwapFiles {
 public:
  bool create(const std::filesystem::path& path, std::string_view bytes) override {
    try {
      const File file = newPrivateFile(path, 0);
      writeAll(file.get(), bytes);
      return FlushFileBuffers(file.get());
    } catch (const std::exception&) {
      return false;
    }
  }
  bool copy(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) {
      // ERROR_FILE_EXISTS means the target was there before this call, so it is kept; after other
      // errors a partial copy may remain and is deleted.
      if (GetLastError() != ERROR_FILE_EXISTS) DeleteFileW(to.c_str());
      return false;
    }
    // The copy must be on the disk before the rename that makes it the only old program.
    const File copied(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (copied && FlushFileBuffers(copied.get())) return true;
    DeleteFileW(to.c_str());
    return false;
  }
  bool move(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override {
    // MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails instead of turning into
    // a copy and a delete, which would not be one rename.
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0));
  }
  bool remove(const std::filesystem::path& path) override {
    // A file that is already gone counts as removed, so repeating a removal succeeds.
    return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
  }
};

}  // namespace

SwapFiles& systemSwapFiles() {
  static SystemSwapFiles files;
  return files;
}

void prepareSwap(SwapFiles& files, const std::filesystem::path& stage, std::string_view executable) {
  // The marker comes first, and || stops at its failure, so the replacement is never written
  // without it.
  if (!files.create(stage / markerName, {}) || !files.create(stage / replacementName, executable))
    fail(notSaved);
}

void swapInstalled(SwapFiles& files, const std::filesystem::path& installed,
                   const std::filesystem::path& stage) {
  const std::filesystem::path partial = stage / partialPreviousName;
  const std::filesystem::path previous = stage / previousName;
  // A kill during the copy leaves only previous.partial, which cannot be taken for a complete
  // backup.
  if (!files.copy(installed, partial)) fail(notReplaced);
  // With replace false, a previous.exe already in the stage makes this step fail instead of being
  // overwritten.
  if (!files.move(partial, previous, false)) {
    files.remove(partial);
    fail(notReplaced);
  }
  if (!files.move(stage / replacementName, installed, true)) {
    // The program never left; without its backup the stage reads as one that never swapped.
    files.remove(previous);
    fail(notReplaced);
  }
}

void finishSwap(SwapFiles& files, const std::filesystem::path& stage) {
  // Only the marker goes; previous.exe stays in the stage.
  files.remove(stage / markerName);
}

void restorePrevious(SwapFiles& files, const std::filesystem::path& installed,
                     const std::filesystem::path& stage) {
  if (!files.move(stage / previousName, installed, true))
    fail("Purrnote не запустился. Предыдущий файл сохранён во временной папке обновления.");
  // The marker goes last, so a kill before the rename leaves both it and the backup.
  files.remove(stage / markerName);
}

}  // namespace purrnote
