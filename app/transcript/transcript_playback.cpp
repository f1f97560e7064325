// The transcript window's player: the "purrnotePlayback" MCI alias, its clock and slider.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "app/transcript/transcript_window.h"
#include "storage/files.h"

namespace purrnote {

namespace {

const wchar_t openFailed[] = L"Не удалось открыть аудио. Нажмите ▶, чтобы повторить.";
const wchar_t playerFailed[] = L"Проигрыватель недоступен. Нажмите ▶, чтобы повторить.";

void setTextIfChanged(HWND control, const std::wstring& text) {
  wchar_t current[64]{};
  GetWindowTextW(control, current, 64);
  if (text != current) SetWindowTextW(control, text.c_str());
}

}  // namespace

bool TranscriptWindow::sendCommand(const std::wstring& command) {
  return mci.send(command, nullptr) == 0;
}

std::wstring TranscriptWindow::query(const wchar_t* what) {
  std::wstring answer;
  if (mci.send(std::wstring(L"status purrnotePlayback ") + what, &answer) != 0) return {};
  return answer;
}

bool TranscriptWindow::seekMedia(std::uint32_t length, std::uint32_t target) {
  const std::wstring where = target < length ? std::to_wstring(target) : L"end";
  return sendCommand(L"seek purrnotePlayback to " + where + L" wait");
}

bool TranscriptWindow::closePlayback() {
  state.mediaLength = 0;
  if (!mci.open()) return true;
  sendCommand(L"stop purrnotePlayback wait");
  sendCommand(L"close purrnotePlayback wait");
  return !mci.open();
}

void TranscriptWindow::openPlayback() {
  if (recording()) {
    setStatus(L"Воспроизведение недоступно во время записи.");
    return;
  }
  // Only a folder or a link in the recording's place is beyond repair; a missing or unopenable
  // file may come back, so ▶ stays to retry.
  const DWORD attributes = GetFileAttributesW(longPathForm(state.transcriptPath).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    state.audioAvailable = false;
    closePlayback();
    setStatus(L"Аудиофайл недоступен.");
    return;
  }
  state.audioAvailable = true;
  state.mediaLength = 0;
  if (!closePlayback()) {
    setStatus(openFailed);
    return;
  }
  std::optional<std::uint32_t> length;
  if (sendCommand(L"open \"" + normalPath(state.transcriptPath) + L"\" alias purrnotePlayback") &&
      sendCommand(L"set purrnotePlayback time format milliseconds"))
    length = mediaTime(query(L"length"));
  if (!length || *length == 0 ||
      (state.mediaPosition != 0 && !seekMedia(*length, std::min(state.mediaPosition, *length)))) {
    closePlayback();
    setStatus(openFailed);
    return;
  }
  state.mediaLength = *length;
  state.mediaPosition = std::min(state.mediaPosition, *length);
  SendMessageW(state.slider, TBM_SETRANGEMIN, FALSE, 0);
  SendMessageW(state.slider, TBM_SETRANGEMAX, TRUE, static_cast<LPARAM>(sliderRange(*length)));
  setStatus(L"");
}

std::wstring TranscriptWindow::updatePlayback() {
  if (!state.window) return {};
  std::wstring mode;
  if (state.mediaLength && !recording()) {
    mode = query(L"mode");
    const std::optional<std::uint32_t> position = mediaTime(query(L"position"));
    if (mode.empty() || mode == L"not ready" || !position) {
      closePlayback();
      setStatus(playerFailed);
      mode.clear();
    } else {
      state.mediaPosition = std::min(state.mediaLength, *position);
    }
  }
  setTextIfChanged(state.play, mode == L"playing" ? L"Ⅱ" : L"▶");
  EnableWindow(state.play, !recording() && state.audioAvailable);
  EnableWindow(state.slider, state.mediaLength != 0);
  EnableWindow(state.jump, !recording() && state.mediaLength != 0 && !state.spans.empty());
  setTextIfChanged(state.elapsed, state.mediaLength ? clockText(state.mediaPosition) : L"—");
  setTextIfChanged(state.total, state.mediaLength ? clockText(state.mediaLength) : L"—");
  // Leave the thumb alone while the user holds it.
  if (state.mediaLength && GetCapture() != state.slider) {
    const auto step = static_cast<LPARAM>(sliderPosition(state.mediaPosition, state.mediaLength));
    if (SendMessageW(state.slider, TBM_GETPOS, 0, 0) != step)
      SendMessageW(state.slider, TBM_SETPOS, TRUE, step);
  }
  return mode;
}

void TranscriptWindow::togglePlay() {
  if (recording()) return;
  if (!state.mediaLength) openPlayback();
  if (!state.mediaLength) {
    updatePlayback();
    return;
  }
  const std::wstring mode = updatePlayback();
  if (!state.mediaLength) return;
  bool done;
  if (mode == L"stopped" && state.mediaPosition >= state.mediaLength)
    done = seekMedia(state.mediaLength, 0) && sendCommand(L"play purrnotePlayback");
  else if (mode == L"playing")
    done = sendCommand(L"pause purrnotePlayback wait");
  else if (mode == L"paused")
    done = sendCommand(L"resume purrnotePlayback");
  else
    done = sendCommand(L"play purrnotePlayback");
  if (!done) {
    closePlayback();
    setStatus(playerFailed);
  } else {
    setStatus(L"");
  }
  updatePlayback();
}

void TranscriptWindow::seekPlayback(std::uint32_t target, bool resume) {
  if (!seekMedia(state.mediaLength, target)) {
    setStatus(L"Не удалось изменить позицию.");
  } else {
    highlightPlaybackSpans({});
    state.mediaPosition = std::min(target, state.mediaLength);
    if (resume && target < state.mediaLength && !sendCommand(L"play purrnotePlayback")) {
      closePlayback();
      setStatus(L"Не удалось начать воспроизведение. Нажмите ▶, чтобы повторить.");
    } else {
      setStatus(L"");
    }
  }
  updatePlayback();
}

void TranscriptWindow::seekBySpan(const TranscriptSpan& span) {
  if (recording() || !state.audioAvailable) return;
  if (!state.mediaLength) openPlayback();
  if (!state.mediaLength) return;
  const std::wstring mode = query(L"mode");
  seekPlayback(spanTarget(span, state.mediaLength), mode == L"playing");
}

}  // namespace purrnote
