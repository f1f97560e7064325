// Parsing the words of the "recordings", "search" and "transcribe" commands.
#include "cli/command_arguments.h"

#include <functional>
#include <set>

#include "foundation/errors.h"

namespace purrnote {

namespace {

// Only for words already checked to be ASCII.
std::string ascii(std::wstring_view text) {
  return std::string(text.begin(), text.end());
}

bool leapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::string dateFilter(std::wstring_view value, std::string (*today)()) {
  if (value == L"today") return today();
  if (value.size() != 10 || value[4] != L'-' || value[7] != L'-') fail(recordingsUsage);
  unsigned parts[3] = {};
  const std::pair<size_t, size_t> fields[3] = {{0, 4}, {5, 2}, {8, 2}};
  for (int i = 0; i < 3; ++i) {
    for (size_t at = fields[i].first; at < fields[i].first + fields[i].second; ++at) {
      if (value[at] < L'0' || value[at] > L'9') fail(recordingsUsage);
      parts[i] = parts[i] * 10 + static_cast<unsigned>(value[at] - L'0');
    }
  }
  static constexpr unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const auto [year, month, day] = parts;
  if (year < 1 || month < 1 || month > 12) fail(recordingsUsage);
  const unsigned monthDays = month == 2 && leapYear(year) ? 29 : days[month - 1];
  if (day < 1 || day > monthDays) fail(recordingsUsage);
  return ascii(value);
}

// The words after the first come in pairs, an option and its value; each option once, no value
// that looks like an option.
void eachOption(std::span<const std::wstring> items, const char* usage,
                const std::function<void(const std::wstring&, const std::wstring&)>& take) {
  std::set<std::wstring> seen;
  for (size_t i = 1; i < items.size(); i += 2) {
    if (i + 1 >= items.size()) fail(usage);
    const std::wstring& option = items[i];
    const std::wstring& value = items[i + 1];
    if (value.size() > 1 && value.starts_with(L"--")) fail(usage);
    if (!seen.insert(option).second) fail(usage);
    take(option, value);
  }
}

bool hexDigits(std::wstring_view text) {
  for (const wchar_t c : text)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) return false;
  return true;
}

}  // namespace

RecordingsRequest recordingsRequest(std::span<const std::wstring> items, std::string (*today)()) {
  if (items.empty()) fail(recordingsUsage);
  RecordingsRequest request;
  if (items[0] == L"show" && items.size() == 2 && items[1].size() == 64 && hexDigits(items[1])) {
    request.id = ascii(items[1]);
    return request;
  }
  if (items[0] != L"list") fail(recordingsUsage);
  request.list = true;
  eachOption(items, recordingsUsage, [&](const std::wstring& option, const std::wstring& value) {
    if (option == L"--folder")
      request.folder = filterNumber(value, 2);
    else if (option == L"--limit")
      request.limit = filterNumber(value, 200);
    else if (option == L"--query")
      request.query = value;
    else if (option == L"--date")
      request.date = dateFilter(value, today);
    else
      fail(recordingsUsage);
  });
  return request;
}

std::uint32_t filterNumber(std::wstring_view value, std::uint32_t maximum, const char* usage) {
  if (value.empty() || value.size() > 12) fail(usage);
  std::wstring_view digits = value.front() == L'+' ? value.substr(1) : value;
  if (digits.empty()) fail(usage);
  std::uint64_t number = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') fail(usage);
    number = number * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  if (number < 1 || number > maximum) fail(usage);
  return static_cast<std::uint32_t>(number);
}

SearchCommandRequest searchRequest(std::span<const std::wstring> items) {
  if (items.empty() || items[0].empty() || (items[0].size() > 1 && items[0].starts_with(L"--")))
    fail(searchUsage);
  SearchCommandRequest request;
  request.query = items[0];
  eachOption(items, searchUsage, [&](const std::wstring& option, const std::wstring& value) {
    if (option == L"--folder")
      request.folder = filterNumber(value, 2, searchUsage);
    else if (option == L"--limit")
      request.limit = filterNumber(value, 200, searchUsage);
    else
      fail(searchUsage);
  });
  return request;
}

TranscribeOptions transcribeOptions(std::span<const std::wstring> arguments) {
  TranscribeOptions options;
  bool haveFile = false;
  bool detectorGiven = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& word = arguments[i];
    if (word == L"--json") {
      if (options.json) fail(transcribeUsage);
      options.json = true;
      continue;
    }
    if (word == L"--model" || word == L"--language" || word == L"--device" || word == L"--voice-detector") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty() || arguments[i + 1].starts_with(L"--"))
        fail(transcribeUsage);
      const std::wstring& value = arguments[++i];
      if (word == L"--model") {
        if (options.model) fail(transcribeUsage);
        options.model = value;
      } else if (word == L"--voice-detector") {
        if (detectorGiven || (value != L"on" && value != L"off")) fail(transcribeUsage);
        detectorGiven = true;
        options.voiceDetector = value == L"on";
      } else if (word == L"--language") {
        if (options.language || (value != L"ru" && value != L"en")) fail(transcribeUsage);
        options.language = ascii(value);
      } else {
        if (options.device) fail(transcribeUsage);
        if (value == L"cpu")
          options.device = SpeechDevice::cpu;
        else if (value == L"auto")
          options.device = SpeechDevice::automatic;
        else if (value == L"gpu")
          options.device = SpeechDevice::gpu;
        else
          fail(transcribeUsage);
      }
      continue;
    }
    if (word.empty() || word.starts_with(L"--") || haveFile) fail(transcribeUsage);
    options.file = word;
    haveFile = true;
  }
  if (!haveFile) fail(transcribeUsage);
  return options;
}

}  // namespace purrnote
