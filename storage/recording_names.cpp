#include "storage/recording_names.h"

#include <cstdint>
#include <cwchar>

namespace purrnote {

const std::wregex windowsRecordingName(
    L"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2}( [0-9a-fA-F]{8})?");
const std::wregex macRecordingName(
    L"Purrnote [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2} [0-9A-F]{8}");

const std::wregex& macFile() {
  static const std::wregex expression(
      L"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}h[0-5][0-9]m[0-5][0-9]s [0-9A-F]{8}");
  return expression;
}

namespace {

constexpr std::wstring_view macPrefix = L"Purrnote ";

bool fullMatch(const std::wstring& text, const std::wregex& expression) {
  return std::regex_match(text, expression);
}

// The last element of a path, also when the path ends with a separator.
std::wstring lastElement(const std::filesystem::path& path) {
  if (path.has_filename()) return path.filename().wstring();
  if (path.has_relative_path()) return path.parent_path().filename().wstring();
  return {};
}

std::uint32_t read16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}

std::uint32_t read32(std::string_view bytes, std::size_t at) {
  return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

}  // namespace

std::wstring recordingFolderName(int year, int month, int day, int hour, int minute, int second) {
  wchar_t name[64];
  std::swprintf(name, std::size(name), L"%04d-%02d-%02d %02d-%02d-%02d", year, month, day, hour, minute,
                second);
  return name;
}

std::wstring groupedRecordingName(const std::filesystem::path& folder) {
  const std::wstring name = lastElement(folder);
  if (fullMatch(name, windowsRecordingName)) return name + L".wav";
  if (fullMatch(name, macRecordingName)) return name.substr(macPrefix.size()) + L".wav";
  return {};
}

bool compatibleRecordingName(const std::filesystem::path& path) {
  if (!path.has_filename() || path.extension().wstring() != L".wav") return false;
  const std::filesystem::path parent = path.parent_path();
  const std::wstring grouped = groupedRecordingName(parent);
  if (grouped.empty()) return false;
  const std::wstring file = path.filename().wstring();
  if (file == grouped) return true;
  const std::wstring folder = lastElement(parent);
  const std::wstring stem = path.stem().wstring();
  // A macOS-edition WAV carries its duration in the name, and the folder's identifier.
  return fullMatch(folder, macRecordingName) && fullMatch(stem, macFile()) &&
         stem.substr(stem.size() - 8) == folder.substr(folder.size() - 8);
}

int nativeWavHeaderChannels(std::string_view bytes) {
  if (bytes.size() < 36) return 0;
  if (bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 8) != "WAVEfmt ") return 0;
  if (read16(bytes, 20) != 1 || read32(bytes, 24) != 24000 || read16(bytes, 34) != 16) return 0;
  const std::uint32_t channels = read16(bytes, 22);
  return channels == 1 || channels == 2 ? static_cast<int>(channels) : 0;
}

}  // namespace purrnote
