// The App's side of the transcription queue: queuing, starting the worker, the end of a job,
// pause and cancel, and the file picker's jobs.
#include <algorithm>
#include <utility>

#include "app/panel/app.h"
#include "app/shell/shell.h"
#include "library/glossary.h"
#include "storage/files.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"

namespace purrnote {

// Feeds files and recordings to the transcription queue and brings each outcome back to the panel.
// A job enters through enqueue or enqueueRecording, which refuse it once quitting has begun, and
// advance lets the queue go on with the current settings. When a job ends, onTranscriptionFinished
// collects the result, lets the rules settle it, shows it and calls advance again. A row click and
// the file picker look for a saved transcript first and queue a job only when there is none. List
// rows are compared with jobs by normalJobPath, so a raw row path must go through it first.
bool App::modelUsable() const {
  return !settings_.modelDisabled && queue_.accepts(settings_);
}

void App::enqueue(Job job) {
  if (recorder_.state().quitting) return;
  // Checked before the glossary is fetched, so a repeated request stops here and the job already
  // held keeps the terms it was given.
  if (queue_.rules().holds(job.path)) return;
  if (userData_) {
    // The glossary as it is now becomes this job's prompt; an unreadable one leaves it as it was.
    try {
      job.terms = activeGlossary(applicationData());
    } catch (const std::exception&) {
    }
  }
  if (queue_.rules().add(std::move(job), recent_.movingRecording())) advance();
}

// One recording can pass here twice: from onRecordingLive while it still grows and from
// finishPublishedRecording once it is saved. No glossary terms are attached on this way in.
void App::enqueueRecording(const std::shared_ptr<Recording>& recording) {
  if (recorder_.state().quitting) return;
  if (queue_.rules().addRecording(recording, recent_.movingRecording())) advance();
}

void App::advance() {
  if (recorder_.state().quitting) return;
  queue_.advance(settings_);
}

// The flag counts only while package files are found at the path. The Row overload below takes
// row.packaged as it stands and skips that check.
RowState App::rowState(const std::filesystem::path& path, bool recordingFlag, bool usable) const {
  return queue_.rules().rowState(path, recordingFlag && hasPackageFiles(path), usable,
                                 !settings_.modelDisabled);
}

RowState App::rowState(const Row& row, bool usable) const {
  return queue_.rules().rowState(normalJobPath(row.path), row.packaged, usable, !settings_.modelDisabled);
}

// The result is -1 both when nothing is active and when the active file has no row in the list, so
// a caller that must tell the two apart tests active first, as openActiveTranscript does.
int App::activeHistoryIndex() const {
  if (!queue_.rules().active) return -1;
  const std::vector<Row>& rows = recent_.rows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (normalJobPath(rows[i].path) == queue_.rules().active->path) return static_cast<int>(i);
  return -1;
}

void App::actOnRow(int index) {
  const std::vector<Row>& rows = recent_.rows();
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return;
  // Copied so that the row stays usable whatever the calls below do to the list.
  const Row line = rows[static_cast<std::size_t>(index)];
  if (recent_.moving(line.path)) return;
  const std::filesystem::path path = normalJobPath(line.path);
  // Read once, so the row's state and the later choice to open the model settings rest on the same
  // answer.
  const bool usable = modelUsable();
  const RowState state = rowState(path, line.ownFolder, usable);
  // In these states the window opens with no package and nothing is queued again.
  if (state == RowState::unsaved || state == RowState::active || state == RowState::queued) {
    displayTranscript(path.wstring(), line.ownFolder, {}, {});
    return;
  }
  TranscriptContent content;
  const std::wstring package = savedTranscript(path, line.ownFolder, &content);
  if (!package.empty()) {
    // A transcript found on disk marks the path as completed and ends the click here, without a
    // new job.
    queue_.rules().completed.insert(path.wstring());
    displayTranscript(path.wstring(), line.ownFolder, package, content);
    return;
  }
  enqueue(Job{path, line.ownFolder, nullptr, {}});
  if (!usable) configureModel();
  layout();
}

void App::openActiveTranscript() {
  // Acts only for a job without a row of its own, such as a picked file that the recent list does
  // not show.
  if (!queue_.rules().active || activeHistoryIndex() >= 0) return;
  displayTranscript(queue_.rules().active->path.wstring(), queue_.rules().active->recordingFlag, {}, {});
}

void App::configureModel() {
  setStatus(settings_.modelDisabled ? L"Включите модель распознавания."
                                    : L"Установите модель распознавания.");
  window_.state().settingsView = true;
  window_.state().modelExpanded = true;
  resize();
}

void App::chooseAudioFile() {
  constexpr wchar_t waitForMove[] = L"Дождитесь окончания переноса записи.";
  if (!recent_.movingRecording().empty()) return setStatus(waitForMove);
  const std::filesystem::path picked =
      picker(window_.handle(), false, {{L"Аудио и видео", L"*.wav;*.m4a;*.mp3;*.mp4;*.mov;*.flac"}});
  if (picked.empty()) return;
  // A move may have started while the picker was open.
  if (!recent_.movingRecording().empty()) return setStatus(waitForMove);
  const ChosenAudio chosen = chosenAudio(picked);
  TranscriptContent content;
  const std::wstring package = savedTranscript(chosen.path, chosen.recordingFlag, &content);
  if (!package.empty()) queue_.rules().completed.insert(chosen.path.wstring());
  displayTranscript(chosen.path.wstring(), chosen.recordingFlag, package, content);
  // An unsaved path is shown but not queued again from here.
  if (!package.empty() || queue_.rules().unsaved.contains(chosen.path.wstring())) return;
  enqueue(Job{chosen.path, chosen.recordingFlag, nullptr, {}});
  if (!modelUsable()) configureModel();
}

void App::pauseOrCancel(bool cancel, int row) {
  // A job already being cancelled takes neither a pause nor a second cancel, and the row has to
  // match the active job by the test in actsOnActiveJob.
  if (!queue_.rules().active || queue_.worker().cancelling() || !actsOnActiveJob(row, activeHistoryIndex()))
    return;
  if (cancel)
    queue_.worker().cancel();
  else
    queue_.worker().togglePause();
  layout();
}

void App::onTranscriptionFinished(WPARAM, LPARAM) {
  if (!queue_.rules().active) return;
  // A copy, because the path and the recording are still needed after the rules have finished this
  // job and advance may have made another one active.
  const Job job = *queue_.rules().active;
  TranscriptionResult result;
  JobEnd end = queue_.worker().finish(&result);
  // Read before end is moved into the rules.
  const bool published = end.published;
  std::wstring status = queue_.rules().finish(std::move(end));
  const std::wstring path = job.path.wstring();
  RecordingState& recording = recorder_.state();
  // savePendingRecordingTitle left this path when the title was refused. The refusal is added to
  // the final status, which would otherwise replace it, and then cleared so that it is told once.
  const bool untitled = !recording.untitledJob.empty() && recording.untitledJob == path;
  if (untitled) {
    status += L" Название не сохранено: " + std::exchange(recording.titleRefusal, std::wstring());
    recording.untitledJob.clear();
  }
  setStatus(status);
  // A recording's words are found as soon as its package is out.
  if (published)
    search_.published(settings_.destinations, job.recording ? job.recording->finalPath : job.path);
  const bool shown = transcript_.shows(path);
  if (shown && published) displayTranscript(path, job.recordingFlag, result.directory, result.content);
  advance();
  const bool gaps = job.recording && job.recording->gaps.load() != 0;
  // The status is wiped only after a plain success with the transcript window open. A recording
  // with gaps, say 2 of them, or a refused title keeps its message on the panel.
  if (published && !gaps && !untitled && transcript_.isOpen()) setStatus(L"");
  layout();
  if (shown && !published) {
    if (queue_.rules().unsaved.contains(path)) transcript_.forgetPackage();
    transcript_.update();
  }
}

}  // namespace purrnote
