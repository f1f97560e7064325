// The single background thread that transcribes the active job, with its pause and cancel
// flags and the records it hands to the panel under one mutex.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/queue/queue_rules.h"
#include "transcription/pipeline.h"

namespace purrnote {

// What every job of a run shares: the model, its identity, the language, the device, the
// speech engine and the voice detector (empty: the real ones).
struct WorkerSetup {
  std::filesystem::path modelPath;
  ModelIdentity model;
  std::string language;
  SpeechDevice device = SpeechDevice::cpu;
  RecognizerFactory recognizer;
  VoiceDetectorFactory detector;
  // Where the diagnostics record goes; empty: the application's "Logs" folder.
  std::filesystem::path logs;
};

// What the work row shows at one moment.
struct WorkView {
  TranscriptionProgress progress;
  TranscriptionDisplay display;
  bool paused = false;
  bool cancelling = false;
};

class TranscriptionWorker {
 public:
  // Called on the worker thread: WM_APP + 12 and WM_APP + 14 with their parameters.
  using Notify = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

  explicit TranscriptionWorker(Notify notify) : notify_(std::move(notify)) {}
  ~TranscriptionWorker();
  TranscriptionWorker(const TranscriptionWorker&) = delete;
  TranscriptionWorker& operator=(const TranscriptionWorker&) = delete;

  // Joins a previous thread and starts one for the job with cleared flags and records.
  void start(const Job& job, const WorkerSetup& setup);
  bool started() const { return thread_.joinable(); }
  // Joins the finished thread and takes its result.
  JobEnd finish(TranscriptionResult* result = nullptr);
  // Cancels and joins (shutdown).
  void stop();

  void cancel() { cancel_ = true; }
  bool cancelling() const { return cancel_.load(); }
  // Pausing keeps a snapshot of the progress so that the row stands still while paused.
  void togglePause();
  bool paused() const { return pause_.load(); }

  TranscriptionProgress currentProgress() const;
  std::vector<Segment> liveSegments() const;
  // The row's numbers now; expectedAudio > 0 replaces an unknown total (a saved recording).
  WorkView view(ProgressClock::time_point now, double expectedAudio) const;

 private:
  void run(Job job, WorkerSetup setup);

  Notify notify_;
  std::thread thread_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> pause_{false};
  TranscriptionProgress pausedProgress_;
  ProgressClock::time_point pauseTime_{};

  mutable std::mutex mutex_;  // guards everything below
  TranscriptionProgress progress_;
  std::vector<Segment> segments_;
  JobEnd end_;
  TranscriptionResult result_;
};

}  // namespace purrnote
