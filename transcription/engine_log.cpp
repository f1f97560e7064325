#include "transcription/engine_log.h"

#include <mutex>

namespace purrnote {

namespace {

constexpr std::size_t keptBytes = 64 * 1024;

std::mutex logMutex;
std::string& lines() {
  static std::string kept;
  return kept;
}

}  // namespace

void clearEngineLog() {
  const std::lock_guard lock(logMutex);
  lines().clear();
}

void noteEngineLog(const char* text) {
  if (!text) return;
  const std::lock_guard lock(logMutex);
  std::string& kept = lines();
  kept += text;
  if (kept.size() > keptBytes) {
    // Cut at a line start so that the oldest kept line is whole.
    std::size_t cut = kept.find('\n', kept.size() - keptBytes);
    kept.erase(0, cut == std::string::npos ? kept.size() - keptBytes : cut + 1);
  }
}

std::string engineLog() {
  const std::lock_guard lock(logMutex);
  return lines();
}

}  // namespace purrnote
