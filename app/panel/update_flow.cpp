// The panel's update flow: check or download on a worker, questions and staging on the panel's thread.
#include "app/panel/update_flow.h"

#include <exception>
#include <utility>

#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr wchar_t cancelled[] = L"Обновление отменено.";

}  // namespace

UpdateFlow::UpdateFlow(UpdateHost host) : host_(std::move(host)) {}

UpdateFlow::~UpdateFlow() {
  stop();
}

void UpdateFlow::stop() {
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

std::vector<std::wstring> UpdateFlow::menu() const {
  if (working()) return {L"Отменить проверку или загрузку"};
  return {L"Проверить обновления", L"Из файла…"};
}

void UpdateFlow::choose(int index) {
  if (working()) {
    if (index == 0) cancel_ = true;
    return;
  }
  if (index == 0)
    begin(std::nullopt);
  else if (index == 1)
    fromFile();
}

void UpdateFlow::fromFile() {
  if (!host_.idle()) return host_.status(updateBusyText);
  const std::filesystem::path file = host_.pickPackage();
  if (file.empty()) return;
  snapshot_ = host_.pendingWork();
  // Nothing would be lost: no question.
  if (!snapshot_.empty() && !confirm(L"Установить выбранный пакет Purrnote?")) return;
  if (!readyToReplace()) return;
  host_.stageFile(file);
  host_.handOver();
}

void UpdateFlow::begin(std::optional<UpdateTarget> target) {
  cancel_ = false;
  error_.clear();
  package_.clear();
  const bool download = target.has_value();
  if (!download) offered_.reset();
  host_.status(download ? L"Скачиваем и проверяем обновление…" : L"Проверяем обновления…");
  worker_ = std::thread([this, target = std::move(target)] {
    const CancelCheck cancel = [this] { return cancel_.load(); };
    try {
      if (target)
        package_ = host_.download(*target, cancel);
      else
        offered_ = host_.check(cancel);
    } catch (const std::exception& error) {
      error_ = utf16(error.what());
    }
    host_.workerDone(target.has_value());
  });
}

void UpdateFlow::finish(bool download, bool closing) {
  if (worker_.joinable()) worker_.join();
  const std::string package = std::exchange(package_, {});
  if (closing) return;
  if (cancel_) return host_.status(cancelled);
  if (!error_.empty()) return host_.status(error_);
  if (!offered_) return host_.status(L"Подходящих новых обновлений нет.");
  if (download) {
    if (!readyToReplace()) return;
    host_.stageBytes(package, *offered_);
    return host_.handOver();
  }
  const std::wstring question = L"Скачать и установить Purrnote " + utf16(offered_->version) + L" (сборка " +
                                std::to_wstring(offered_->build) + L")?";
  if (confirm(question)) {
    if (readyToReplace()) begin(offered_);
  } else if (host_.idle()) {
    host_.status(cancelled);
  }
}

bool UpdateFlow::confirm(std::wstring question) {
  if (!host_.idle()) {
    host_.status(updateBusyText);
    return false;
  }
  snapshot_ = host_.pendingWork();
  if (!snapshot_.empty())
    question += L"\n\nВ очереди есть задания или несохранённый текст. При перезапуске они будут потеряны.";
  return host_.ask(question);
}

bool UpdateFlow::readyToReplace() {
  if (!host_.idle()) {
    host_.status(updateBusyText);
    return false;
  }
  if (host_.pendingWork() != snapshot_) {
    host_.status(L"Очередь или несохранённый текст изменились. Проверьте обновление ещё раз.");
    return false;
  }
  return true;
}

}  // namespace purrnote
