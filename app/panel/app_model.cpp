// The App's side of the speech model: the model card's line and buttons, installing, choosing
// and switching the model.
#include <utility>

#include "app/panel/app.h"
#include "app/shell/shell.h"
#include "storage/model_download.h"

namespace purrnote {

std::wstring App::modelCardLine() const {
  const ModelInstall& installation = queue_.installation();
  return modelCardText(installation.installing, installation.downloaded.load(), installation.verified);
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
  installation.startDownload(settings_.modelPath, queue_.model(),
                             queue_.modelUrl().empty() ? builtInModelUrl() : queue_.modelUrl(),
                             window_.handle());
  layout();
}

void App::onModelInstalled(WPARAM succeeded) {
  const ModelInstall::Ended ended = queue_.installation().finish(succeeded != 0);
  queue_.recheckModel();
  if (ended.succeeded && !ended.chosen.empty()) {
    settings_.modelPath = ended.chosen;
    preference(L"ModelPath", ended.chosen.wstring());
  }
  setStatus(ended.succeeded ? L"Модель Q5 готова" : ended.error);
  advance();
  layout();
}

void App::chooseModelFile() {
  if (queue_.installation().installing || queue_.rules().active || recorder_.state().recordingOrResuming())
    return;
  const std::filesystem::path chosen = picker(window_.handle(), false, {{L"Файл Whisper GGML", L"*.bin"}});
  if (chosen.empty()) return;
  verifyModelFile(chosen);
}

void App::verifyModelFile(const std::filesystem::path& chosen) {
  setStatus(L"");
  queue_.installation().startVerify(chosen, queue_.model(), window_.handle());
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
