// The App's recording control: the destination and title choice, segments and their end, resumption
// after a lost source or sleep, and the stop of everything.
#include <mmsystem.h>

#include <optional>
#include <utility>

#include "app/panel/app.h"
#include "app/shell/shell.h"
#include "app/shared/status_texts.h"
#include "foundation/errors.h"
#include "foundation/text.h"
#include "library/titles.h"

namespace purrnote {

// Carries a recording from the user's request to the end of the meeting. requestRecord opens the
// choice, confirmRecordingChoice settles folder and title, and startSegment starts the capture.
// onCaptureFinished queues what was saved and, after a lost source or sleep, sets resumeDeadline,
// from which recoverRecording starts another segment in the same folder. These steps share
// recorder_.state(), where a set currentDestination marks a meeting that may be resumed and
// pendingTitle waits for a segment to be saved. stopEverything raises quitting first, so that no
// new segment begins during the shutdown.
void App::requestRecord(std::uint64_t now) {
  RecordingState& state = recorder_.state();
  if (state.quitting || state.choiceOpen || state.pickingFolder) return;
  if (!state.recordingOrResuming()) {
    if (state.suspended || waitingForModel()) return;
    if (!recorder_.anySourceEnabled(settings_.pcSound)) {
      setStatus(L"Включите хотя бы один источник звука.");
      return;
    }
    window_.state().settingsView = false;
    // The field is emptied so that the title typed for an earlier recording does not carry over.
    if (const HWND edit = nameEdit()) SetWindowTextW(edit, L"");
    state.openChoice(now);
    resize();
    return;
  }
  // A second request means stop.
  state.forgetMeeting();
  if (state.recording) {
    // The stop is noted as the user's only while stopTime is 0, so a capture already told to stop,
    // for instance by sleep, is not marked afterwards.
    if (recorder_.capture().stopTime.load() == 0) state.recording->noteUserStop();
    recorder_.capture().requestStop();
    setStatus(L"Сохраняем запись…");
  } else {
    // No segment is running here, only the wait between two of them, so the title is dropped along
    // with the meeting.
    state.pendingTitle.clear();
    window_.state().status = L"Восстановление записи отменено.";
    layout();
  }
}

void App::pickDestination(int index, std::uint64_t now) {
  if (recorder_.state().pick(index, now)) layout();
}

void App::pauseNameCountdown() {
  if (recorder_.state().pauseCountdown()) layout();
}

// Returns true when the key was used. Enter counts only in the name field, while Escape closes the
// choice from whichever window has it; during composition both are left alone.
bool App::recordingChoiceKey(HWND window, WPARAM key) {
  const RecordingState& state = recorder_.state();
  if (!state.choiceOpen || state.composing) return false;
  if (key == VK_RETURN && window && window == nameEdit()) {
    confirmRecordingChoice();
    return true;
  }
  if (key == VK_ESCAPE) {
    recorder_.state().closeChoice();
    layout();
    return true;
  }
  return false;
}

void App::confirmRecordingChoice() {
  RecordingState& state = recorder_.state();
  if (!state.choiceOpen || state.composing) return;
  // A negative chosenDestination means no folder was picked: the last one used is taken and the
  // title stays empty.
  const bool picked = state.chosenDestination >= 0;
  const int index = picked ? state.chosenDestination : settings_.lastDestination;
  const HWND edit = nameEdit();
  // Read before the choice closes and the controls are placed anew.
  const std::wstring title = picked && edit ? readWindow(edit) : std::wstring();
  recorder_.state().closeChoice();
  placeControls();
  std::filesystem::path destination = settings_.destinations[index];
  if (destination.empty()) {
    // The folder dialog runs its own message loop, so requestRecord can be called meanwhile and
    // turns back on this flag. It is cleared on the exception path too, or recording could not be
    // requested again.
    state.pickingFolder = true;
    std::filesystem::path chosen;
    try {
      chosen = picker(window_.handle(), true);
    } catch (...) {
      state.pickingFolder = false;
      throw;
    }
    state.pickingFolder = false;
    // Leaving the dialog without a folder starts nothing and changes no setting.
    if (chosen.empty()) return;
    destination = chosen;
    settings_.destinations[index] = chosen;
    preference(index == 0 ? L"Destination1" : L"Destination2", chosen.wstring());
  }
  const DWORD attributes = GetFileAttributesW(destination.c_str());
  // A missing folder is created, but a reparse point, such as a junction or symbolic link, is not
  // accepted as the destination.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::error_code error;
    // The error code is not examined, because the attributes read next decide. If a plain file
    // stands at the path, for example, that check ends in fail.
    std::filesystem::create_directories(destination, error);
    const DWORD created = GetFileAttributesW(destination.c_str());
    if (created == INVALID_FILE_ATTRIBUTES || !(created & FILE_ATTRIBUTE_DIRECTORY) ||
        (created & FILE_ATTRIBUTE_REPARSE_POINT))
      fail("Не удалось открыть папку записи.");
  }
  // Stops a sound still playing through PlaySoundW before the capture starts.
  PlaySoundW(nullptr, nullptr, 0);
  // Comes before the state is filled in: if it throws, no meeting is left to resume and the last
  // destination stays as it was.
  startSegment(destination);
  state.currentDestination = destination;
  state.pendingTitle = title;
  settings_.lastDestination = index;
  preference(L"LastDestination", index == 0 ? L"0" : L"1");
  window_.state().status.clear();
  layout();
}

void App::startSegment(const std::filesystem::path& destination) {
  RecordingState& state = recorder_.state();
  // The player holds the previous recording open; recording and playback never overlap.
  if (!transcript_.closePlayback()) fail("Не удалось остановить воспроизведение предыдущей записи.");
  state.recording =
      recorder_.capture().start(destination, settings_.pcSound, panelCaptureSink(window_.handle(), true));
  // Set only after start has returned, so a start that throws does not leave the state claiming a
  // capture.
  state.capturing = true;
  // An open transcript window says why its player went away.
  if (transcript_.isOpen()) {
    transcript_.openPlayback();
    transcript_.updatePlayback();
  }
}

// Besides answering, this puts the reason in the status line, so a caller can simply return.
bool App::waitingForModel() {
  if (!queue_.installation().installing) return false;
  setStatus(L"Дождитесь окончания установки модели.");
  return true;
}

void App::onRecordingLive() {
  const std::shared_ptr<Recording>& recording = recorder_.state().recording;
  // The message may arrive when the recording is already gone or stopped, or while it is still
  // pending; then there is nothing to follow.
  if (!recording || recording->pending || recording->stopped) return;
  setStatus(L"Идёт запись");
  // Recognition follows the growing file from now on; its job's row gets its buttons.
  if (modelUsable()) enqueueRecording(recording);
  layout();
}

void App::onCaptureFinished(WPARAM forRecording, std::uint64_t now) {
  RecordingState& state = recorder_.state();
  if (!forRecording) {
    // A source check ended by itself (its device failed): show it.
    layout();
    return;
  }
  const std::shared_ptr<Recording> recording = state.recording;
  // Goes on only for a recording that has stopped and is still held; a repeated message finds it
  // released and ends here.
  if (!recording || !recording->stopped) return;
  // The capture is joined before its results are read below.
  recorder_.capture().join();
  state.capturing = false;
  // Sleep leaves a deadline and a failed device sets sourceLost; either one asks for another
  // segment. Without a current destination the meeting is over and neither counts.
  const bool resumeWanted =
      !state.currentDestination.empty() && (state.resumeDeadline != 0 || recording->sourceLost);
  // Saving the title consumes it, but a resumed segment is the same meeting and keeps it.
  const std::wstring title = state.pendingTitle;
  if (recording->saved) {
    finishPublishedRecording(recording);
  } else {
    // Its waiting job goes; an active one fails by itself ("Запись не была сохранена.").
    queue_.rules().dropRecording(recording.get());
    window_.state().status = unsavedStatus(recording->pending);
  }
  // Released before the deadline is set, since recoverRecording does nothing while a recording is
  // held.
  state.recording.reset();
  if (resumeWanted) {
    state.pendingTitle = title;
    // The wait is counted from the end of this segment: with now at 10000, the first try comes at
    // 10000 plus resumeDelayMs.
    state.resumeDeadline = now + resumeDelayMs;
    window_.state().status += L" Ожидаем восстановления.";
  } else {
    state.pendingTitle.clear();
    state.forgetMeeting();
    // startSegment closed the player for the capture, so an open transcript window gets it back
    // once the meeting is over.
    if (transcript_.isOpen()) {
      transcript_.openPlayback();
      transcript_.updatePlayback();
    }
  }
  refreshHistory();
  layout();
}

// The order matters: the status is built from the queue's rules, so the job goes in first, and the
// title comes last because a refusal replaces that status.
void App::finishPublishedRecording(const std::shared_ptr<Recording>& recording) {
  enqueueRecording(recording);
  window_.state().status = publishedStatus(queue_.rules(), *recording);
  savePendingRecordingTitle(recording);
}

void App::savePendingRecordingTitle(const std::shared_ptr<Recording>& recording) {
  // Taken out of the state even if nothing is saved below, so the title cannot end up on a later
  // recording.
  const std::wstring title = std::exchange(recorder_.state().pendingTitle, std::wstring());
  if (!recording || !recording->saved || title.empty()) return;
  try {
    std::optional<FileIdentity> identity;
    if (recording->identified) identity = recording->fileIdentity;
    saveRecordingTitle(recording->finalPath, title, identity);
  } catch (const std::exception& error) {
    window_.state().status = L"Запись сохранена. " + utf16(error.what());
    // Kept in the normalised form so that onTranscriptionFinished can match it with the job's path
    // and repeat the refusal there.
    recorder_.state().untitledJob = normalJobPath(recording->finalPath).wstring();
    recorder_.state().titleRefusal = utf16(error.what());
  }
}

void App::recoverRecording(std::uint64_t now) {
  RecordingState& state = recorder_.state();
  if (state.resumeDeadline == 0 || now < state.resumeDeadline || state.recording || state.suspended ||
      state.quitting || state.currentDestination.empty() || !recorder_.anySourceEnabled(settings_.pcSound))
    return;
  // Moved on before the attempt, so if startSegment throws, the next try waits another
  // resumeDelayMs. Success clears it.
  state.resumeDeadline = now + resumeDelayMs;
  startSegment(state.currentDestination);
  state.resumeDeadline = 0;
  window_.state().status = L"Восстанавливаем запись…";
  layout();
}

void App::onPowerBroadcast(WPARAM event, std::uint64_t now) {
  RecordingState& state = recorder_.state();
  switch (event) {
    case PBT_APMSUSPEND:
      state.suspended = true;
      if (state.choiceOpen) recorder_.state().closeChoice();
      endSourceCheck();
      if (state.recording && !state.currentDestination.empty()) {
        // Set before the stop is requested, because onCaptureFinished reads the deadline to tell
        // sleep from an ordinary end.
        state.resumeDeadline = now + resumeDelayMs;
        recorder_.capture().requestStop();
      }
      layout();
      break;
    // Windows may send more than one of these for a single wake. A repeat does no harm, as
    // recoverRecording returns before the deadline or while a recording is held.
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMEAUTOMATIC:
      state.suspended = false;
      recoverRecording(now);
      break;
    default: break;
  }
}

void App::stopEverything() {
  RecordingState& state = recorder_.state();
  // Raised first: from here on enqueue, advance and recoverRecording return at once.
  state.quitting = true;
  // Asked for early, so the capture can wind up while the other work is being cancelled.
  recorder_.capture().requestStop();
  state.forgetMeeting();
  // Recognition and the download are cancelled before the capture is waited for: a long job
  // never holds up the quit.
  queue_.worker().stop();
  queue_.installation().stop();
  updates_.stop();
  PlaySoundW(nullptr, nullptr, 0);
  recorder_.capture().join();
  state.capturing = false;
  // Must follow the join, since a title is written only for a recording that is marked as saved.
  savePendingRecordingTitle(state.recording);
  recent_.join();
  search_.stop();
  speakers_.stop();
  transcript_.close();
}

}  // namespace purrnote
