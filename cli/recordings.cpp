// Arguments, search and output of the "recordings" command.
#include "cli/recordings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "cli/command_arguments.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "library/listing.h"
#include "library/recording_details.h"
#include "storage/recording_names.h"
#include "storage/settings.h"
#include "storage/sha256.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

struct Search {
  std::vector<Listing> listings;
  std::vector<std::uint32_t> unavailable;
};

std::string dayText(const SYSTEMTIME& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", time.wYear, time.wMonth, time.wDay);
  return text;
}

std::string today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return dayText(now);
}

std::uint64_t ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

class Matcher {
 public:
  explicit Matcher(const RecordingsRequest& filter) : filter_(filter) {
    if (filter.date.empty()) return;
    if (GetDynamicTimeZoneInformation(&zone_) == TIME_ZONE_ID_INVALID) zoneFailed_ = true;
    // Wine 8's kernel32 does not export SystemTimeToTzSpecificLocalTimeEx; there the classic
    // conversion with the current zone stands in.
    toLocal_ = reinterpret_cast<ToLocal>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SystemTimeToTzSpecificLocalTimeEx")));
  }

  bool matches(const std::filesystem::path& path, const FILETIME& time) const {
    if (!filter_.date.empty()) {
      SYSTEMTIME utc{}, local{};
      if (zoneFailed_ || !FileTimeToSystemTime(&time, &utc) || !localTime(utc, local) ||
          dayText(local) != filter_.date)
        return false;
    }
    if (!filter_.query.empty()) {
      const std::wstring name = path.filename().wstring();
      if (FindNLSStringEx(LOCALE_NAME_USER_DEFAULT, FIND_FROMSTART | NORM_IGNORECASE | NORM_IGNORENONSPACE,
                          name.c_str(), static_cast<int>(name.size()), filter_.query.c_str(),
                          static_cast<int>(filter_.query.size()), nullptr, nullptr, nullptr, 0) < 0)
        return false;
    }
    return true;
  }

 private:
  using ToLocal = BOOL(WINAPI*)(const DYNAMIC_TIME_ZONE_INFORMATION*, const SYSTEMTIME*, SYSTEMTIME*);

  bool localTime(const SYSTEMTIME& utc, SYSTEMTIME& local) const {
    return toLocal_ ? toLocal_(&zone_, &utc, &local) : SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  }

  const RecordingsRequest& filter_;
  ToLocal toLocal_ = nullptr;
  DYNAMIC_TIME_ZONE_INFORMATION zone_{};
  bool zoneFailed_ = false;
};

std::vector<Listing> searchFolder(const std::filesystem::path& destination, std::uint32_t number,
                                  const RecordingsRequest& filter, const Matcher& matcher) {
  std::vector<Listing> found;
  for (FoundRecording& recording : recordingsIn(checkedDirectory(destination))) {
    if (!matcher.matches(recording.path, recording.time)) continue;
    std::string id = hashBytes(utf8(displayPath(recording.path)));
    if (!filter.id.empty() && id != filter.id) continue;
    found.push_back({std::move(recording.path), std::move(id), recording.time, number});
  }
  return found;
}

Search search(const std::array<std::filesystem::path, 2>& destinations, const RecordingsRequest& filter) {
  Search result;
  const Matcher matcher(filter);
  for (std::uint32_t number = 1; number <= 2; ++number) {
    if (filter.folder != 0 && filter.folder != number) continue;
    const std::filesystem::path& destination = destinations[number - 1];
    if (destination.empty()) {
      result.unavailable.push_back(number);
      continue;
    }
    if (GetFileAttributesW(destination.c_str()) == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (notFound(error)) continue;
    }
    try {
      std::vector<Listing> found = searchFolder(destination, number, filter, matcher);
      result.listings.insert(result.listings.end(), std::make_move_iterator(found.begin()),
                             std::make_move_iterator(found.end()));
    } catch (const std::exception&) {
      result.unavailable.push_back(number);
    }
  }
  std::sort(result.listings.begin(), result.listings.end(), [](const Listing& a, const Listing& b) {
    if (ticks(a.time) != ticks(b.time)) return ticks(a.time) > ticks(b.time);
    const int names = a.path.filename().compare(b.path.filename());
    if (names != 0) return names < 0;
    return a.folder < b.folder;
  });
  return result;
}

nlohmann::json listResult(const Search& found, std::uint32_t limit) {
  nlohmann::json recordings = nlohmann::json::array();
  std::set<std::string> printed;
  for (const Listing& listing : found.listings) {
    if (recordings.size() >= limit) break;
    if (!printed.insert(listing.id).second) continue;
    recordings.push_back(listing.json());
  }
  return {{"schemaVersion", 1}, {"recordings", recordings}, {"unavailableFolders", found.unavailable}};
}

nlohmann::json showResult(const Search& found) {
  if (found.listings.empty())
    fail(found.unavailable.empty() ? "Запись не найдена. Выполните recordings list ещё раз."
                                   : "Запись не найдена. Часть папок Purrnote недоступна.");
  const Listing& listing = found.listings.front();
  const RecordingDetails details = recordingDetails(listing.path);
  nlohmann::json transcript = {{"status", details.transcript}};
  if (!details.transcriptDirectory.empty()) {
    transcript["txt"] = utf8(displayPath(details.transcriptDirectory / L"transcript.txt"));
    transcript["srt"] = utf8(displayPath(details.transcriptDirectory / L"transcript.srt"));
    transcript["json"] = utf8(displayPath(details.transcriptDirectory / L"transcript.json"));
  }
  nlohmann::json diarization = {{"status", details.diarization}};
  if (!details.diarizationFile.empty()) diarization["json"] = utf8(displayPath(details.diarizationFile));
  return {{"schemaVersion", 1},           {"recording", listing.json()},
          {"duration", details.duration}, {"sourceSHA256", details.sourceSHA256},
          {"transcript", transcript},     {"diarization", diarization}};
}

}  // namespace

nlohmann::json Listing::json() const {
  SYSTEMTIME utc{};
  if (!FileTimeToSystemTime(&time, &utc)) fail("Не удалось прочитать дату WAV.");
  char date[40];
  std::snprintf(date, sizeof date, "%sT%02u:%02u:%02uZ", dayText(utc).c_str(), utc.wHour, utc.wMinute,
                utc.wSecond);
  return {{"date", date},
          {"folder", folder},
          {"folderName", utf8(destinationNames[folder - 1])},
          {"id", id},
          {"name", utf8(path.filename().wstring())},
          {"wav", utf8(displayPath(path))}};
}

nlohmann::json recordings(const std::filesystem::path& first, const std::filesystem::path& second,
                          std::span<const std::wstring> arguments) {
  std::vector<std::wstring> items;
  for (const std::wstring& argument : arguments)
    if (argument != L"--json") items.push_back(argument);
  const RecordingsRequest request = recordingsRequest(items, &today);
  const std::array<std::filesystem::path, 2> destinations = {first, second};
  if (request.list) return listResult(search(destinations, request), request.limit);
  return showResult(search(destinations, request));
}

}  // namespace purrnote
