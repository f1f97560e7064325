// Helpers shared by the tests: Wine detection and scratch folders.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "storage/files.h"

namespace purrnote::testing {

// True when the tests run under Wine (ntdll exports wine_get_version there only).
inline bool runningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A fresh, empty folder under the system's temporary folder, removed on destruction.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::wstring& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The identity of a file, read through a handle that shares everything.
FileIdentity identityOf(const std::filesystem::path& path);

// Reads a whole file as bytes; empty when it cannot be opened.
std::string readAll(const std::filesystem::path& path);
// Writes bytes to a file, replacing it.
void writeAll(const std::filesystem::path& path, const std::string& bytes);

// A Linux path from the test environment (PURRNOTE_HTTPS_DIR, ...) in its Windows form; empty
// when the variable is not set.
std::filesystem::path hostPath(const char* variable);

}  // namespace purrnote::testing

#define PURRNOTE_SKIP_UNDER_WINE(reason) \
  if (::purrnote::testing::runningUnderWine()) GTEST_SKIP() << "Wine: " << reason
