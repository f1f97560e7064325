// The panel's side of moving a recording to the other recording folder: when the row menu offers
// it, starting the worker, and taking its outcome back on the panel thread.
#include "app/messages.h"
#include "app/panel/app.h"
#include "storage/settings.h"

namespace purrnote {

namespace {

std::size_t otherFolder(const Row& row) {
  return row.folderIndex == 0 ? 1 : 0;
}

}  // namespace

bool App::canMoveHistory(const Row& row) const {
  const std::filesystem::path& target = settings.destinations[otherFolder(row)];
  const std::filesystem::path path = normalJobPath(row.path);
  return !mover.running() && movingRecording.empty() && !transcript.shows(row.path) && !target.empty() &&
         target != settings.destinations[row.folderIndex] && !jobs.holds(path);
}

void App::beginHistoryMove(const Row& row) {
  if (!canMoveHistory(row)) return;
  mover.start(row.path, settings.destinations[row.folderIndex], settings.destinations[otherFolder(row)],
              row.ownFolder, panel, moveFinishedMessage);
  movingRecording = row.path;
  setStatus(L"Переносим запись…");
  layout();
}

void App::finishHistoryMove() {
  if (!mover.running()) return;
  const MoveWorker::Outcome outcome = mover.finish();
  if (outcome.moved) {
    jobs.rename(normalJobPath(movingRecording).wstring(), normalPath(outcome.moved->newPath));
    // The row points at the new place at once: a rename or an open before the rescan ends would
    // otherwise reach for the old one.
    for (Row& row : rows) {
      if (row.path != movingRecording) continue;
      row.folderIndex = static_cast<std::uint32_t>(otherFolder(row));
      row.folderLabel = destinationNames[row.folderIndex];
      row.path = normalPath(outcome.moved->newPath);
    }
    setStatus(outcome.moved->hiddenCopy ? L"Запись перенесена. В исходной папке осталась скрытая копия."
                                        : L"Запись перенесена.");
  } else {
    setStatus(outcome.error);
  }
  movingRecording.clear();
  refreshHistory();
  layout();
}

}  // namespace purrnote
