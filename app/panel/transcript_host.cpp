// What the transcript window asks of the App, wired once when the App is built.
#include "app/look/palette.h"
#include "app/panel/app.h"
#include "app/transcript/transcript_look.h"

namespace purrnote {

// Fills the transcript window's callbacks, most of which capture the App and read its recorder,
// queue, settings or panel window anew at each call, so the App must outlive their use.
void App::wireTranscript() {
  TranscriptHost& host = transcript_.host;
  host.recording = [this] { return recorder_.state().recordingOrResuming(); };
  host.draft = [this](const std::wstring& path) -> std::optional<TranscriptDraft> {
    const auto found = queue_.rules().unsaved.find(path);
    if (found == queue_.rules().unsaved.end()) return std::nullopt;
    return found->second;
  };
  host.liveSegments = [this](const std::wstring& path) -> std::optional<std::vector<Segment>> {
    // The worker's live segments belong to the active job. Without the path comparison, a window
    // showing another recording would get this job's text.
    if (!queue_.rules().active || queue_.rules().active->path.wstring() != path) return std::nullopt;
    return queue_.worker().liveSegments();
  };
  host.queued = [this](const std::wstring& path) { return queue_.rules().holds(path); };
  host.palette = [this] { return transcriptPalette(settings_.theme, systemUsesLightTheme()); };
  // Before the panel window exists, 96 stands in, the DPI of 100% scaling.
  host.panelDpi = [this] { return window_.handle() ? GetDpiForWindow(window_.handle()) : 96u; };
  host.pickExport = pickExport;
  host.failed = [this](const std::wstring& text) { setStatus(text); };
}

}  // namespace purrnote
