// Free names and the one-rename publication of export files.
#include "export/export_file.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <exception>

#include "foundation/errors.h"
#include "foundation/text.h"
#include "foundation/handles.h"
#include "storage/files.h"

namespace purrnote {

namespace {

constexpr char exportFailed[] = "Не удалось экспортировать транскрипт.";
constexpr std::size_t longestName = 120;
// Names taken after this many tries mean something else is wrong.
constexpr int attempts = 1000;

bool refusedInName(wchar_t c) {
  return c < 0x20 || c == 0x7F || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos;
}

bool reservedDeviceName(std::wstring_view name) {
  // Only the part before the first dot counts, trailing spaces dropped.
  std::wstring base(name.substr(0, name.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(), [](wchar_t c) { return std::towupper(c); });
  static const std::array<std::wstring_view, 4> plain{L"CON", L"PRN", L"AUX", L"NUL"};
  if (std::find(plain.begin(), plain.end(), base) != plain.end()) return true;
  return base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) && base[3] >= L'1' &&
         base[3] <= L'9';
}

// Hidden while it is written, so that a folder window open on the chosen folder does not list a
// half-written file. Best effort: a file system without the attribute only shows it a moment.
bool hide(HANDLE file, bool hidden) {
  FILE_BASIC_INFO basic{};  // zero times: left as they are
  basic.FileAttributes = hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

// The staging file: created new and owner-only, written whole and flushed, visible again when
// closed.
void writeStaging(const std::filesystem::path& staging, std::string_view bytes) {
  const File file = newPrivateFile(staging, 0);
  const bool hidden = hide(file.get(), true);
  writeAll(file.get(), bytes);
  if (!FlushFileBuffers(file.get())) failWithLastError(exportFailed);
  if (hidden && !hide(file.get(), false)) failWithLastError(exportFailed);
}

bool taken(DWORD error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

}  // namespace

std::wstring exportFileName(std::wstring_view title) {
  std::wstring name;
  for (const wchar_t c : title) {
    const wchar_t kept = refusedInName(c) ? L' ' : c;
    if (kept == L' ' && (name.empty() || name.back() == L' ')) continue;
    name += kept;
  }
  if (name.size() > longestName) {
    name.resize(longestName);
    // Never leave half of a surrogate pair at the cut.
    if (name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
  }
  while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
  while (!name.empty() && (name.front() == L' ' || name.front() == L'.')) name.erase(name.begin());
  if (name.empty()) return L"Транскрипт";
  // "CON.txt" names the device too: the mark goes before the first dot.
  if (reservedDeviceName(name)) name.insert(std::min(name.find(L'.'), name.size()), L"_");
  return name;
}

std::filesystem::path publishExportFile(const std::filesystem::path& folder, std::wstring_view name,
                                        std::wstring_view extension, std::string_view bytes,
                                        RenameCall rename) {
  const std::filesystem::path staging = folder / (L".purrnote-export-" + uniqueText());
  try {
    writeStaging(staging, bytes);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
      std::wstring candidate(name);
      if (attempt > 1) candidate += L" (" + std::to_wstring(attempt) + L")";
      const std::filesystem::path target = folder / (candidate + std::wstring(extension));
      const DWORD error = publishByRename(staging, target, Replacing::no, rename);
      if (error == ERROR_SUCCESS) return target;
      if (!taken(error)) fail(exportFailed, static_cast<long>(error));
    }
    fail(exportFailed);
  } catch (const std::exception& failure) {
    DeleteFileW(staging.c_str());
    fail(exportFailed, failureCode(failure));
  }
}

}  // namespace purrnote
