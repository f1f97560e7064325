// The thread that moves one recording to the other recording folder and tells the panel when it
// is done; the panel reads the outcome only after joining it.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "library/moving.h"

namespace purrnote {

class MoveWorker {
 public:
  MoveWorker() = default;
  ~MoveWorker();
  MoveWorker(const MoveWorker&) = delete;
  MoveWorker& operator=(const MoveWorker&) = delete;

  // A move was started and not yet finished.
  bool running() const { return thread_.joinable(); }
  // Creates the target folder when missing, moves the recording and posts `message` to `panel`.
  void start(std::filesystem::path recording, std::filesystem::path source, std::filesystem::path target,
             bool ownFolder, HWND panel, UINT message);

  struct Outcome {
    std::optional<MovedRecording> moved;
    std::wstring error;  // set when the move failed
  };
  // Joins the thread and hands over what it left.
  Outcome finish();

 private:
  std::thread thread_;
  Outcome outcome_;
};

}  // namespace purrnote
