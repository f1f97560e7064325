// The search workers: one keeps the index current, the other answers the search box.
#include "app/search/search_room.h"

#include <algorithm>
#include <chrono>

#include "app/messages.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

// "1 200": groups of three digits, as people read counts.
std::wstring grouped(std::uint32_t number) {
  std::wstring digits = std::to_wstring(number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), L" ");
  return digits;
}

constexpr std::uint32_t answerLimit = 100;

}  // namespace

std::wstring searchNote(const SearchAnswer& answer) {
  if (!answer.failure.empty()) return answer.failure;
  if (answer.total > 0)
    return L"Индекс строится: " + grouped(answer.indexed) + L" из " + grouped(answer.total) + L" записей";
  if (!answer.query.empty() && answer.hits.empty()) return L"Ничего не найдено.";
  return {};
}

SearchRoom::~SearchRoom() {
  stop();
}

void SearchRoom::start(HWND panel, std::filesystem::path indexFile) {
  if (indexer_.joinable()) return;
  panel_ = panel;
  indexFile_ = std::move(indexFile);
  stop_ = false;
  indexer_ = std::thread([this] { indexLoop(); });
  querier_ = std::thread([this] { answerLoop(); });
}

void SearchRoom::stop() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (indexer_.joinable()) indexer_.join();
  if (querier_.joinable()) querier_.join();
}

void SearchRoom::refresh(const IndexDestinations& destinations) {
  {
    const std::lock_guard lock(mutex_);
    refreshWanted_ = true;
    destinations_ = destinations;
  }
  changed_.notify_all();
}

void SearchRoom::published(const IndexDestinations& destinations, const std::filesystem::path& wav) {
  {
    const std::lock_guard lock(mutex_);
    destinations_ = destinations;
    publishedWavs_.push_back(wav);
  }
  changed_.notify_all();
}

void SearchRoom::ask(const std::wstring& text) {
  asked_ = text;
  if (text.empty()) shown_ = {};
  {
    const std::lock_guard lock(mutex_);
    query_ = text;
    ++queryGeneration_;
    if (text.empty()) answer_.hits.clear(), answer_.query.clear();
  }
  changed_.notify_all();
}

SearchAnswer SearchRoom::answer() const {
  const std::lock_guard lock(mutex_);
  SearchAnswer answer = answer_;
  // Only a refresh that has recordings to read for the first time builds the index; one that
  // finds it current goes unmentioned.
  if (building_ && progress_.unread > 0) {
    answer.indexed = progress_.done;
    answer.total = progress_.total;
  }
  return answer;
}

void SearchRoom::post() const {
  if (panel_) PostMessageW(panel_, searchAnsweredMessage, 0, 0);
}

bool SearchRoom::stopping() const {
  const std::lock_guard lock(mutex_);
  return stop_;
}

void SearchRoom::indexLoop() {
  std::unique_ptr<SearchIndex> index;
  std::uint64_t lastPost = 0;
  std::uint64_t retryDelayMs = 0;
  for (;;) {
    bool full = false;
    IndexDestinations destinations;
    std::vector<std::filesystem::path> wavs;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || refreshWanted_ || !publishedWavs_.empty(); });
      if (stop_) return;
      full = std::exchange(refreshWanted_, false);
      wavs = std::exchange(publishedWavs_, {});
      destinations = destinations_;
      building_ = full;
    }
    try {
      if (!index) index = std::make_unique<SearchIndex>(indexFile_);
      for (const auto& wav : wavs) index->refreshRecording(destinations, wav);
      if (full) {
        // Progress is shown while the refresh runs; a message a second keeps the count moving.
        index->refresh(destinations, &progress_, [&] {
          const std::uint64_t now = GetTickCount64();
          if (now - lastPost >= 1000) {
            lastPost = now;
            post();
          }
          return stopping();
        });
      }
      const std::lock_guard lock(mutex_);
      answer_.failure.clear();
      retryDelayMs = 0;
    } catch (const std::exception& error) {
      // The next round opens the index afresh. A failure is often passing (another program or
      // connection holding the file), so the same work is tried again after a pause that
      // grows, instead of waiting for the next publication or refresh.
      index.reset();
      retryDelayMs = std::min<std::uint64_t>(retryDelayMs == 0 ? 500 : retryDelayMs * 2, 30000);
      const std::lock_guard lock(mutex_);
      answer_.failure = utf16(error.what());
    }
    {
      const std::lock_guard lock(mutex_);
      building_ = false;
      ++indexGeneration_;
    }
    changed_.notify_all();
    post();
    if (retryDelayMs != 0) {
      std::unique_lock lock(mutex_);
      if (changed_.wait_for(lock, std::chrono::milliseconds(retryDelayMs), [&] { return stop_; })) return;
      refreshWanted_ = refreshWanted_ || full;
      publishedWavs_.insert(publishedWavs_.end(), wavs.begin(), wavs.end());
    }
  }
}

void SearchRoom::answerLoop() {
  std::unique_ptr<SearchIndex> index;
  std::uint64_t answeredQuery = 0, answeredIndex = 0;
  // The last answer failed on this side (the index could not be opened or read): it is asked
  // again after a pause even when nothing else changes.
  bool retry = false;
  for (;;) {
    std::wstring query;
    {
      std::unique_lock lock(mutex_);
      const auto due = [&] {
        return stop_ || queryGeneration_ != answeredQuery ||
               (indexGeneration_ != answeredIndex && !query_.empty());
      };
      if (retry)
        changed_.wait_for(lock, std::chrono::milliseconds(500), due);
      else
        changed_.wait(lock, due);
      if (stop_) return;
      retry = false;
      answeredQuery = queryGeneration_;
      answeredIndex = indexGeneration_;
      query = query_;
    }
    if (query.empty()) {
      post();
      continue;
    }
    SearchAnswer found;
    found.query = query;
    try {
      if (!index) index = std::make_unique<SearchIndex>(indexFile_);
      found.hits = index->search(utf8(query), 0, answerLimit);
    } catch (const std::exception& error) {
      index.reset();
      found.failure = utf16(error.what());
      retry = true;
    }
    {
      const std::lock_guard lock(mutex_);
      // A newer text was typed meanwhile: this answer is already out of date.
      if (answeredQuery != queryGeneration_) continue;
      if (found.failure.empty()) found.failure = answer_.failure;
      answer_ = std::move(found);
    }
    post();
  }
}

}  // namespace purrnote
