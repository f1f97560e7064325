// Bounded retries of the publishing rename, as SQLite's Windows layer retries its I/O.
#include "storage/publish.h"

#include <exception>
#include <system_error>

#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr int retries = 10;
constexpr DWORD pauseStepMs = 25;  // the n-th retry waits n times this: 1.4 s in all

bool transient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Everything inside a staging folder that never became visible, then the folder itself.
void removeStaging(const std::filesystem::path& staging) {
  std::error_code ignored;
  std::filesystem::remove_all(staging, ignored);
}

}  // namespace

DWORD publishByRename(const std::filesystem::path& from, const std::filesystem::path& to,
                      Replacing replacing) {
  return publishByRename(from, to, replacing, MoveFileExW);
}

DWORD publishByRename(const std::filesystem::path& from, const std::filesystem::path& to, Replacing replacing,
                      RenameCall rename) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replacing == Replacing::yes ? MOVEFILE_REPLACE_EXISTING : 0);
  for (int attempt = 0;; ++attempt) {
    // Wine may fail without setting an error; that counts as a failure that will not pass.
    SetLastError(ERROR_SUCCESS);
    if (rename(from.c_str(), to.c_str(), flags)) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (error == ERROR_SUCCESS) return ERROR_GEN_FAILURE;
    if (!transient(error) || attempt == retries) return error;
    Sleep(pauseStepMs * static_cast<DWORD>(attempt + 1));
  }
}

DWORD publishFile(const std::filesystem::path& staging, const std::filesystem::path& to,
                  std::string_view bytes, Replacing replacing) {
  DWORD error = ERROR_SUCCESS;
  try {
    writeText(staging, bytes);
    error = publishByRename(staging, to, replacing);
  } catch (const std::exception& failure) {
    const long code = failureCode(failure);
    error = code ? static_cast<DWORD>(code) : ERROR_GEN_FAILURE;
  }
  if (error != ERROR_SUCCESS) DeleteFileW(staging.c_str());
  return error;
}

void publishNewFolder(const std::filesystem::path& directory,
                      const std::function<void(const std::filesystem::path& staging)>& fill,
                      const char* refused) {
  const std::filesystem::path staging = directory.parent_path() / (L".purrnote-staging-" + uniqueText());
  privateDirectory(staging);
  try {
    // Hidden while it fills, so that nobody opens a half-written copy.
    SetFileAttributesW(staging.c_str(), FILE_ATTRIBUTE_HIDDEN);
    fill(staging);
    SetFileAttributesW(staging.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (const DWORD error = publishByRename(staging, directory, Replacing::no); error != ERROR_SUCCESS)
      fail(refused, static_cast<long>(error));
  } catch (...) {
    removeStaging(staging);
    throw;
  }
}

}  // namespace purrnote
