#include "app/run/update_run.h"

#include <windows.h>

#include <exception>
#include <string>

#include "foundation/text.h"
#include "update/package.h"
#include "update/staging.h"

namespace purrnote {

namespace {

// The panel's process id: decimal digits only, within 32 bits.
DWORD processIdArgument(std::wstring_view text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of(L"0123456789") != std::wstring_view::npos)
    throw std::invalid_argument("Недействительная временная папка обновления.");
  const unsigned long long value = std::stoull(std::wstring(text));
  if (value > 0xFFFFFFFFull) throw std::invalid_argument("Недействительная временная папка обновления.");
  return static_cast<DWORD>(value);
}

}  // namespace

void reportStartupError(const std::exception& error, bool unattended) {
  if (unattended)
    OutputDebugStringA(error.what());
  else
    MessageBoxW(nullptr, utf16(error.what()).c_str(), L"Purrnote", MB_ICONERROR);
}

std::optional<int> runUnattendedUpdate(const Args& args, bool trial, SwapFiles& files) {
  const std::wstring_view mode = args[1];
  if (args.count() == 3 && (mode == L"--verify-update" || mode == L"--install-update-test")) {
    try {
      if (mode == L"--verify-update")
        verifyUpdate(std::filesystem::path(args[2]));
      else
        startUpdate(std::filesystem::path(args[2]));
      return 0;
    } catch (const std::exception&) {
      return 1;
    }
  }
  if (args.count() == 4 && mode == L"--apply-update") {
    try {
      return applyUpdate(processIdArgument(args[2]), std::filesystem::path(args[3]), files);
    } catch (const std::exception& error) {
      reportStartupError(error, trial);
      return 1;
    }
  }
  return std::nullopt;
}

UpdateStart updateStart(const Args& args, bool trial) {
  UpdateStart start;
  start.trial = trial;
  if (args.count() == 3) {
    start.finish = args[1] == L"--finish-update";
    start.cleanup = args[1] == L"--cleanup-update";
    if (start.finish || start.cleanup) start.stage = std::filesystem::path(args[2]);
  }
  return start;
}

}  // namespace purrnote
