// The App's side of moving a recording to the other recording folder: when the row menu offers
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
  const std::filesystem::path& target = settings_.destinations[otherFolder(row)];
  const std::filesystem::path path = normalJobPath(row.path);
  return !recent_.mover().running() && recent_.movingRecording().empty() && !transcript_.shows(row.path) &&
         !target.empty() && target != settings_.destinations[row.folderIndex] && !queue_.rules().holds(path);
}

void App::beginHistoryMove(const Row& row) {
  if (!canMoveHistory(row)) return;
  recent_.startMove(row, settings_.destinations, window_.handle(), moveFinishedMessage);
  setStatus(L"Переносим запись…");
  layout();
}

void App::finishHistoryMove() {
  if (!recent_.mover().running()) return;
  std::wstring from;
  const MoveWorker::Outcome outcome = recent_.finishMove(from);
  if (outcome.moved) {
    queue_.rules().rename(normalJobPath(from).wstring(), normalPath(outcome.moved->newPath));
    setStatus(outcome.moved->hiddenCopy ? L"Запись перенесена. В исходной папке осталась скрытая копия."
                                        : L"Запись перенесена.");
  } else {
    setStatus(outcome.error);
  }
  refreshHistory();
  layout();
}

}  // namespace purrnote
