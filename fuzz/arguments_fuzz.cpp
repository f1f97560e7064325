// Fuzzes the parsers of the command-line words: "recordings list|show", "search" and "transcribe".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_arguments.h"
#include "foundation/errors.h"

namespace {

std::string today() {
  return "2026-12-14";
}

// Words are UTF-16 units, two bytes each, separated by a zero unit.
std::vector<std::wstring> words(const std::uint8_t* data, std::size_t size) {
  std::vector<std::wstring> result(1);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0)
      result.emplace_back();
    else
      result.back().push_back(unit);
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::vector<std::wstring> items = words(data, size);
  try {
    const purrnote::RecordingsRequest request = purrnote::recordingsRequest(items, &today);
    // What the search relies on.
    if (request.folder > 2 || request.limit < 1 || request.limit > 200) std::abort();
    if (!request.date.empty() && request.date.size() != 10) std::abort();
    if (!request.list && request.id.size() != 64) std::abort();
  } catch (const purrnote::Failure&) {
  }
  try {
    const purrnote::SearchCommandRequest request = purrnote::searchRequest(items);
    if (request.query.empty() || request.folder > 2 || request.limit < 1 || request.limit > 200) std::abort();
  } catch (const purrnote::Failure&) {
  }
  try {
    const purrnote::TranscribeOptions options = purrnote::transcribeOptions(items);
    if (options.file.empty()) std::abort();
    if (options.language && *options.language != "ru" && *options.language != "en") std::abort();
  } catch (const purrnote::Failure&) {
  } catch (const std::filesystem::filesystem_error&) {
    // This host's library makes wide paths narrow through the "C" locale and refuses anything
    // beyond ASCII; Windows keeps them UTF-16.
  }
  return 0;
}
