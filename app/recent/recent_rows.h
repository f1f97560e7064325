// The recent list's model: which recordings of the two destinations are listed, and in what order.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files.h"
#include "storage/settings.h"

namespace purrnote {

// One listed recording.
struct Row {
  std::wstring path;  // without the long-path prefix
  std::wstring folderLabel;
  bool ownFolder = false;      // alone in its own recording folder
  std::uint64_t modified = 0;  // last-write time in 100-ns ticks of FILETIME
  std::uint32_t folderIndex = 0;
  std::wstring title;     // empty when untitled
  std::wstring date;      // local "%d.%m.%Y %H:%M"; empty when the time cannot be converted
  bool packaged = false;  // a recording in its own folder whose package files were there at the scan
};

enum class HistorySort { date = 0, folder = 1, title = 2 };

inline constexpr std::size_t historyLength = 10;

// What one refresh found on disk.
struct History {
  std::vector<Row> rows;                        // at most ten, in display order
  std::array<std::wstring, 2> latestRecording;  // newest path per destination, empty if none
  std::array<bool, 2> unavailable{};            // exists (or something is in its place), but cannot be read
};

// The title, or the date when there is none.
const std::wstring& displayTitle(const Row& row);

// Every listed recording of one destination, in directory order, without titles. Fails when
// the destination cannot be resolved; a folder that cannot be read to its end keeps the rows
// found before the error.
std::vector<Row> destinationRows(const std::filesystem::path& destination, std::uint32_t index);

// Newest first (equal times: greater path first), then only the first ten.
void keepNewest(std::vector<Row>& rows);

// Reorders rows already newest first for the chosen column.
void applyDisplayOrder(std::vector<Row>& rows, HistorySort sort, bool ascending);

// The whole refresh: both destinations, the ten newest, their titles and package files, the
// display order.
// A missing destination is empty; a title that cannot be read leaves its row untitled.
History scanHistory(const Destinations& destinations, HistorySort sort, bool ascending);

// A click on a column header: the same column flips the order, another one starts ascending
// for title and folder, descending (newest first) for the date.
void chooseHistorySort(HistorySort clicked, HistorySort& sort, bool& ascending);

// What "Показать в Проводнике" opens: the folder of the first listed recording; with no rows, the
// first destination when it is a plain folder; otherwise nothing (the caller opens its own data).
std::optional<std::filesystem::path> explorerFolder(const std::vector<Row>& rows,
                                                    const std::filesystem::path& firstDestination);

// The header text with " ↓" or " ↑" on the current column.
std::wstring sortHeader(std::wstring_view name, HistorySort column, HistorySort sort, bool ascending);

}  // namespace purrnote
