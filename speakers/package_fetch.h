// The speaker package's download on a thread of its own, so that the panel keeps recording and
// recognising meanwhile: started, watched and cancelled by the Speakers dialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "speakers/engine_package.h"

namespace purrnote {

class SpeakerPackageFetch {
 public:
  SpeakerPackageFetch() = default;
  // Cancels a running download and joins its thread.
  ~SpeakerPackageFetch();
  SpeakerPackageFetch(const SpeakerPackageFetch&) = delete;
  SpeakerPackageFetch& operator=(const SpeakerPackageFetch&) = delete;

  // Downloads and installs the package (downloadSpeakerPackage); nothing when one runs already.
  // The table's texts must outlive the download.
  void start(const std::string& origin, const std::filesystem::path& appData, const SpeakerPackage& table);
  void cancel() { cancel_ = true; }
  // Cancels a running download and joins its thread; its end is not collected.
  void stop();
  // Started and not yet collected.
  bool running() const { return thread_.joinable(); }
  bool cancelling() const { return cancel_; }
  std::uint64_t received() const { return received_; }
  // Once the download has ended: joins it and gives its failure ("" when the package was
  // installed); nothing while it runs or when none was started.
  std::optional<std::string> collect();

 private:
  std::thread thread_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> finished_{false};
  std::atomic<std::uint64_t> received_{0};
  std::string failure_;  // written by the thread before it sets finished_
};

}  // namespace purrnote
