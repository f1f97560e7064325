#include "storage/diagnostics_log.h"

#include <windows.h>

#include "storage/access.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"

namespace purrnote {

void appendLog(const std::filesystem::path& folder, const wchar_t* name, std::string_view line) {
  constexpr const char* unavailable = "Файл диагностики недоступен.";
  const std::filesystem::path path = folder / name;
  Access access;
  // Read sharing only: readers may look, a second writer is kept out.
  File file(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                        access.attributes(), OPEN_ALWAYS,
                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) fail(unavailable);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info) || GetFileType(file.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      info.nNumberOfLinks != 1)
    fail(unavailable);

  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  LARGE_INTEGER start{};
  if (size + line.size() <= diagnosticsLimit) {
    if (!SetFilePointerEx(file.get(), start, nullptr, FILE_END))
      fail("Не удалось открыть журнал диагностики.");
  } else if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
    fail("Не удалось открыть журнал диагностики.");
  }
  writeAll(file.get(), line);
}

}  // namespace purrnote
