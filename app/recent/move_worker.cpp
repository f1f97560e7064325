// Runs one move off the panel thread.
#include "app/recent/move_worker.h"

#include <system_error>
#include <utility>

#include "foundation/text.h"

namespace purrnote {

MoveWorker::~MoveWorker() {
  if (thread_.joinable()) thread_.join();
}

void MoveWorker::start(std::filesystem::path recording, std::filesystem::path source,
                       std::filesystem::path target, bool ownFolder, HWND panel, UINT message) {
  outcome_ = {};
  thread_ = std::thread([this, recording = std::move(recording), source = std::move(source),
                         target = std::move(target), ownFolder, panel, message] {
    try {
      // A missing target folder is made; one that cannot be made fails in the move itself.
      std::error_code ignored;
      std::filesystem::create_directories(target, ignored);
      outcome_.moved = moveRecording(recording, source, target, ownFolder);
    } catch (const std::exception& error) {
      outcome_.error = utf16(error.what());
    }
    PostMessageW(panel, message, 0, 0);
  });
}

MoveWorker::Outcome MoveWorker::finish() {
  if (thread_.joinable()) thread_.join();
  return std::exchange(outcome_, {});
}

}  // namespace purrnote
