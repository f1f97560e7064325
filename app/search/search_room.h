// The panel's search over every transcript: an indexing worker that keeps the search index in
// line with both folders, a query worker that answers what the search box holds, and the newest
// answer for the panel. Workers post searchAnsweredMessage; the panel thread reads the answer.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/index.h"

namespace purrnote {

// What the search area shows.
struct SearchAnswer {
  std::wstring query;  // the text the hits answer
  std::vector<SearchHit> hits;
  std::uint32_t indexed = 0;  // while the index is being built: recordings read so far
  std::uint32_t total = 0;    // … of those found; 0 when no build runs
  std::wstring failure;       // the index could not be opened or read
};

// The line above the hits: the build's progress, the failure, "Ничего не найдено." or nothing.
std::wstring searchNote(const SearchAnswer& answer);

class SearchRoom {
 public:
  SearchRoom() = default;
  ~SearchRoom();
  SearchRoom(const SearchRoom&) = delete;
  SearchRoom& operator=(const SearchRoom&) = delete;

  // Starts both workers on this index file; they post to the panel window.
  void start(HWND panel, std::filesystem::path indexFile);
  // Ends and joins both workers; a running refresh stops after its current recording.
  void stop();

  // Asks for the whole index to follow both folders (the panel shown, a move, a rename, a folder
  // changed); a refresh already asked for is replaced.
  void refresh(const IndexDestinations& destinations);
  // Asks for one recording whose package was just published.
  void published(const IndexDestinations& destinations, const std::filesystem::path& wav);
  // What the search box holds now; an empty text clears the answer at once.
  void ask(const std::wstring& text);

  // The newest answer; on the panel thread, after searchAnsweredMessage.
  SearchAnswer answer() const;
  // Keeps the newest answer as the one the panel shows, until the next.
  void takeAnswer() { shown_ = answer(); }
  const SearchAnswer& shown() const { return shown_; }
  const std::wstring& asked() const { return asked_; }

 private:
  void indexLoop();
  void answerLoop();
  void post() const;
  bool stopping() const;

  HWND panel_ = nullptr;
  std::filesystem::path indexFile_;
  std::wstring asked_;  // panel thread only
  SearchAnswer shown_;  // panel thread only

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool refreshWanted_ = false;
  IndexDestinations destinations_;
  std::vector<std::filesystem::path> publishedWavs_;
  std::wstring query_;
  std::uint64_t queryGeneration_ = 0;
  std::uint64_t indexGeneration_ = 0;  // raised after every change the index went through
  SearchAnswer answer_;
  IndexProgress progress_;
  bool building_ = false;

  std::thread indexer_;
  std::thread querier_;
};

}  // namespace purrnote
