#include "app/queue_rules.h"

#include <windows.h>

#include <algorithm>

namespace purrnote {

namespace {

bool hadGaps(const std::shared_ptr<Recording>& recording) {
  return recording && recording->gaps.load() != 0;
}

}  // namespace

std::wstring Job::title() const {
  return path.stem().wstring();
}

bool QueueRules::holds(const std::filesystem::path& path) const {
  if (active && active->path == path) return true;
  return std::any_of(queue.begin(), queue.end(), [&](const Job& job) { return job.path == path; });
}

bool QueueRules::add(Job job, const std::filesystem::path& moving) {
  if ((!moving.empty() && job.path == moving) || holds(job.path)) return false;
  const std::wstring key = job.path.wstring();
  completed.erase(key);
  failed.erase(key);
  cancelled.erase(key);
  queue.push_back(std::move(job));
  return true;
}

bool QueueRules::addRecording(const std::shared_ptr<Recording>& recording,
                              const std::filesystem::path& moving) {
  const std::wstring key = recording->finalPath.wstring();
  if (completed.contains(key) || failed.contains(key) || cancelled.contains(key) || unsaved.contains(key))
    return false;
  return add(Job{recording->finalPath, true, recording, {}}, moving);
}

void QueueRules::dropRecording(const Recording* recording) {
  std::erase_if(queue, [&](const Job& job) { return job.recording.get() == recording; });
}

bool QueueRules::start() {
  if (active || queue.empty()) return false;
  active = std::move(queue.front());
  queue.pop_front();
  return true;
}

std::wstring QueueRules::finish(JobEnd end) {
  if (!active) return L"";
  const Job job = std::move(*active);
  active.reset();
  const std::wstring key = job.path.wstring();
  std::wstring status;
  if (end.published) {
    completed.insert(key);
    status = end.device == 1   ? L"Текст готов · GPU"
             : end.device == 2 ? L"Текст готов · переключено на CPU"
                               : L"Текст готов · CPU";
  } else if (!end.draft || end.cancelRequested) {
    if (!end.error.empty()) {
      failed[key] = end.error;
      status = end.error;
    } else {
      cancelled.insert(key);
      status = cancelledStatus;
    }
  } else {
    unsaved[key] = std::move(*end.draft);
    status = L"Текст готов. Не удалось сохранить рядом с записью. Откройте текст для экспорта.";
  }
  if (hadGaps(job.recording)) status += gapsNote;
  return status;
}

int QueueRules::rowState(const std::filesystem::path& path, bool packaged, bool modelUsable,
                         bool recognitionOn) const {
  const std::wstring key = path.wstring();
  if (active && active->path == path) return activeRow;
  if (unsaved.contains(key)) return transcriptUnsaved;
  if (completed.contains(key)) return transcriptReady;
  if (cancelled.contains(key)) return cancelledRow;
  if (failed.contains(key)) return failedRow;
  if (packaged) return transcriptReady;
  if (!recognitionOn) return modelDisabledRow;
  if (!modelUsable) return modelMissing;
  return holds(path) ? queuedRow : noTranscript;
}

std::wstring publishedStatus(const QueueRules& rules, const Recording& recording) {
  const bool gaps = recording.gaps.load() != 0;
  const auto failure = rules.failed.find(recording.finalPath.wstring());
  if (failure != rules.failed.end()) return failure->second + (gaps ? gapsNote : L"");
  return gaps ? L"Запись сохранена. Возможны пропуски звука." : L"Запись сохранена";
}

bool hasPackageFiles(const std::filesystem::path& recording) {
  const std::filesystem::path folder = recording.parent_path() / L"Transcripts";
  for (const wchar_t* name : {L"transcript.json", L"transcript.txt", L"transcript.srt"}) {
    const DWORD attributes = GetFileAttributesW((folder / name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      return false;
  }
  return true;
}

}  // namespace purrnote
