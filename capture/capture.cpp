#include "capture/capture.h"

#include "capture/clock.h"
#include "capture/wasapi_devices.h"
#include "storage/files.h"
#include "storage/recording_files.h"

namespace purrnote {

Capture::Capture() : Capture(captureWithWasapi, performanceTime) {}

Capture::Capture(Runner runner, Clock clock) : runner_(std::move(runner)), clock_(std::move(clock)) {}

Capture::~Capture() {
  join();
}

void Capture::setMic(const std::wstring& id) {
  const std::lock_guard lock(mutex_);
  wantedMicrophone_ = id;
  fallbackMicrophone_.reset();
}

std::wstring Capture::wantedMicrophone() const {
  const std::lock_guard lock(mutex_);
  return wantedMicrophone_;
}

std::optional<std::wstring> Capture::fallbackMicrophone() const {
  const std::lock_guard lock(mutex_);
  return fallbackMicrophone_;
}

std::optional<std::wstring> Capture::takeFallbackMicrophone() {
  const std::lock_guard lock(mutex_);
  return std::exchange(fallbackMicrophone_, std::nullopt);
}

bool Capture::revertMicrophone(const std::wstring& failedId, const std::wstring& previousId) {
  const std::lock_guard lock(mutex_);
  if (wantedMicrophone_ != failedId) return false;  // a newer choice wins
  wantedMicrophone_ = previousId;
  fallbackMicrophone_ = previousId;
  return true;
}

void Capture::stopAndReset() {
  requestStop();
  if (thread_.joinable()) thread_.join();
  checkSource = -1;
  for (int i = 0; i < 2; ++i) {
    levels[i] = 0;
    lastSound[i] = 0;
  }
}

std::shared_ptr<Recording> Capture::start(const std::filesystem::path& destination, bool pcSound,
                                          CaptureSink sink) {
  stopAndReset();
  const RecordingPaths paths = createRecordingFolder(checkedDirectory(destination));
  auto recording = std::make_shared<Recording>();
  recording->inProgressPath = paths.inProgressPath;
  recording->finalPath = paths.finalPath;
  recording->channels = pcSound ? 2 : 1;
  recording->pending = true;
  recording->startTime = std::chrono::steady_clock::now();
  stopTime = 0;
  stopFlag = false;
  heard = 0;
  failed = 0;
  thread_ = std::thread([this, recording, sink = std::move(sink)] { runner_(*this, recording, sink); });
  return recording;
}

void Capture::check(int source, CaptureSink sink) {
  stopAndReset();
  checkSource = source;
  stopTime = 0;
  stopFlag = false;
  heard = 0;
  failed = 0;
  thread_ = std::thread([this, sink = std::move(sink)] { runner_(*this, nullptr, sink); });
}

void Capture::requestStop() {
  std::int64_t none = 0;
  stopTime.compare_exchange_strong(none, clock_());
  stopFlag = true;
}

void Capture::join() {
  stopAndReset();
}

}  // namespace purrnote
