// Refreshes the recent list on a worker so that a slow or unreachable folder never blocks the panel.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/recent/recent_rows.h"

namespace purrnote {

class HistoryScanner {
 public:
  using Scan = std::function<History()>;

  HistoryScanner() = default;
  ~HistoryScanner() { join(); }
  HistoryScanner(const HistoryScanner&) = delete;
  HistoryScanner& operator=(const HistoryScanner&) = delete;

  // Runs the scan on the worker and posts message to window when it is done. A request while
  // a scan runs replaces any waiting one, which runs as soon as the current one ends, so the
  // last request always wins and requests never pile up.
  void request(Scan scan, HWND window, UINT message);

  // On the posted message: the newest finished result, or its failure message (UTF-16).
  // Nothing when no new result arrived since the last call.
  std::optional<History> take(std::wstring& error);

  // Whether a scan runs or waits.
  bool busy() const;
  // No scan runs or waits and its result has been taken. Not the same as !busy(): the worker
  // posts its message only after it stopped being busy.
  bool settled() const;

  void join();

 private:
  void work(HWND window, UINT message);

  mutable std::mutex mutex_;
  std::thread thread_;
  bool running_ = false;
  Scan waiting_;
  std::optional<History> result_;
  std::wstring error_;
  bool fresh_ = false;
};

}  // namespace purrnote
