// The recent list's own state: the rows of the last scan, the newest recording of each folder,
// the folders that could not be read, the sort, the scanner and the move of one recording.
#pragma once

#include <windows.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/recent/move_worker.h"
#include "app/recent/recent_rows.h"
#include "app/recent/recent_scanner.h"
#include "storage/settings.h"

namespace purrnote {

class RecentList {
 public:
  RecentList() = default;
  RecentList(const RecentList&) = delete;
  RecentList& operator=(const RecentList&) = delete;

  // The rows in display order (self-checks stage their own).
  std::vector<Row>& rows() { return rows_; }
  const std::vector<Row>& rows() const { return rows_; }
  // The newest path per destination as the list shows it, empty if none.
  const std::array<std::wstring, 2>& latestRecording() const { return latestRecording_; }
  // A configured folder exists but could not be read.
  const std::array<bool, 2>& unavailableFolders() const { return unavailableFolders_; }

  HistorySort sort() const { return sort_; }
  bool ascending() const { return ascending_; }
  void setSort(HistorySort sort, bool ascending) {
    sort_ = sort;
    ascending_ = ascending;
  }
  // A click on a column header: that column, or the other direction of the current one.
  void chooseSort(HistorySort clicked) { chooseHistorySort(clicked, sort_, ascending_); }

  HistoryScanner& scanner() { return scanner_; }
  const HistoryScanner& scanner() const { return scanner_; }
  // Scans both destinations on the scanner; `message` reaches `window` when it is done.
  void refresh(const Destinations& destinations, HWND window, UINT message);
  // On that message: takes the newest scan; false when none arrived. Throws the scan's failure.
  bool takeScan();

  // Moving a recording to the other folder; the recording being moved is locked for the rest of
  // the panel: never queued, its row ignores clicks.
  const MoveWorker& mover() const { return mover_; }
  const std::wstring& movingRecording() const { return movingRecording_; }  // empty while no move runs
  bool moving(const std::wstring& path) const {
    return !movingRecording_.empty() && path == movingRecording_;
  }
  void startMove(const Row& row, const Destinations& destinations, HWND window, UINT message);
  // Joins the move and points its row at the new place; the recording's former path (normal form)
  // goes to `from`.
  MoveWorker::Outcome finishMove(std::wstring& from);
  // Waits for the scanner and the move worker (the panel is closing).
  void join();

 private:
  std::vector<Row> rows_;
  std::array<std::wstring, 2> latestRecording_;
  std::array<bool, 2> unavailableFolders_{};
  HistorySort sort_ = HistorySort::date;
  bool ascending_ = false;
  HistoryScanner scanner_;
  // The first scan of a run also puts back what a move ended by a crash left in a hidden folder.
  bool interruptedMovesRestored_ = false;
  std::wstring movingRecording_;  // a row's path
  MoveWorker mover_;
};

}  // namespace purrnote
