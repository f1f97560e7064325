// The snapshot run mode.
#include "app/run/snapshot_run.h"

#include <exception>

#include "app/panel/app.h"
#include "app/panel/app_seam.h"
#include "app/run/ui_session.h"

namespace purrnote {

namespace {

constexpr std::wstring_view snapshotSwitch = L"--snapshot=";

}  // namespace

std::optional<std::filesystem::path> snapshotFolder(std::wstring_view commandLine) {
  if (!commandLine.starts_with(snapshotSwitch)) return std::nullopt;
  std::wstring_view folder = commandLine.substr(snapshotSwitch.size());
  while (!folder.empty() && folder.back() == L' ') folder.remove_suffix(1);
  if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
    folder = folder.substr(1, folder.size() - 2);
  return std::filesystem::path(folder);
}

int runSnapshot(HINSTANCE instance, const std::filesystem::path& folder) {
  const UiSession session;
  if (!session.ok()) return 1;
  AppOptions options;
  options.userData = false;
  App app(std::move(options));
  AppSeam(app).window().artwork().load(instance);
  if (!App::registerWindowClasses(instance) || !app.createPanel(instance)) return 1;
  try {
    // The pictures are always 636 pixels wide, whatever the screen's scale.
    AppSeam(app).window().state().dpi = 96;
    app.resize();
    AppSeam(app).settings().theme = 2;
    AppSeam(app).settings().destinations = {L"C:\\Purrnote\\Рабочие", L"C:\\Purrnote\\Личные"};
    AppSeam(app).recorder().capture().heard = microphoneBit | pcSoundBit;
    app.layout();
    app.snapshot(folder / L"windows-recording.bmp");
    AppSeam(app).window().state().settingsView = true;
    app.resize();
    app.snapshot(folder / L"windows-settings.bmp");
  } catch (const std::exception& error) {
    // An unattended run: nobody would answer a message box.
    OutputDebugStringA(error.what());
    closePanel(app);
    return 1;
  }
  closePanel(app);
  return 0;
}

}  // namespace purrnote
