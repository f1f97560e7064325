// The App's side of the speech model: the model card's line and buttons, installing, choosing
// the model and its file, and switching recognition.
#include <utility>

#include "app/panel/app.h"
#include "app/shell/shell.h"
#include "foundation/text.h"
#include "storage/model_download.h"

namespace purrnote {

std::wstring App::modelCardLine() const {
  const ModelInstall& installation = queue_.installation();
  return modelCardText(installation.installing, installation.downloaded.load(),
                       queue_.chosen(settings_).identity.size, installation.verified);
}

void App::install() {
  ModelInstall& installation = queue_.installation();
  if (installation.installing) {
    installation.cancel = true;
    return;
  }
  if (queue_.rules().active || recorder_.state().recordingOrResuming() ||
      recorder_.capture().checkSource.load() >= 0) {
    setStatus(L"Сначала завершите запись, проверку звука или распознавание.");
    return;
  }
  settings_.modelDisabled = false;
  preference(L"ModelDisabled", L"0");
  setStatus(L"");
  const ModelChoice chosen = queue_.chosen(settings_);
  installation.startDownload(chosen.path, chosen.identity, utf16(chosen.identity.url), window_.handle());
  layout();
}

void App::onModelInstalled(WPARAM succeeded) {
  const ModelInstall::Ended ended = queue_.installation().finish(succeeded != 0);
  queue_.recheckModel();
  // Switching is refused while a download or a check runs: the chosen model is the one it was for.
  const ModelIdentity model = queue_.chosen(settings_).identity;
  if (ended.succeeded && !ended.chosen.empty()) {
    const bool parakeet = queue_.fastModel(settings_);
    (parakeet ? settings_.parakeetModelPath : settings_.modelPath) = ended.chosen;
    preference(parakeet ? L"ParakeetModelPath" : L"ModelPath", ended.chosen.wstring());
  }
  setStatus(ended.succeeded ? modelReadyText(model) : ended.error);
  advance();
  layout();
}

void App::chooseModelFile() {
  if (queue_.installation().installing || queue_.rules().active || recorder_.state().recordingOrResuming())
    return;
  const std::filesystem::path chosen =
      picker(window_.handle(), false,
             {{queue_.fastModel(settings_) ? L"Файл Parakeet GGML" : L"Файл Whisper GGML", L"*.bin"}});
  if (chosen.empty()) return;
  verifyModelFile(chosen);
}

void App::verifyModelFile(const std::filesystem::path& chosen) {
  setStatus(L"");
  queue_.installation().startVerify(chosen, queue_.chosen(settings_).identity, window_.handle());
  layout();
}

void App::chooseSpeechModel(SpeechModelKind kind) {
  if (!queue_.offersChoice() || settings_.speechModel == kind || queue_.installation().installing) return;
  // A running job keeps the model it started with; the next one uses this.
  settings_.speechModel = kind;
  preference(L"SpeechModel", speechModelText(kind));
  queue_.installation().verified = false;
  queue_.recheckModel();
  advance();
  layout();
}

void App::switchRecognition() {
  if (queue_.rules().active || queue_.installation().installing || recorder_.state().recordingOrResuming())
    return;
  settings_.modelDisabled = !settings_.modelDisabled;
  preference(L"ModelDisabled", settings_.modelDisabled ? L"1" : L"0");
  advance();
}

}  // namespace purrnote
