// Fuzzes the recording-name rules and the native WAV header check with arbitrary names and bytes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "storage/recording_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  purrnote::nativeWavHeaderChannels(std::string_view(reinterpret_cast<const char*>(data), size));
  // File names are UTF-16 on Windows, two bytes a unit, and at most 255 units long there.
  if (size > 510) return 0;
  std::wstring name;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    name.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  std::filesystem::path path;
  try {
    // This host's library turns wide paths narrow through the "C" locale and refuses
    // anything beyond ASCII; Windows keeps them UTF-16.
    path = std::filesystem::path(L"Purrnote") / name;
  } catch (const std::exception&) {
    return 0;
  }
  purrnote::compatibleRecordingName(path);
  purrnote::groupedRecordingName(path);
  return 0;
}
