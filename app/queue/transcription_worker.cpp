// The transcription worker thread: runs the active job, pauses, cancels and hands back results.
#include "app/queue/transcription_worker.h"

#include "app/messages.h"
#include "storage/files.h"
#include "foundation/text.h"
#include "transcription/diagnostics.h"
#include "transcription/engine_log.h"

namespace purrnote {

TranscriptionWorker::~TranscriptionWorker() {
  // The thread uses this object's members, and destroying a joinable std::thread ends the process,
  // so it has to be joined first.
  stop();
}

void TranscriptionWorker::start(const Job& job, const WorkerSetup& setup) {
  // Joining comes before the resets: a previous run still going could otherwise lose its cancel
  // flag or write its end into the new job's records. It only waits and does not cancel.
  if (thread_.joinable()) thread_.join();
  cancel_ = false;
  pause_ = false;
  {
    const std::lock_guard lock(mutex_);
    progress_ = TranscriptionProgress{};
    segments_.clear();
    end_ = JobEnd{};
    result_ = TranscriptionResult{};
  }
  // The thread gets its own copies of job and setup, so the caller's objects may change or go away
  // meanwhile.
  thread_ = std::thread(&TranscriptionWorker::run, this, job, setup);
}

JobEnd TranscriptionWorker::finish(TranscriptionResult* result) {
  if (thread_.joinable()) thread_.join();
  const std::lock_guard lock(mutex_);
  JobEnd end = std::move(end_);
  // Read after the join, so a cancel that arrived late is reported even beside published;
  // QueueRules::finish tests published first and still books the text as completed.
  end.cancelRequested = cancel_.load();
  end_ = JobEnd{};
  if (result) *result = std::move(result_);
  result_ = TranscriptionResult{};
  return end;
}

void TranscriptionWorker::stop() {
  // The flag is set before joining, since the request polls it; otherwise the join would wait for
  // the whole transcription.
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

void TranscriptionWorker::togglePause() {
  if (!pause_) {
    // The snapshot is taken before pause_ turns true, so view finds it ready. The mutex does not
    // cover it, so togglePause and view belong on one thread.
    pausedProgress_ = currentProgress();
    pauseTime_ = ProgressClock::now();
  }
  pause_ = !pause_;
}

TranscriptionProgress TranscriptionWorker::currentProgress() const {
  const std::lock_guard lock(mutex_);
  return progress_;
}

std::vector<Segment> TranscriptionWorker::liveSegments() const {
  const std::lock_guard lock(mutex_);
  return segments_;
}

WorkView TranscriptionWorker::view(ProgressClock::time_point now, double expectedAudio) const {
  WorkView shown;
  shown.cancelling = cancel_.load();
  shown.paused = pause_.load();
  if (shown.paused) {
    shown.progress = pausedProgress_;
    shown.display = pausedProgress_.display(pauseTime_);
    return shown;
  }
  shown.progress = currentProgress();
  // With expectedAudio 90, a total of 0 becomes 90 while a known 60 stays. Only the returned copy
  // changes, and it must happen before display is computed.
  if (expectedAudio > 0 && shown.progress.expectedAudio <= 0) shown.progress.expectedAudio = expectedAudio;
  shown.display = shown.progress.display(now);
  return shown;
}

void TranscriptionWorker::run(Job job, WorkerSetup setup) {
  TranscriptionRequest request;
  request.source = job.path;
  request.recordingFlag = job.recordingFlag;
  request.recording = job.recording;
  request.modelPath = setup.modelPath;
  request.model = setup.model;
  request.language = setup.language;
  request.device = setup.device;
  request.terms = job.terms;
  request.recognizer = setup.recognizer;
  request.detector = setup.detector;
  request.cancel = [this] { return cancel_.load(); };
  request.pause = [this] { return pause_.load(); };
  request.progress = [this](const TranscriptionProgress& progress) {
    const std::lock_guard lock(mutex_);
    progress_ = progress;
  };
  request.segments = [this](const std::vector<Segment>& segments) {
    {
      // The inner block releases the mutex before notify_, so a receiver that calls liveSegments
      // at once is not blocked by this thread.
      const std::lock_guard lock(mutex_);
      segments_ = segments;
    }
    notify_(liveTextMessage, 0, 0);
  };

  clearEngineLog();
  // These live outside the try block so that whatever transcribe filled in before throwing still
  // reaches the log and end_.
  TranscriptionMetrics metrics;
  std::optional<TranscriptDraft> draft;
  TranscriptionResult result;
  std::wstring error;
  bool published = false;
  try {
    result = transcribe(request, metrics, draft);
    published = !result.directory.empty();
  } catch (const std::exception& failure) {
    // A cancellation is not a failure, whatever its text says.
    if (!cancel_) error = utf16(failure.what());
  }
  // A published text counts as completed even if a cancel arrived at the last moment.
  const TranscriptionOutcome outcome = published ? TranscriptionOutcome::completed
                                       : cancel_ ? TranscriptionOutcome::cancelled
                                                 : TranscriptionOutcome::failed;
  try {
    const std::filesystem::path logs = setup.logs.empty() ? diagnosticsDirectory() : setup.logs;
    logTranscription(logs, setup.device, job.recording, outcome, metrics);
    if (outcome == TranscriptionOutcome::failed) logEngineMessages(logs);
  } catch (const std::exception&) {
    // The log never changes a transcription's outcome or its message.
  }
  const bool usedGPU = published && result.usedGPU;
  // A run that published nothing reports device 0, whatever it used. A published one that asked
  // for the GPU and ended on the CPU gives 2, which QueueRules::finish words as a switch to CPU.
  const bool fellBack = published && endedOnTheCPU(setup.device, usedGPU, metrics);
  {
    const std::lock_guard lock(mutex_);
    end_.published = published;
    end_.error = std::move(error);
    end_.draft = std::move(draft);
    end_.device = usedGPU ? 1 : fellBack ? 2 : 0;
    result_ = std::move(result);
  }
  // Sent last, once end_ and result_ are filled and the mutex is free, so a finish called in
  // response has little left to wait for.
  notify_(transcriptionFinishedMessage, published ? 1 : 0, usedGPU ? 1 : fellBack ? 2 : 0);
}

}  // namespace purrnote
