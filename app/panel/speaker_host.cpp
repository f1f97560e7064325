// What the speaker room asks of the App and the transcript window, wired once when the App is built.
#include "app/panel/app.h"
#include "app/look/palette.h"
#include "app/shell/shell.h"
#include "app/transcript/transcript_look.h"
#include "storage/files.h"
#include "update/deployment.h"
#include "update/feed.h"

namespace purrnote {

namespace {

// The speaker package lies on the update channel's server; a build without a channel, or with one
// it cannot read, offers the package file only.
std::string speakerPackageOrigin() {
  const std::string_view channel = channelConfiguration();
  if (channel.empty()) return {};
  try {
    return feed::configuration(channel).origin;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

void App::wireSpeakers() {
  SpeakerHost& host = speakers_.host;
  host.packageOrigin = speakerPackageOrigin();
  host.appData = [] { return applicationData(); };
  host.workerProgram = executablePath();
  host.transcriptChanged = [this] { transcript_.update(); };
  host.pickPackage = [](HWND owner) {
    return picker(owner, false, {{L"Пакет голосов Purrnote", L"*.purrnotespeakers"}});
  };
  host.palette = [this] { return transcriptPalette(settings_.theme, systemUsesLightTheme()); };
  host.ask = [](HWND owner, const std::wstring& text, UINT type) {
    return MessageBoxW(owner, text.c_str(), L"Спикеры", type);
  };
  transcript_.host.transcriptShown = [this] {
    const TranscriptState& shown = transcript_.state;
    std::optional<TranscriptContent> content;
    if (shown.window && !shown.packageDirectory.empty()) content = shown.content;
    speakers_.reload(shown.window ? shown.transcriptPath : std::wstring(), shown.ownFolder, content);
  };
  transcript_.host.speakerLabels = [this] { return speakers_.labels(); };
  transcript_.host.speakerReview = [this] { return speakers_.reviewJson(); };
  transcript_.host.showSpeakers = [this](HWND window) { speakers_.show(window, GetModuleHandleW(nullptr)); };
}

}  // namespace purrnote
