// The transcription queue's own state: the queue's rules, the worker, the model this run accepts,
// the speech engine and voice detector it recognises with, and the model's installation.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "app/queue/model_check.h"
#include "app/queue/model_install.h"
#include "app/queue/queue_rules.h"
#include "app/queue/transcription_worker.h"
#include "storage/model.h"
#include "storage/settings.h"
#include "transcription/pipeline.h"

namespace purrnote {

// What a run recognises with (test configurations inject the test model's identity and the
// stand-in engines) and where the model downloads from.
struct QueueSetup {
  ModelIdentity model = speechModel;
  RecognizerFactory recognizer;   // empty: the real speech engine
  VoiceDetectorFactory detector;  // empty: the real voice detector
  std::wstring modelUrl;          // empty: the build's download address
};

class TranscriptionQueue {
 public:
  TranscriptionQueue(QueueSetup setup, TranscriptionWorker::Notify notify)
      : setup_(std::move(setup)), worker_(std::move(notify)) {}
  TranscriptionQueue(const TranscriptionQueue&) = delete;
  TranscriptionQueue& operator=(const TranscriptionQueue&) = delete;

  QueueRules& rules() { return rules_; }
  const QueueRules& rules() const { return rules_; }
  TranscriptionWorker& worker() { return worker_; }
  const TranscriptionWorker& worker() const { return worker_; }
  ModelInstall& installation() { return installation_; }
  const ModelInstall& installation() const { return installation_; }
  const ModelIdentity& model() const { return setup_.model; }
  const std::wstring& modelUrl() const { return setup_.modelUrl; }

  // The model file passes the quick check for the model this run accepts, as last seen (at
  // most ModelCheck::lifetimeMs ago).
  bool accepts(const std::filesystem::path& modelPath) const {
    return check_.usable(modelPath, GetTickCount64());
  }
  // The model file's answer has changed since it was last asked (see ModelCheck::changed).
  bool modelChanged(const std::filesystem::path& modelPath, std::uint64_t now) {
    return check_.changed(modelPath, now);
  }
  // The program wrote, chose or is about to load the model file: ask the disk again.
  void recheckModel() { check_.forget(); }
  // Starts the next queued job on the worker when none runs, no installation runs, recognition
  // is on and the configured model passes the quick check.
  void advance(const Settings& settings) {
    check_.forget();
    if (rules_.active || installation_.installing || settings.modelDisabled || rules_.queue.empty() ||
        !accepts(settings.modelPath))
      return;
    rules_.start();
    const WorkerSetup setup{settings.modelPath,
                            setup_.model,
                            settings.language,
                            settings.speechDevice,
                            setup_.recognizer,
                            setup_.detector,
                            {}};
    worker_.start(*rules_.active, setup);
  }

 private:
  QueueSetup setup_;
  QueueRules rules_;
  TranscriptionWorker worker_;
  ModelInstall installation_;
  mutable ModelCheck check_{
      [this](const std::filesystem::path& path) { return isValidModel(path, setup_.model); }};
};

}  // namespace purrnote
