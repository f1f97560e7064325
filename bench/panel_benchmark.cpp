// Prints how long Purrnote.exe takes from its start to a shown panel, and the CPU time the
// process spends per minute with the idle panel and while it records (the 150 ms timer included).
// It drives the real executable from outside; the recordings go to a temporary folder.
// Usage: panel_benchmark [SECONDS] [PURRNOTE.EXE]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <string>
#include <thread>

#include "app/panel/panel_layout.h"
#include <vector>

#include "storage/files.h"
#include "storage/settings.h"

namespace {

using namespace std::chrono_literals;
using purrnote::preference;
using purrnote::readPreference;

bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Wine reports no CPU times for other processes; its host's /proc (drive Z:) does: user and
// system clock ticks (fields 14 and 15) of the host process whose command line names the program.
double hostCpu(const std::string& program) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(L"Z:\\proc", error), end; !error && it != end;
       it.increment(error)) {
    const std::wstring name = it->path().filename().wstring();
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
      continue;
    std::FILE* cmdline = _wfopen((it->path() / L"cmdline").c_str(), L"rb");
    if (!cmdline) continue;
    char text[4096]{};
    const std::size_t read = std::fread(text, 1, sizeof(text) - 1, cmdline);
    std::fclose(cmdline);
    std::replace(text, text + read, '\0', ' ');
    if (!std::strstr(text, program.c_str())) continue;
    std::FILE* stat = _wfopen((it->path() / L"stat").c_str(), L"rb");
    if (!stat) continue;
    char line[4096]{};
    const std::size_t length = std::fread(line, 1, sizeof(line) - 1, stat);
    std::fclose(stat);
    line[length] = '\0';
    // The command name in parentheses may hold spaces: fields are counted after its end.
    const char* at = std::strrchr(line, ')');
    unsigned long long user = 0, system = 0;
    if (at &&
        std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) == 2)
      return static_cast<double>(user + system) / 100;
  }
  return 0;
}

double processCpu(HANDLE process) {
  if (underWine()) return hostCpu("Purrnote.exe");
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  const auto seconds = [](const FILETIME& time) {
    return static_cast<double>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
}

void click(HWND panel, int id) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(panel, id)), SMTO_ABORTIFHUNG, 10000, &result);
}

struct Started {
  PROCESS_INFORMATION process{};
  HWND panel = nullptr;
  double seconds = 0;
};

Started start(const std::filesystem::path& program) {
  Started started;
  std::wstring commandLine = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  const auto begin = std::chrono::steady_clock::now();
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started.process))
    return started;
  while (std::chrono::steady_clock::now() - begin < 60s) {
    const HWND panel = FindWindowW(L"PurrnotePanel", nullptr);
    if (panel && IsWindowVisible(panel)) {
      started.panel = panel;
      break;
    }
    if (WaitForSingleObject(started.process.hProcess, 0) == WAIT_OBJECT_0) break;
    std::this_thread::sleep_for(2ms);
  }
  started.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return started;
}

void quit(Started& started) {
  PostMessageW(started.panel, WM_COMMAND, MAKEWPARAM(213, BN_CLICKED), 0);
  if (WaitForSingleObject(started.process.hProcess, 30000) != WAIT_OBJECT_0)
    TerminateProcess(started.process.hProcess, 1);
  CloseHandle(started.process.hThread);
  CloseHandle(started.process.hProcess);
}

// CPU seconds per minute of the process over the given time.
double cpuPerMinute(HANDLE process, double seconds) {
  const double before = processCpu(process);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return (processCpu(process) - before) * 60 / seconds;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const double seconds = argc > 1 ? std::max(1.0, _wtof(argv[1])) : 20.0;
  const std::filesystem::path program =
      argc > 2 ? std::filesystem::path(argv[2])
               : std::filesystem::path(purrnote::executablePath()).parent_path().parent_path() / L"app" /
                     L"Purrnote.exe";
  if (FindWindowW(L"PurrnotePanel", nullptr)) {
    std::fprintf(stderr, "another panel is running\n");
    return 1;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (L"purrnote-panel-benchmark-" + std::to_wstring(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::wstring saved[3] = {readPreference(L"Destination1"), readPreference(L"Destination2"),
                                 readPreference(L"LastDestination")};
  preference(L"Destination1", folder.wstring());
  preference(L"Destination2", folder.wstring());

  std::vector<double> starts;
  for (int run = 0; run < 3; ++run) {
    Started started = start(program);
    if (!started.panel) {
      std::fprintf(stderr, "the panel did not show\n");
      return 1;
    }
    starts.push_back(started.seconds);
    if (run < 2) {
      quit(started);
      continue;
    }
    std::this_thread::sleep_for(2s);
    const double idle = cpuPerMinute(started.process.hProcess, seconds);
    click(started.panel, purrnote::control::record);
    click(started.panel, purrnote::control::firstDestination);
    click(started.panel, purrnote::control::startRecording);
    std::this_thread::sleep_for(1s);
    const double recording = cpuPerMinute(started.process.hProcess, seconds);
    click(started.panel, purrnote::control::record);
    std::this_thread::sleep_for(1s);
    quit(started);
    std::sort(starts.begin(), starts.end());
    std::printf("start to shown panel: %.3f s (median of 3; %.3f … %.3f)\n", starts[1], starts[0], starts[2]);
    std::printf("idle panel:       %.3f CPU s per minute (%.2f %% of one core), over %.0f s\n", idle,
                idle / 60 * 100, seconds);
    std::printf("while recording:  %.3f CPU s per minute (%.2f %% of one core), over %.0f s\n", recording,
                recording / 60 * 100, seconds);
  }
  preference(L"Destination1", saved[0]);
  preference(L"Destination2", saved[1]);
  preference(L"LastDestination", saved[2]);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return 0;
}
