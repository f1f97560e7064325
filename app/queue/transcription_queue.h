// The transcription queue's own state: the queue's rules, the worker, the model this run accepts,
// the speech engine and voice detector it recognises with, and the model's installation.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/queue/model_check.h"
#include "app/queue/model_install.h"
#include "app/queue/queue_rules.h"
#include "app/queue/transcription_worker.h"
#include "storage/model.h"
#include "storage/settings.h"
#include "transcription/pipeline.h"

namespace purrnote {

// What a run recognises with (test configurations inject the test models' identities, their
// download addresses and the stand-in engines).
struct QueueSetup {
  std::vector<ModelIdentity> models = offeredModels();  // Turbo first; Parakeet when offered
  RecognizerFactory recognizer;                         // empty: the real speech engine
  VoiceDetectorFactory detector;                        // empty: the real voice detector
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
  // The model the next job uses and its file, as the settings choose among those this run offers.
  ModelChoice chosen(const Settings& settings) const { return chosenModel(settings, setup_.models); }
  // The run offers a second model to choose.
  bool offersChoice() const { return setup_.models.size() > 1; }
  // The chosen model is the fast one, Parakeet.
  bool fastModel(const Settings& settings) const {
    return chosen(settings).identity.kind == SpeechModelKind::parakeet;
  }

  // The chosen model's file passes its quick check, as last seen (at most ModelCheck::lifetimeMs
  // ago).
  bool accepts(const Settings& settings) const {
    const ModelChoice choice = chosen(settings);
    checked_ = choice.identity;
    return check_.usable(choice.path, GetTickCount64());
  }
  // The chosen model file's answer has changed since it was last asked (see ModelCheck::changed).
  bool modelChanged(const Settings& settings, std::uint64_t now) {
    const ModelChoice choice = chosen(settings);
    checked_ = choice.identity;
    return check_.changed(choice.path, now);
  }
  // The program wrote, chose or is about to load the model file: ask the disk again.
  void recheckModel() { check_.forget(); }
  // Starts the next queued job on the worker when none runs, no installation runs, recognition
  // is on and the configured model passes the quick check.
  void advance(const Settings& settings) {
    check_.forget();
    if (rules_.active || installation_.installing || settings.modelDisabled || rules_.queue.empty() ||
        !accepts(settings))
      return;
    rules_.start();
    // The job keeps this model to its end, whatever is chosen meanwhile.
    const ModelChoice choice = chosen(settings);
    const WorkerSetup setup{choice.path,
                            choice.identity,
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
  mutable ModelIdentity checked_;  // the model whose file check_ probes
  mutable ModelCheck check_{
      [this](const std::filesystem::path& path) { return isValidModel(path, checked_); }};
};

}  // namespace purrnote
