// Prints how long "recordings list --json" takes over 10 000 recordings in two folders:
// half loose WAVs, half recording folders of their own. The fixture is generated in the
// temporary folder and removed afterwards.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/json_output.h"
#include "cli/recordings.h"
#include "storage/text.h"

namespace {

constexpr int recordingsPerFolder = 5000;

// A 24 kHz mono 16-bit WAV holding 0.1 s of silence.
std::string smallWav() {
  std::string bytes(44 + 4800, '\0');
  const auto put32 = [&](size_t at, unsigned value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  bytes.replace(0, 4, "RIFF");
  put32(4, static_cast<unsigned>(bytes.size() - 8));
  bytes.replace(8, 8, "WAVEfmt ");
  put32(16, 16);
  put32(20, 1 | (1 << 16));
  put32(24, 24000);
  put32(28, 48000);
  put32(32, 2 | (16 << 16));
  bytes.replace(36, 4, "data");
  put32(40, 4800);
  return bytes;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  DWORD written = 0;
  if (file == INVALID_HANDLE_VALUE ||
      !WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    throw std::runtime_error("cannot write the fixture");
  CloseHandle(file);
}

void makeFolder(const std::filesystem::path& folder, int offset) {
  std::filesystem::create_directories(folder);
  const std::string wav = smallWav();
  for (int i = 0; i < recordingsPerFolder; ++i) {
    const int n = offset + i;
    wchar_t name[64];
    std::swprintf(name, 64, L"2026-%02d-%02d %02d-%02d-%02d", 1 + n % 12, 1 + n % 28, n / 3600 % 24,
                  n / 60 % 60, n % 60);
    if (i % 2 == 0) {
      writeFile(folder / (std::wstring(L"Встреча ") + std::to_wstring(n) + L".wav"), wav);
    } else {
      const std::filesystem::path own = folder / (std::wstring(name) + L" " + std::to_wstring(10000000 + n));
      std::filesystem::create_directory(own);
      writeFile(own / (own.filename().wstring() + L".wav"), wav);
    }
  }
}

double run(const std::filesystem::path& first, const std::filesystem::path& second,
           const std::vector<std::wstring>& arguments, size_t& printedBytes) {
  const auto start = std::chrono::steady_clock::now();
  printedBytes = purrnote::outputText(purrnote::recordings(first, second, arguments)).size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int wmain() {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / (L"purrnote-bench-" + purrnote::uniqueText());
  const std::filesystem::path first = root / L"Рабочие", second = root / L"Личные";
  int status = 0;
  try {
    auto start = std::chrono::steady_clock::now();
    makeFolder(first, 0);
    makeFolder(second, recordingsPerFolder);
    std::printf("fixture: %d recordings in two folders, made in %.1f s\n", 2 * recordingsPerFolder,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const std::vector<std::vector<std::wstring>> commands = {{L"list", L"--json"},
                                                             {L"list", L"--limit", L"200", L"--json"},
                                                             {L"list", L"--query", L"встреча", L"--json"}};
    for (const auto& command : commands) {
      std::vector<double> times;
      size_t bytes = 0;
      for (int i = 0; i < 5; ++i) times.push_back(run(first, second, command, bytes));
      const double firstRun = times.front();
      std::sort(times.begin(), times.end());
      std::wstring text;
      for (const auto& argument : command) text += argument + L" ";
      std::printf("recordings %s: first %.3f s, median of 5 %.3f s, %zu bytes printed\n",
                  purrnote::utf8(text).c_str(), firstRun, times[2], bytes);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
