// The search index: every line of every complete transcript package in the two recording folders,
// in an SQLite FTS5 table kept in the private application-data folder. It is derived data: a
// missing, damaged or older index is built anew from the packages on disk.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace purrnote {

class Database;
class Statement;
class Stemmer;

// One line that matches a query.
struct SearchHit {
  std::string id;          // as "recordings list" prints it: SHA-256 of the UTF-8 display path
  std::wstring wav;        // display path of the recording
  bool ownFolder = false;  // the WAV lives alone in its recording folder
  std::wstring title;      // empty when the recording has none
  FILETIME time{};         // creation time, or last-write time when that is zero
  std::uint32_t folder = 0;
  std::size_t segment = 0;  // index of the line in the package
  double start = 0;
  double end = 0;
  std::string source;
  std::string speaker;  // the voice that said it, when the recording's voices were separated
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> marks;  // byte ranges of the matched words
};

// How far a refresh is: recordings examined out of those found, and how many of them the index
// did not hold yet. Read from other threads.
struct IndexProgress {
  std::atomic<std::uint32_t> done{0};
  std::atomic<std::uint32_t> total{0};
  std::atomic<std::uint32_t> unread{0};
};

using IndexDestinations = std::array<std::filesystem::path, 2>;

class SearchIndex {
 public:
  // Opens the index file, creating it owner-only, or building it anew when it is damaged or of
  // another schema.
  explicit SearchIndex(std::filesystem::path file);
  ~SearchIndex();
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  // Brings the index in line with both folders: new and changed packages are read, entries of
  // recordings that are gone are dropped. An unconfigured or unreadable folder keeps its entries;
  // a missing one has none. Returns the numbers of the folders that could not be read.
  std::vector<std::uint32_t> refresh(const IndexDestinations& destinations, IndexProgress* progress = nullptr,
                                     const std::function<bool()>& cancel = {});

  // The same for one recording, right after its package was published.
  void refreshRecording(const IndexDestinations& destinations, const std::filesystem::path& wav);

  // The lines that hold every word and phrase of the query: the last matches read (recordings are
  // read oldest first), as many as the limit, shown newest recording first and each recording's
  // lines in order; folder 0 means both. Lines whose recording or package changed since they
  // were read are left out.
  std::vector<SearchHit> search(std::string_view query, std::uint32_t folder, std::uint32_t limit);

  // The index was found damaged and built anew since the last refresh: it is empty until the
  // next one.
  bool needsRefresh() const { return rebuilt_; }

  // How many recordings have lines in the index.
  std::uint32_t indexedRecordings();

 private:
  struct Found;
  struct Stored;

  static Stored storedRow(const Statement& row);
  void open();
  void connect();
  void rebuild();
  void update(const Found& found, const Stored* stored);
  void forget(std::int64_t recording);
  template <class Work>
  auto guarded(Work&& work);

  std::filesystem::path file_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<Stemmer> stemmer_;
  bool rebuilt_ = false;
};

// Refreshes the index, then searches it; once more when the search found the index damaged.
std::vector<SearchHit> currentHits(SearchIndex& index, const IndexDestinations& destinations,
                                   std::string_view query, std::uint32_t folder, std::uint32_t limit,
                                   std::vector<std::uint32_t>& unavailable);

// The index of this user: "Index" in the private application-data folder.
std::filesystem::path searchIndexLocation();

}  // namespace purrnote
