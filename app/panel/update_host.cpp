// The update flow's place in the panel: what counts as idle, what a restart would lose, the
// question box, the package picker and the hand-over to the updater.
#include <windows.h>

#include "app/messages.h"
#include "app/panel/app.h"
#include "app/shell/shell.h"
#include "update/feed.h"
#include "update/staging.h"

namespace purrnote {

UpdateHost App::updateHost(std::function<std::filesystem::path()> pickPackage) {
  UpdateHost host;
  host.idle = [this] { return canInstallUpdate(); };
  host.pendingWork = [this] { return pendingUpdateWork(); };
  host.status = [this](const std::wstring& text) { setStatus(text); };
  host.ask = [this](const std::wstring& question) {
    return MessageBoxW(window_.handle(), question.c_str(), L"Обновление Purrnote",
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
  };
  host.pickPackage = pickPackage ? std::move(pickPackage) : [this] {
    return picker(window_.handle(), false, {{L"Подписанное обновление Purrnote", L"*.purrnoteupdate"}});
  };
  host.workerDone = [this](bool download) {
    PostMessageW(window_.handle(), updateFeedMessage, download ? 1 : 0, 0);
  };
  host.check = [](const CancelCheck& cancel) { return checkUpdateFeed(cancel); };
  host.download = [](const UpdateTarget& target, const CancelCheck& cancel) {
    return downloadUpdateFeed(target, cancel);
  };
  host.stageFile = [](const std::filesystem::path& file) { startUpdate(file); };
  host.stageBytes = [](std::string_view bytes, const UpdateTarget& target) { startUpdate(bytes, target); };
  // The updater waits for this process to end before it replaces the program.
  host.handOver = [this] {
    stopEverything();
    DestroyWindow(window_.handle());
  };
  return host;
}

bool App::canInstallUpdate() const {
  const ModelInstall& installation = queue_.installation();
  return !recorder_.state().recordingOrResuming() && recorder_.capture().checkSource.load() < 0 &&
         !queue_.rules().active && recent_.movingRecording().empty() && !installation.installing &&
         installation.chosenFile.empty();
}

std::set<std::wstring> App::pendingUpdateWork() const {
  const QueueRules& rules = queue_.rules();
  std::set<std::wstring> pending;
  for (const auto& [path, draft] : rules.unsaved) pending.insert(path);
  for (const Job& job : rules.queue) pending.insert(job.path.wstring());
  if (rules.active) pending.insert(rules.active->path.wstring());
  return pending;
}

void App::selectUpdate() {
  menu(control::update, updates_.menu(), [this](int index) {
    updates_.choose(index);
    if (IsWindow(window_.handle())) layout();
  });
}

void App::onUpdateFeedFinished(WPARAM download) {
  updates_.finish(download != 0, recorder_.state().quitting);
  if (IsWindow(window_.handle())) layout();
}

}  // namespace purrnote
