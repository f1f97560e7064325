// The panel's update flow: the update menu, the feed worker, the questions and the rules that
// keep an update from taking a recording, a recognition or unsaved text with it.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "update/feed.h"
#include "update/update_target.h"

namespace purrnote {

// What the flow needs from the panel; the panel wires it once, tests inject their own.
struct UpdateHost {
  // No recording, sound check, recognition, move or model work is running.
  std::function<bool()> idle;
  // Recordings with unsaved transcript text and the paths of every queued job.
  std::function<std::set<std::wstring>()> pendingWork;
  std::function<void(const std::wstring&)> status;
  // A Yes/No question with No as the default; true for Yes.
  std::function<bool(const std::wstring& question)> ask;
  // A signed package file chosen by the user; empty when cancelled.
  std::function<std::filesystem::path()> pickPackage;
  // Called on the worker thread when it ends; the panel answers with finish() on its own thread.
  std::function<void(bool download)> workerDone;
  std::function<std::optional<UpdateTarget>(const CancelCheck&)> check;
  std::function<std::string(const UpdateTarget&, const CancelCheck&)> download;
  std::function<void(const std::filesystem::path&)> stageFile;
  std::function<void(std::string_view bytes, const UpdateTarget&)> stageBytes;
  // Stops every worker and ends the panel so that the updater can replace the program.
  std::function<void()> handOver;
};

inline constexpr wchar_t updateBusyText[] =
    L"Сначала завершите запись, проверку звука, распознавание, перенос или работу с моделью.";

class UpdateFlow {
 public:
  explicit UpdateFlow(UpdateHost host);
  UpdateFlow(const UpdateFlow&) = delete;
  UpdateFlow& operator=(const UpdateFlow&) = delete;
  // Cancels and joins a running worker.
  ~UpdateFlow();

  // The menu's entries: check and file, or only the cancellation while a worker runs.
  std::vector<std::wstring> menu() const;
  void choose(int index);
  // The worker's end, on the panel's thread; closing: the panel is going away, nothing more.
  void finish(bool download, bool closing);
  bool working() const { return worker_.joinable(); }
  // Cancels and joins a running worker (the panel closes).
  void stop();

 private:
  void fromFile();
  void begin(std::optional<UpdateTarget> target);
  bool confirm(std::wstring question);
  bool readyToReplace();

  UpdateHost host_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::optional<UpdateTarget> offered_;
  std::string package_;
  std::wstring error_;
  std::set<std::wstring> snapshot_;
};

}  // namespace purrnote
