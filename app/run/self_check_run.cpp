// The self-check run modes.
#include "app/run/self_check_run.h"

#include <exception>
#include <memory>
#include <string>

#include "app/panel/app.h"
#include "app/run/self_checks.h"
#include "app/run/ui_session.h"
#include "cli/console.h"

namespace purrnote {

namespace {

// What passed, for the output line.
const char* passed(SelfCheck mode) {
  switch (mode) {
    case SelfCheck::queue: return "PASS: queue, work row and cat artwork\n";
    case SelfCheck::transcript: return "PASS: transcript navigation\n";
    case SelfCheck::history: return "PASS: recent recordings\n";
  }
  return "";
}

// False when the panel could not be created, which ends the run without a message.
bool runChecks(HINSTANCE instance, App& app, SelfCheck mode, const std::filesystem::path& folder) {
  switch (mode) {
    case SelfCheck::queue:
      checkRecordingQueue(app);
      checkWorkRow(app);
      checkCatArtwork(app);
      return true;
    case SelfCheck::transcript: checkTranscriptNavigation(); return true;
    case SelfCheck::history:
      if (!App::registerWindowClasses(instance) || !app.createPanel(instance)) return false;
      app.resize();
      checkRecordingHistory(app, folder);
      return true;
  }
  return false;
}

}  // namespace

std::optional<SelfCheck> selfCheckMode(const Args& args) {
  if (args.count() == 2 && args[1] == L"--self-test-queue") return SelfCheck::queue;
  if (args.count() == 2 && args[1] == L"--self-test-transcript") return SelfCheck::transcript;
  if ((args.count() == 2 || args.count() == 3) && args[1] == L"--self-test-history")
    return SelfCheck::history;
  return std::nullopt;
}

int runSelfCheck(HINSTANCE instance, SelfCheck mode, const std::filesystem::path& folder) {
  attachConsole();
  const UiSession session;
  if (!session.ok()) return 1;
  std::unique_ptr<App> app;
  try {
    // The user's glossary and settings stay out of a self-check.
    AppOptions options;
    options.userData = false;
    app = std::make_unique<App>(std::move(options));
    app->loadArtwork(instance);
    if (!runChecks(instance, *app, mode, folder)) {
      closePanel(*app);
      return 1;
    }
  } catch (const std::exception& error) {
    // An unattended run: nobody would answer a message box.
    OutputDebugStringA(error.what());
    writeStream(STD_ERROR_HANDLE, std::string(error.what()) + "\n");
    if (app) {
      app->stopEverything();
      closePanel(*app);
    }
    return 1;
  }
  app->stopEverything();
  closePanel(*app);
  return writeStream(STD_OUTPUT_HANDLE, passed(mode)) ? 0 : 1;
}

}  // namespace purrnote
