// The panel's state of a model installation: its thread, flags and downloaded byte count.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "storage/model.h"

namespace purrnote {

struct ModelInstall {
  bool installing = false;  // set when a download or a check starts, cleared by finish()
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

  // Downloads and verifies the model into `target` on the installation's thread; the model's
  // end message reaches `notify`.
  void startDownload(std::filesystem::path target, ModelIdentity identity, std::wstring url, HWND notify);
  // Checks a chosen file against the model on the thread, counting the bytes hashed.
  void startVerify(std::filesystem::path chosen, ModelIdentity identity, HWND notify);
  // On the end message: joins the thread; the file that was chosen (empty for a download) and
  // the failure's text.
  struct Ended {
    bool succeeded = false;
    std::filesystem::path chosen;
    std::wstring error;
  };
  Ended finish(bool succeeded);

 private:
  void begin();
  void end(bool succeeded, std::wstring failure, HWND notify);
};

// "Загрузка и проверка · N / 574 МБ" (of the model's size) while installing, "SHA-256 проверен"
// once verified, else the note that recognition runs locally after installation.
std::wstring modelCardText(bool installing, std::uint64_t downloaded, std::uint64_t size, bool verified);

// The model card's line on what the chosen model does differently from the other.
std::wstring modelDifferenceText(SpeechModelKind kind);

// The status line once the model is installed or verified: "Модель Q5 готова".
std::wstring modelReadyText(const ModelIdentity& model);

}  // namespace purrnote
