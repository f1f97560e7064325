// The recent list's model: scanning the destinations, keeping the ten newest, ordering them.
#include "app/recent/recent_rows.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "library/listing.h"
#include "library/titles.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/recording_files.h"
#include "storage/transcript_package.h"

namespace purrnote {

namespace {

constexpr std::wstring_view macPrefix = L"Purrnote ";

bool endsWith(std::wstring_view text, std::wstring_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::uint64_t ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The one native recording a folder of the macOS edition holds; none for zero, several or a
// folder that cannot be read.
std::optional<std::filesystem::path> onlyRecordingIn(const std::filesystem::path& folder) {
  std::optional<std::filesystem::path> found;
  int count = 0;
  const bool complete = eachFolderEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    const std::filesystem::path path = folder / entry.cFileName;
    if (!compatibleFolder(path)) return;
    ++count;
    found = path;
  });
  if (!complete || count != 1) return std::nullopt;
  return found;
}

// The WAV a recording folder stands for, if it is one.
std::optional<std::filesystem::path> folderRecording(const std::filesystem::path& folder,
                                                     std::wstring_view name) {
  if (name.size() > 8 && name.starts_with(macPrefix)) {
    const std::filesystem::path expected = folder / (std::wstring(name.substr(macPrefix.size())) + L".wav");
    if (compatibleFolder(expected)) return expected;
    return onlyRecordingIn(folder);
  }
  const std::filesystem::path expected = folder / (std::wstring(name) + L".wav");
  if (compatibleFolder(expected)) return expected;
  return std::nullopt;
}

bool listedName(std::wstring_view name) {
  return endsWith(name, L".wav") && !endsWith(name, L".recording.wav");
}

int compareText(const std::wstring& a, const std::wstring& b) {
  const int result =
      CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE | SORT_DIGITSASNUMBERS, a.c_str(),
                      static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), nullptr, nullptr, 0);
  if (result) return result - CSTR_EQUAL;
  // Systems without numeric ordering still compare by the user's language.
  return CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()),
                         b.c_str(), static_cast<int>(b.size()), nullptr, nullptr, 0) -
         CSTR_EQUAL;
}

// Nothing at the path: neither the folder nor one on its way.
bool missingFolder(const std::filesystem::path& folder) {
  return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES && notFound(GetLastError());
}

}  // namespace

const std::wstring& displayTitle(const Row& row) {
  return row.title.empty() ? row.date : row.title;
}

std::vector<Row> destinationRows(const std::filesystem::path& destination, std::uint32_t index) {
  const std::filesystem::path folder = checkedDirectory(destination);
  std::vector<Row> rows;
  // A folder that cannot be read to its end keeps the rows found before the error.
  eachFolderEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    const std::wstring_view name = entry.cFileName;
    if (name.empty() || name.front() == L'.') return;
    const std::filesystem::path path = folder / entry.cFileName;
    std::optional<std::filesystem::path> candidate;
    bool ownFolder = false;
    const DWORD kind = entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    if (kind == FILE_ATTRIBUTE_DIRECTORY) {
      candidate = folderRecording(path, name);
      ownFolder = true;
    } else if (kind == 0) {
      candidate = path;
    }
    if (!candidate || !listedName(candidate->filename().wstring())) return;
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExW(candidate->c_str(), GetFileExInfoStandard, &attributes) ||
        (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      return;
    rows.push_back({normalPath(*candidate),
                    destinationNames[index],
                    ownFolder,
                    ticks(attributes.ftLastWriteTime),
                    index,
                    {},
                    recordingDateText(attributes.ftLastWriteTime),
                    false});
  });
  return rows;
}

void keepNewest(std::vector<Row>& rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.path > b.path;
  });
  if (rows.size() > historyLength) rows.resize(historyLength);
}

void applyDisplayOrder(std::vector<Row>& rows, HistorySort sort, bool ascending) {
  if (sort == HistorySort::date) {
    if (ascending) std::reverse(rows.begin(), rows.end());
    return;
  }
  const auto key = [sort](const Row& row) -> const std::wstring& {
    return sort == HistorySort::folder ? row.folderLabel : displayTitle(row);
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    const int order = compareText(key(a), key(b));
    return ascending ? order < 0 : order > 0;
  });
}

History scanHistory(const Destinations& destinations, HistorySort sort, bool ascending) {
  History history;
  std::vector<Row> all;
  for (std::uint32_t index = 0; index < 2; ++index) {
    if (destinations[index].empty()) continue;
    std::vector<Row> rows;
    try {
      rows = destinationRows(destinations[index], index);
    } catch (const std::exception&) {
      // A folder that does not exist yet (before the first recording) is simply empty; only one
      // that exists and cannot be read, or a file in its place, is unavailable.
      history.unavailable[index] = !missingFolder(destinations[index]);
      continue;
    }
    if (rows.empty()) continue;
    const auto newest = std::max_element(rows.begin(), rows.end(),
                                         [](const Row& a, const Row& b) { return a.modified < b.modified; });
    history.latestRecording[index] = newest->path;
    all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
  keepNewest(all);
  for (Row& row : all) {
    // A title held open by another program, or a folder in its place, reads as untitled for
    // this row alone.
    try {
      row.title = recordingTitle(longPathForm(row.path));
    } catch (const std::exception&) {
      row.title.clear();
    }
    // Looked up here, off the panel's thread, instead of on every repaint.
    row.packaged = row.ownFolder && hasPackageFiles(longPathForm(row.path));
  }
  applyDisplayOrder(all, sort, ascending);
  history.rows = std::move(all);
  return history;
}

void chooseHistorySort(HistorySort clicked, HistorySort& sort, bool& ascending) {
  if (clicked == sort) {
    ascending = !ascending;
    return;
  }
  sort = clicked;
  ascending = clicked != HistorySort::date;
}

std::optional<std::filesystem::path> explorerFolder(const std::vector<Row>& rows,
                                                    const std::filesystem::path& firstDestination) {
  if (!rows.empty()) return std::filesystem::path(rows.front().path).parent_path();
  if (!firstDestination.empty() && plain(firstDestination, true)) return firstDestination;
  return std::nullopt;
}

std::wstring sortHeader(std::wstring_view name, HistorySort column, HistorySort sort, bool ascending) {
  std::wstring text(name);
  if (column == sort) text += ascending ? L" ↑" : L" ↓";
  return text;
}

}  // namespace purrnote
