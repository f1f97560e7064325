// Entry point: picks the run mode, keeps one panel per logon and runs the message loop.
#include <windows.h>
#include <objbase.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/run/arguments.h"
#include "app/run/desktop_run.h"
#include "app/run/self_check_run.h"
#include "app/run/snapshot_run.h"
#include "app/run/update_run.h"
#include "app/run/speaker_runs.h"
#include "cli/run.h"
#include "cli/transcribe_command.h"
#include "foundation/handles.h"
#include "storage/settings.h"
#include "foundation/text.h"
#include "update/staging.h"

namespace {

// "recordings", "search", "glossary" and their self-check answer on the standard streams: no
// window, no mutex, no GDI+, so they also work while a panel runs.
bool commandLineMode(const purrnote::Args& args) {
  return args.count() >= 2 && (args[1] == L"recordings" || args[1] == L"search" || args[1] == L"glossary" ||
                               args[1] == L"--self-test-cli");
}

int runCommandLine(const purrnote::Args& args) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < args.count(); ++i) arguments.emplace_back(args[i]);
  const purrnote::Destinations folders = arguments[0] == L"recordings" || arguments[0] == L"search"
                                             ? purrnote::configuredDestinations()
                                             : purrnote::Destinations{};
  return purrnote::runCLI(arguments, folders[0], folders[1]);
}

// "transcribe FILE …": recognition of one file without a window, mutex or GDI+.
int runTranscribe(const purrnote::Args& args) {
  std::vector<std::wstring> arguments;
  for (int i = 2; i < args.count(); ++i) arguments.emplace_back(args[i]);
  return purrnote::transcribeCommand(arguments, purrnote::offeredModels());
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand) {
  const purrnote::ComApartment com(COINIT_APARTMENTTHREADED);
  if (!com.entered()) return 1;
  const purrnote::Args args;
  if (commandLineMode(args)) return runCommandLine(args);
  if (args.count() >= 2 && args[1] == L"transcribe") return runTranscribe(args);
  const bool trial = purrnote::isolatedUpdateTrial();
  if (const auto code = purrnote::runUnattendedUpdate(args, trial)) return *code;
  // The speaker worker runs without a panel, mutex or window; the panel watches its exit code.
  if (purrnote::speakerWorkerMode(args)) return purrnote::runSpeakerWorker(args);
  if (purrnote::speakerSelfCheckMode(args)) return purrnote::runSpeakerSelfCheck(args);
  // Self-checks take no mutex: they run beside a panel and never show a window.
  if (const auto check = purrnote::selfCheckMode(args))
    return purrnote::runSelfCheck(
        instance, *check, args.count() == 3 ? std::filesystem::path(args[2]) : std::filesystem::path());
  // Pictures of the panel with default settings; like the command-line modes it runs beside a panel.
  if (const auto folder = purrnote::snapshotFolder(commandLine ? commandLine : L""))
    return purrnote::runSnapshot(instance, *folder);
  purrnote::DesktopRun run;
  run.update = purrnote::updateStart(args, trial);
  return purrnote::runDesktop(instance, showCommand, run);
}
