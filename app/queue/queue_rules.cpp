// The transcription queue's bookkeeping: jobs, outcomes, row states and end-of-job texts.
#include "app/queue/queue_rules.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "app/shared/status_texts.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/recording_files.h"
#include "storage/recording_names.h"
#include "transcription/pipeline.h"

namespace purrnote {

namespace {

// A null recording counts as having no gaps, so finish can pass job.recording without a check of
// its own.
bool hadGaps(const std::shared_ptr<Recording>& recording) {
  return recording && recording->gaps.load() != 0;
}

}  // namespace

std::wstring Job::title() const {
  return path.stem().wstring();
}

bool QueueRules::holds(const std::filesystem::path& path) const {
  // Paths are compared as they stand, so the caller passes the form normalJobPath returns; a path
  // still carrying a long-path prefix would not match.
  if (active && active->path == path) return true;
  return std::any_of(queue.begin(), queue.end(), [&](const Job& job) { return job.path == path; });
}

bool QueueRules::add(Job job, const std::filesystem::path& moving) {
  // Refusal comes before the erasing below, so an ignored request leaves the earlier outcome in
  // place.
  if ((!moving.empty() && job.path == moving) || holds(job.path)) return false;
  const std::wstring key = job.path.wstring();
  // rowState looks at outcomes before it asks holds, so a path left in failed would show as failed
  // while its new job waits.
  completed.erase(key);
  failed.erase(key);
  cancelled.erase(key);
  queue.push_back(std::move(job));
  return true;
}

bool QueueRules::addRecording(const std::shared_ptr<Recording>& recording,
                              const std::filesystem::path& moving) {
  const std::filesystem::path path = normalJobPath(recording->finalPath);
  const std::wstring key = path.wstring();
  // Unlike an explicit request, this one yields to an earlier outcome. The test has to precede
  // add, which would erase three of these records.
  if (completed.contains(key) || failed.contains(key) || cancelled.contains(key) || unsaved.contains(key))
    return false;
  return add(Job{path, true, recording, {}}, moving);
}

void QueueRules::rename(const std::wstring& from, const std::wstring& to) {
  for (std::set<std::wstring>* keys : {&completed, &cancelled})
    if (keys->erase(from)) keys->insert(to);
  // Extracting the node changes its key while keeping the stored text. If `to` already has an
  // entry, insert leaves that one and the extracted node is dropped.
  if (auto node = failed.extract(from)) {
    node.key() = to;
    failed.insert(std::move(node));
  }
  if (auto node = unsaved.extract(from)) {
    node.key() = to;
    unsaved.insert(std::move(node));
  }
}

void QueueRules::dropRecording(const Recording* recording) {
  // Matches by object, not by path, and leaves the active job alone. Jobs without a recording hold
  // null, so a null argument would remove all of those.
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
  // Moving the value out leaves the optional engaged, and start refuses while active is set, so
  // the slot needs this reset.
  active.reset();
  const std::wstring key = job.path.wstring();
  std::wstring status;
  if (end.published) {
    completed.insert(key);
    status = end.device == 1   ? L"Текст готов · GPU"
             : end.device == 2 ? L"Текст готов · переключено на CPU"
                               : L"Текст готов · CPU";
  } else if (!end.draft || end.cancelRequested) {
    // A cancelled end may still carry an error, when the cancel came after the worker had caught
    // the failure; it is then booked as failed with that text.
    if (!end.error.empty()) {
      failed[key] = end.error;
      status = end.error;
    } else {
      cancelled.insert(key);
      status = cancelledStatus;
    }
  } else {
    // The draft is present here, because the branch above took the ends without one.
    unsaved[key] = std::move(*end.draft);
    status = L"Текст готов. Не удалось сохранить рядом с записью. Откройте текст для экспорта.";
  }
  // The note goes only to the status line; the text stored in failed stays without it.
  if (hadGaps(job.recording)) status += gapsNote;
  return status;
}

RowState QueueRules::rowState(const std::filesystem::path& path, bool packaged, bool modelUsable,
                              bool recognitionOn) const {
  const std::wstring key = path.wstring();
  // The order decides when several states apply: a path in unsaved that is also packaged shows
  // unsaved, and a waiting job shows modelMissing while the model is unusable.
  if (active && active->path == path) return RowState::active;
  if (unsaved.contains(key)) return RowState::unsaved;
  if (completed.contains(key)) return RowState::ready;
  if (cancelled.contains(key)) return RowState::cancelled;
  if (failed.contains(key)) return RowState::failed;
  if (packaged) return RowState::ready;
  if (!recognitionOn) return RowState::modelDisabled;
  if (!modelUsable) return RowState::modelMissing;
  return holds(path) ? RowState::queued : RowState::untranscribed;
}

std::wstring publishedStatus(const QueueRules& rules, const Recording& recording) {
  const auto failure = rules.failed.find(normalJobPath(recording.finalPath).wstring());
  return savedStatus(recording.gaps.load(), failure == rules.failed.end() ? std::wstring() : failure->second);
}

std::filesystem::path normalJobPath(const std::filesystem::path& path) {
  return displayPath(path);
}

bool actsOnActiveJob(int row, int activeIndex) {
  // With the active job in list row 2, row 2 gives true and row -1 gives false; row -1 matches
  // only when activeIndex is negative too.
  return row < 0 ? activeIndex < 0 : row == activeIndex;
}

ChosenAudio chosenAudio(const std::filesystem::path& picked) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its target, so the attribute test below
  // can refuse it.
  const File file(CreateFileW(picked.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !GetFileInformationByHandle(file.get(), &info) || GetFileType(file.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    fail(plainAudioFileNeeded);
  std::vector<wchar_t> buffer(32768);
  const DWORD length =
      GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  // The call returns 0 on failure and the needed size when the buffer is too small, so a result of
  // 40000 must not be used as a length into these 32768 characters.
  if (length < 1 || length > 32766) fail("Не удалось открыть выбранный аудиофайл.");
  ChosenAudio chosen;
  chosen.path = normalJobPath(std::wstring(buffer.data(), length));
  chosen.recordingFlag = compatibleRecordingName(chosen.path) && compatibleFolder(chosen.path);
  return chosen;
}

}  // namespace purrnote
