// The recent list's worker: one scan at a time, the latest request wins.
#include "app/recent/recent_scanner.h"

#include <exception>
#include <utility>

#include "foundation/text.h"

namespace purrnote {

// Runs scans one after another on a single worker thread and holds the newest outcome until it is
// collected. A request stores its scan and starts a worker only if none runs; work loops until
// nothing waits, then posts the message, after which take hands the outcome over once. mutex_
// guards the shared state but is released while a scan runs, so a new request need not wait for
// it.
void HistoryScanner::request(Scan scan, HWND window, UINT message) {
  std::unique_lock lock(mutex_);
  waiting_ = std::move(scan);
  if (running_) return;
  running_ = true;
  lock.unlock();
  // The previous worker has already left its loop (running_ was false): joining is immediate.
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread(&HistoryScanner::work, this, window, message);
}

void HistoryScanner::work(HWND window, UINT message) {
  std::unique_lock lock(mutex_);
  while (waiting_) {
    const Scan scan = std::exchange(waiting_, nullptr);
    lock.unlock();
    std::optional<History> history;
    std::wstring error;
    try {
      history = scan();
    } catch (const std::exception& failure) {
      error = utf16(failure.what());
    }
    lock.lock();
    result_ = std::move(history);
    error_ = std::move(error);
    fresh_ = true;
  }
  // Cleared under the same lock that found nothing waiting, so a request either joins this loop or
  // starts a new worker.
  running_ = false;
  lock.unlock();
  PostMessageW(window, message, 0, 0);
}

std::optional<History> HistoryScanner::take(std::wstring& error) {
  const std::lock_guard lock(mutex_);
  if (!fresh_) return std::nullopt;
  fresh_ = false;
  error = std::move(error_);
  error_.clear();
  if (!error.empty()) return std::nullopt;
  return std::exchange(result_, std::nullopt);
}

bool HistoryScanner::busy() const {
  const std::lock_guard lock(mutex_);
  return running_;
}

bool HistoryScanner::settled() const {
  const std::lock_guard lock(mutex_);
  return !running_ && !fresh_;
}

void HistoryScanner::join() {
  {
    const std::lock_guard lock(mutex_);
    // Drops the waiting scan; a running one still finishes before the join returns.
    waiting_ = nullptr;
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace purrnote
