// The recent list's scans and the move of one recording, as the list's own state sees them.
#include "app/recent/recent_list.h"

#include <optional>
#include <utility>

#include "library/moving.h"
#include "foundation/errors.h"
#include "foundation/text.h"

namespace purrnote {

void RecentList::refresh(const Destinations& destinations, HWND window, UINT message) {
  const HistorySort sort = sort_;
  const bool ascending = ascending_;
  // Only before this run's first move: a later scan could meet one halfway.
  const bool restore = !std::exchange(interruptedMovesRestored_, true);
  scanner_.request(
      [=] {
        if (restore) restoreInterruptedMoves(destinations[0], destinations[1]);
        return scanHistory(destinations, sort, ascending);
      },
      window, message);
}

bool RecentList::takeScan() {
  std::wstring error;
  std::optional<History> history = scanner_.take(error);
  if (!error.empty()) fail(utf8(error));
  if (!history) return false;
  rows_ = std::move(history->rows);
  latestRecording_ = history->latestRecording;
  unavailableFolders_ = history->unavailable;
  return true;
}

void RecentList::startMove(const Row& row, const Destinations& destinations, HWND window, UINT message) {
  const std::size_t other = row.folderIndex == 0 ? 1 : 0;
  mover_.start(row.path, destinations[row.folderIndex], destinations[other], row.ownFolder, window, message);
  movingRecording_ = row.path;
}

MoveWorker::Outcome RecentList::finishMove(std::wstring& from) {
  MoveWorker::Outcome outcome = mover_.finish();
  from = std::exchange(movingRecording_, {});
  if (!outcome.moved) return outcome;
  // The row points at the new place at once: a rename or an open before the rescan ends would
  // otherwise reach for the old one.
  for (Row& row : rows_) {
    if (row.path != from) continue;
    row.folderIndex = row.folderIndex == 0 ? 1 : 0;
    row.folderLabel = destinationNames[row.folderIndex];
    row.path = normalPath(outcome.moved->newPath);
  }
  return outcome;
}

void RecentList::join() {
  scanner_.join();
  mover_.finish();
}

}  // namespace purrnote
