#include "update/staging.h"

#include <array>
#include <cwchar>
#include <optional>
#include <vector>

#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "update/package.h"
#include "update/swap.h"

namespace purrnote {

namespace {

constexpr wchar_t updateMutexName[] = L"Local\\Purrnote.Windows.Update";
constexpr wchar_t packageName[] = L"update.purrnoteupdate";
constexpr wchar_t updaterName[] = L"PurrnoteUpdate.exe";
constexpr char updateBusy[] = "Другое обновление Purrnote уже выполняется.";
constexpr char notConfirmed[] = "Новая сборка не подтвердила запуск.";

// The update mutex, held while D or its stages change; released and closed on destruction.
class UpdateLock {
 public:
  // Nothing when the mutex could not be taken within the time.
  static std::optional<UpdateLock> take(DWORD milliseconds) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, updateMutexName);
    if (!mutex) return std::nullopt;
    const DWORD result = WaitForSingleObject(mutex, milliseconds);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
      CloseHandle(mutex);
      return std::nullopt;
    }
    return UpdateLock(mutex);
  }
  ~UpdateLock() {
    if (mutex_) {
      ReleaseMutex(mutex_);
      CloseHandle(mutex_);
    }
  }
  UpdateLock(UpdateLock&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
  UpdateLock& operator=(UpdateLock&&) = delete;
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

 private:
  explicit UpdateLock(HANDLE mutex) : mutex_(mutex) {}
  HANDLE mutex_;
};

std::wstring readyEventName(const std::filesystem::path& stage) {
  return L"Local\\Purrnote.Ready." + stage.filename().wstring();
}

std::filesystem::path runningExecutable() {
  return std::filesystem::path(executablePath());
}

enum class Presence { absent, file, other };

// What is at a path: nothing, a regular file, or anything else (a folder, a link, an error).
Presence presence(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return GetLastError() == ERROR_FILE_NOT_FOUND ? Presence::absent : Presence::other;
  return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT) ? Presence::other
                                                                                : Presence::file;
}

// Deletes a regular file; an absent one counts as deleted, a folder or link of the name blocks.
bool deleteRegular(const std::filesystem::path& path) {
  switch (presence(path)) {
    case Presence::absent: return true;
    case Presence::other: return false;
    case Presence::file: return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  return false;
}

void removeStage(const std::filesystem::path& stage, bool swapped) {
  if (!hasStageName(stage.filename().wstring())) return;
  File folder(CreateFileW(stage.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!folder || !GetFileInformationByHandle(folder.get(), &information) ||
      !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return;
  if (!swapped) {
    if (presence(stage / previousName) != Presence::absent || !deleteRegular(stage / updaterName)) return;
  } else {
    // The updater may still be exiting from its own executable.
    bool gone = false;
    for (int attempt = 0; attempt < 60 && !gone; ++attempt) {
      if (attempt > 0) Sleep(50);
      gone = deleteRegular(stage / updaterName) && deleteRegular(stage / previousName);
    }
    if (!gone) return;
  }
  for (const wchar_t* name : {markerName, replacementName, partialPreviousName, packageName})
    if (presence(stage / name) == Presence::file) DeleteFileW((stage / name).c_str());
  folder.reset();
  RemoveDirectoryW(stage.c_str());
}

// Whether the installed executable is exactly the executable of the package.
bool installedFromPackage(const std::filesystem::path& installed, std::string_view package) {
  const std::string_view executable = packageExecutable(package);
  const File file(CreateFileW(installed.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size) ||
      static_cast<std::uint64_t>(size.QuadPart) != executable.size())
    return false;
  std::vector<char> chunk(65536);
  for (std::size_t offset = 0; offset < executable.size();) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) || got == 0 ||
        got > executable.size() - offset ||
        executable.compare(offset, got, std::string_view(chunk.data(), got)) != 0)
      return false;
    offset += got;
  }
  return true;
}

// Whether two paths hold the same bytes: one file under two names, or two equal files.
bool sameContent(const std::filesystem::path& one, const std::filesystem::path& other) {
  if (sameFile(one, other)) return true;
  std::error_code error;
  const auto size = std::filesystem::file_size(one, error);
  if (error || std::filesystem::file_size(other, error) != size || error) return false;
  return hashFile(one, {}) == hashFile(other, {});
}

void waitForOldPanel(DWORD processId, const std::filesystem::path& installed) {
  const File process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) {
    if (GetLastError() == ERROR_INVALID_PARAMETER) return;
    failWithLastError("Не удалось проверить запущенный Purrnote. Повторите обновление.");
  }
  if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return;
  std::vector<wchar_t> image(32768);
  DWORD length = static_cast<DWORD>(image.size());
  const bool known = QueryFullProcessImageNameW(process.get(), 0, image.data(), &length);
  // Another program that got the id of the panel that already ended: nothing to wait for.
  if (known && !sameFile(std::wstring(image.data(), length), installed)) return;
  if (WaitForSingleObject(process.get(), 15000) != WAIT_OBJECT_0)
    fail("Завершите запущенный Purrnote и повторите обновление.");
}

// Puts the previous executable back and starts it; the first error is what the updater reports.
[[noreturn]] void rollBack(SwapFiles& files, const std::filesystem::path& installed,
                           const std::filesystem::path& stage, const std::string& error) {
  restorePrevious(files, installed, stage);
  try {
    launch(installed, L"");
  } catch (const std::exception&) {
  }
  fail(error);
}

bool hexDigits(std::wstring_view text) {
  return text.find_first_not_of(L"0123456789abcdefABCDEF") == std::wstring_view::npos;
}

}  // namespace

bool hasStageName(std::wstring_view name) {
  constexpr std::size_t prefix = std::char_traits<wchar_t>::length(stagePrefix);
  if (name.size() != prefix + 36 || !name.starts_with(stagePrefix)) return false;
  const std::wstring_view guid = name.substr(prefix);
  for (std::size_t i = 0; i < guid.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? guid[i] != L'-' : !hexDigits(guid.substr(i, 1))) return false;
  }
  return true;
}

void removeStaleStages(const std::filesystem::path& folder, const std::filesystem::path& installed) {
  std::error_code error;
  std::vector<std::filesystem::path> stages;
  for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
       entries.increment(error))
    if (hasStageName(entries->path().filename().wstring())) stages.push_back(entries->path());
  for (const std::filesystem::path& entry : stages) {
    try {
      const std::filesystem::path stage = checkedDirectory(entry);
      const Presence previous = presence(stage / previousName);
      if (previous == Presence::absent) {
        removeStage(stage, false);
        continue;
      }
      if (previous != Presence::file) continue;
      if (presence(stage / markerName) != Presence::absent) {
        // An updater stopped after keeping the backup and before the rename that swaps: the
        // program installed is still the previous one, and the backup is all the swap left.
        if (sameContent(installed, stage / previousName)) removeStage(stage, true);
        continue;
      }
      // Confirmed: the stage goes only while the installed file is still what it brought.
      if (installedFromPackage(installed, readPackage(stage / packageName, true))) removeStage(stage, true);
    } catch (const std::exception&) {
    }
  }
}

std::wstring asArgument(const std::filesystem::path& path) {
  return L"\"" + path.wstring() + L"\"";
}

File launch(const std::filesystem::path& executable, const std::wstring& arguments) {
  std::wstring commandLine = asArgument(executable) + L" " + arguments;
  const std::wstring folder = executable.parent_path().wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process))
    failWithLastError("Не удалось запустить Purrnote после обновления.");
  CloseHandle(process.hThread);
  return File(process.hProcess);
}

void startUpdate(const std::filesystem::path& package) {
  stageUpdate(readPackage(package, false));
}

void startUpdate(std::string_view bytes, const UpdateTarget& target) {
  verifyFeedPackage(bytes, target);
  stageUpdate(bytes);
}

void stageUpdate(std::string_view bytes) {
  const std::filesystem::path running = runningExecutable();
  const std::filesystem::path folder = checkedDirectory(running.parent_path());
  const std::filesystem::path installed = folder / L"Purrnote.exe";
  if (presence(installed) != Presence::file || !sameFile(installed, running))
    fail("Для обновления запустите Purrnote.exe из обычной папки.");
  const std::optional<UpdateLock> lock = UpdateLock::take(0);
  if (!lock) fail(updateBusy);
  removeStaleStages(folder, installed);

  const std::filesystem::path stage = folder / (stagePrefix + uniqueText());
  privateDirectory(stage);
  try {
    save(stage / packageName, bytes);
    if (!CopyFileW(running.c_str(), (stage / updaterName).c_str(), TRUE))
      failWithLastError("Не удалось подготовить установку обновления.");
    launch(stage / updaterName, L"--apply-update " + std::to_wstring(GetCurrentProcessId()) + L" " +
                                    asArgument(stage / packageName));
  } catch (...) {
    DeleteFileW((stage / updaterName).c_str());
    DeleteFileW((stage / packageName).c_str());
    RemoveDirectoryW(stage.c_str());
    throw;
  }
}

int applyUpdate(DWORD processId, const std::filesystem::path& package, SwapFiles& files) {
  constexpr char invalidStage[] = "Недействительная временная папка обновления.";
  std::filesystem::path stage;
  std::filesystem::path folder;
  try {
    stage = checkedDirectory(runningExecutable().parent_path());
    if (!hasStageName(stage.filename().wstring()) || package.filename() != packageName ||
        checkedDirectory(package.parent_path()) != stage)
      fail(invalidStage);
    folder = checkedDirectory(stage.parent_path());
  } catch (const std::exception&) {
    fail(invalidStage);
  }
  const std::filesystem::path installed = folder / L"Purrnote.exe";
  const std::string bytes = readPackage(stage / packageName, false);
  if (presence(installed) != Presence::file) fail("Установленный Purrnote недоступен.");
  waitForOldPanel(processId, installed);
  const std::optional<UpdateLock> lock = UpdateLock::take(15000);
  if (!lock) fail(updateBusy);

  const std::filesystem::path updater = stage / updaterName;
  std::error_code sizeError;
  if (std::filesystem::file_size(installed, sizeError) != std::filesystem::file_size(updater, sizeError) ||
      sizeError || hashFile(installed, {}) != hashFile(updater, {}))
    fail("Установленный Purrnote изменился. Запустите его и повторите обновление.");

  const File ready(CreateEventW(nullptr, TRUE, FALSE, readyEventName(stage).c_str()));
  if (!ready || GetLastError() == ERROR_ALREADY_EXISTS) fail("Не удалось подтвердить запуск обновления.");
  prepareSwap(files, stage, packageExecutable(bytes));
  swapInstalled(files, installed, stage);

  File started;
  try {
    started = launch(installed, L"--finish-update " + asArgument(stage));
  } catch (const std::exception& error) {
    rollBack(files, installed, stage, error.what());
  }
  const std::array<HANDLE, 2> waited{started.get(), ready.get()};
  WaitForMultipleObjects(static_cast<DWORD>(waited.size()), waited.data(), FALSE, 30000);
  // A build that confirmed and then ended at once has still confirmed.
  if (WaitForSingleObject(ready.get(), 0) != WAIT_OBJECT_0) {
    if (WaitForSingleObject(started.get(), 0) == WAIT_OBJECT_0)
      rollBack(files, installed, stage, notConfirmed);
    if (TerminateProcess(started.get(), 1) && WaitForSingleObject(started.get(), 10000) == WAIT_OBJECT_0)
      rollBack(files, installed, stage, notConfirmed);
    rollBack(files, installed, stage,
             "Новая сборка не отвечает. Предыдущий файл сохранён в папке обновления.");
  }
  finishSwap(files, stage);
  return 0;
}

void confirmUpdateStartup(const std::filesystem::path& stage) {
  constexpr char invalidRequest[] = "Недействительный запрос подтверждения обновления.";
  try {
    const std::filesystem::path running = runningExecutable();
    if (!hasStageName(stage.filename().wstring()) || running.filename() != L"Purrnote.exe" ||
        checkedDirectory(stage.parent_path()) != checkedDirectory(running.parent_path()) ||
        checkedDirectory(stage) != stage)
      fail(invalidRequest);
  } catch (const std::exception&) {
    fail(invalidRequest);
  }
  const File ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEventName(stage).c_str()));
  if (!ready || !SetEvent(ready.get())) failWithLastError("Не удалось подтвердить запуск обновления.");
  discardUpdateStage(stage);
}

void discardUpdateStage(const std::filesystem::path& stage) {
  try {
    const std::filesystem::path running = runningExecutable();
    const std::filesystem::path folder = checkedDirectory(running.parent_path());
    if (!hasStageName(stage.filename().wstring()) || checkedDirectory(stage.parent_path()) != folder) return;
    const std::optional<UpdateLock> lock = UpdateLock::take(3000);
    if (lock) removeStaleStages(folder, running);
  } catch (const std::exception&) {
  }
}

void discardFailedUpdates() {
  try {
    const std::optional<UpdateLock> lock = UpdateLock::take(0);
    if (!lock) return;
    const std::filesystem::path running = runningExecutable();
    removeStaleStages(checkedDirectory(running.parent_path()), running);
  } catch (const std::exception&) {
  }
}

bool isolatedUpdateTrial() {
  try {
    const DWORD length = GetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_ROOT", nullptr, 0);
    if (length < 2 || length > 32767) return false;
    std::wstring root(length, L'\0');
    root.resize(GetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_ROOT", root.data(), length));
    if (root.empty()) return false;
    std::filesystem::path trial = checkedDirectory(runningExecutable().parent_path());
    // The updater runs from a stage inside the trial's folder and belongs to the trial too.
    if (hasStageName(trial.filename().wstring())) trial = checkedDirectory(trial.parent_path());
    const std::wstring name = trial.filename().wstring();
    constexpr std::wstring_view prefix = L"Purrnote-update-check-";
    if (name.size() != prefix.size() + 32 || !name.starts_with(prefix) ||
        name.substr(prefix.size()).find_first_not_of(L"0123456789abcdef") != std::wstring::npos ||
        checkedDirectory(trial.parent_path()) != checkedDirectory(std::filesystem::temp_directory_path()))
      return false;
    const std::filesystem::path chosen = checkedDirectory(root);
    return chosen == trial ||
           (hasStageName(chosen.filename().wstring()) && checkedDirectory(chosen.parent_path()) == trial);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace purrnote
