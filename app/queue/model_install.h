// The panel's state of a model installation: its thread, flags and downloaded byte count.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace purrnote {

struct ModelInstall {
  bool installing = false;  // set by App::install, cleared when WM_APP + 15 arrives
  bool verified = false;    // the model was verified in this run
  std::atomic<bool> cancel{false};
  std::atomic<std::uint64_t> downloaded{0};
  std::mutex mutex;  // guards error
  std::wstring error;
  std::thread thread;
  std::filesystem::path chosenFile;  // a model file being verified, stored when it passes

  ModelInstall() = default;
  ModelInstall(const ModelInstall&) = delete;
  ModelInstall& operator=(const ModelInstall&) = delete;
  // Cancels and joins a running installation.
  ~ModelInstall() { stop(); }
  void stop() {
    cancel = true;
    if (thread.joinable()) thread.join();
  }
};

// "Загрузка и проверка · N / 574 МБ" while installing, "SHA-256 проверен" once verified,
// else the note that recognition runs locally after installation.
std::wstring modelCardText(bool installing, std::uint64_t downloaded, bool verified);

}  // namespace purrnote
