// Keeping the search index in line with the packages on disk, and answering queries from it.
#include "search/index.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "foundation/errors.h"
#include "foundation/text.h"
#include "library/listing.h"
#include "library/titles.h"
#include "search/database.h"
#include "search/query.h"
#include "search/word_tokenizer.h"
#include "search/words.h"
#include "speakers/review.h"
#include "speakers/speaker_analysis.h"
#include "storage/files.h"
#include "storage/result_json.h"
#include "storage/sha256.h"
#include "storage/transcript_package.h"

namespace purrnote {

namespace {

// Raised whenever the tables change meaning; an index of another version is built anew.
constexpr int schemaVersion = 1;
// A line's row number is its recording's number shifted by this, plus the line's index.
constexpr int lineBits = 20;
constexpr std::size_t maximumLines = std::size_t{1} << lineBits;
// Packages read per transaction while building: readers see progress, writes stay few.
constexpr int batchSize = 64;

constexpr char schema[] = R"(
CREATE TABLE recordings(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  folder INTEGER NOT NULL,
  ownFolder INTEGER NOT NULL,
  time INTEGER NOT NULL,
  wavStamp TEXT NOT NULL,
  sha TEXT NOT NULL,
  titleStamp TEXT NOT NULL,
  title TEXT NOT NULL,
  packageStamp TEXT NOT NULL,
  lines INTEGER NOT NULL);
CREATE INDEX recordingsByTime ON recordings(time);
CREATE VIRTUAL TABLE lines USING fts5(text, start UNINDEXED, end UNINDEXED, source UNINDEXED,
  speaker UNINDEXED, tokenize='purrnote', columnsize=0);
PRAGMA user_version = 1;
)";

std::int64_t ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

FILETIME fileTime(std::int64_t ticks) {
  const auto value = static_cast<std::uint64_t>(ticks);
  return {static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
}

// How the file at a path looks: size, creation and last write; empty when nothing (or a link or
// folder) is there. Equal stamps mean the file was neither replaced nor written since: a write
// moves the last-write time, a replacement brings its own creation time. Attributes alone are
// read, since opening every file of every package costs most of a refresh.
std::string stamp(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return {};
  char text[80];
  std::snprintf(text, sizeof text, "%08lx%08lx-%08lx%08lx-%08lx%08lx", data.nFileSizeHigh, data.nFileSizeLow,
                data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime,
                data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
  return text;
}

// The three files of a package together; empty when its transcript.json is not there.
std::string packageStamp(const std::filesystem::path& directory) {
  std::string json = stamp(directory / L"transcript.json");
  if (json.empty()) return {};
  return json + "/" + stamp(directory / L"transcript.txt") + "/" + stamp(directory / L"transcript.srt");
}

// The speaker file of a recording's source, beside the WAV.
std::filesystem::path speakerFile(const std::filesystem::path& wav, const std::string& sha) {
  return wav.parent_path() / L"Speakers" / utf16(sha) / L"diarization.json";
}

// The package's files and the speaker file: what the lines were read from.
std::string sourcesStamp(const std::filesystem::path& wav, const std::filesystem::path& directory,
                         const std::string& sha) {
  std::string package = packageStamp(directory);
  return package.empty() ? package : package + "|" + stamp(speakerFile(wav, sha));
}

// Which voice said each line, as the speaker review numbers them, when the recording's voices
// were separated; empty otherwise (the line's source is shown then).
std::vector<std::string> speakerLabels(const std::filesystem::path& wav, const TranscriptContent& content) {
  try {
    const std::string text = readResultFile(speakerFile(wav, content.sourceSHA256));
    if (text.empty()) return {};
    const SpeakerAnalysis analysis = analysisFromFile(parse(text), content);
    return reviewSpeakers(analysis, content.segments, {}).labels;
  } catch (const std::exception&) {
    return {};
  }
}

// The digest a package names as its source, for a recording's own package, whose folder holds
// one recording only; empty when there is no readable transcript.json.
std::string namedSource(const std::filesystem::path& directory) {
  try {
    const nlohmann::json json = parseResult(readResultFile(directory / L"transcript.json"));
    const auto source = json.find("sourceSHA256");
    return source != json.end() && source->is_string() ? source->get<std::string>() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::filesystem::path packageDirectory(const std::filesystem::path& wav, bool ownFolder,
                                       const std::string& sha) {
  const std::filesystem::path transcripts = wav.parent_path() / L"Transcripts";
  return ownFolder ? transcripts : transcripts / utf16(sha);
}

void removeIfThere(const std::filesystem::path& path) {
  if (!DeleteFileW(path.c_str()) && !notFound(GetLastError()))
    failWithLastError("Индекс поиска занят другой программой. Закройте её и повторите поиск.");
}

// A title file that cannot be examined leaves the recording shown under its date, as in the list.
std::wstring titleOf(const std::filesystem::path& wav) {
  try {
    return recordingTitle(wav);
  } catch (const std::exception&) {
    return {};
  }
}

void markedText(std::string_view highlighted, SearchHit& hit) {
  std::size_t open = 0;
  for (const char c : highlighted) {
    if (c == '\x01') {
      open = hit.text.size();
    } else if (c == '\x02') {
      hit.marks.emplace_back(open, hit.text.size());
    } else {
      hit.text += c;
    }
  }
}

}  // namespace

// A recording as the folder scan found it.
struct SearchIndex::Found {
  std::filesystem::path wav;  // long-path form, as the scan produced it
  std::wstring key;           // display path: what the index stores
  std::uint32_t folder = 0;
  bool ownFolder = false;
  FILETIME time{};
};

// A recording as the index holds it.
struct SearchIndex::Stored {
  std::int64_t id = 0;
  std::uint32_t folder = 0;
  std::string wavStamp;
  std::string sha;
  std::string titleStamp;
  std::string packageStamp;
};

// id, folder, wavStamp, sha, titleStamp, packageStamp: the columns every read of a row starts with.
SearchIndex::Stored SearchIndex::storedRow(const Statement& row) {
  return {row.integer(0), static_cast<std::uint32_t>(row.integer(1)), row.text(2), row.text(3), row.text(4),
          row.text(5)};
}

SearchIndex::SearchIndex(std::filesystem::path file)
    : file_(std::move(file)), stemmer_(std::make_unique<Stemmer>()) {
  open();
}

SearchIndex::~SearchIndex() = default;

void SearchIndex::open() {
  try {
    connect();
  } catch (const DatabaseFailure& failure) {
    if (!failure.damaged()) throw;
    rebuild();
  }
}

void SearchIndex::connect() {
  database_.reset();
  ensurePrivateDirectory(file_.parent_path());
  // The index is created by us, owner-only; SQLite's journal files inherit the folder's access.
  // Another connection may create it at the same moment.
  if (GetFileAttributesW(file_.c_str()) == INVALID_FILE_ATTRIBUTES && notFound(GetLastError())) {
    try {
      newPrivateFile(file_, FILE_SHARE_READ | FILE_SHARE_WRITE);
    } catch (const std::exception&) {
      if (GetFileAttributesW(file_.c_str()) == INVALID_FILE_ATTRIBUTES) throw;
    }
  }
  auto database = std::make_unique<Database>(file_);
  registerWordTokenizer(*database);
  database->execute("PRAGMA journal_mode = WAL");
  database->execute("PRAGMA synchronous = NORMAL");
  // Inside one transaction, so that of two connections opening a new index one creates the
  // tables and the other finds them.
  Transaction transaction(*database);
  Statement version(*database, "PRAGMA user_version");
  version.step();
  const std::int64_t found = version.integer(0);
  version.reset();
  if (found == 0) {
    Statement tables(*database, "SELECT count(*) FROM sqlite_master");
    tables.step();
    const bool empty = tables.integer(0) == 0;
    tables.reset();
    if (!empty) throw DatabaseFailure(SQLITE_CORRUPT);
    database->execute(schema);
  } else if (found != schemaVersion) {
    throw DatabaseFailure(SQLITE_NOTADB);
  }
  transaction.commit();
  database_ = std::move(database);
}

void SearchIndex::rebuild() {
  rebuilt_ = true;
  database_.reset();
  // Emptied in place, so that other connections (the panel's other worker, a command line)
  // keep a file to read; only when SQLite cannot even do that is the file removed.
  try {
    Database database(file_);
    check(sqlite3_db_config(database.get(), SQLITE_DBCONFIG_RESET_DATABASE, 1, nullptr));
    database.execute("VACUUM");
    check(sqlite3_db_config(database.get(), SQLITE_DBCONFIG_RESET_DATABASE, 0, nullptr));
  } catch (const DatabaseFailure&) {
    for (const wchar_t* suffix : {L"-wal", L"-shm", L""}) removeIfThere(file_.wstring() + suffix);
  }
  connect();
}

// Runs work; a damaged index is built anew and the work done once more on the new one.
template <class Work>
auto SearchIndex::guarded(Work&& work) {
  try {
    return work();
  } catch (const DatabaseFailure& failure) {
    if (!failure.damaged()) throw;
    rebuild();
    return work();
  }
}

std::vector<std::uint32_t> SearchIndex::refresh(const IndexDestinations& destinations,
                                                IndexProgress* progress,
                                                const std::function<bool()>& cancel) {
  rebuilt_ = false;
  std::vector<Found> found;
  std::set<std::wstring> keys;
  std::array<bool, 2> scanned{};
  std::vector<std::uint32_t> unavailable;
  for (std::uint32_t number = 1; number <= 2; ++number) {
    const std::filesystem::path& destination = destinations[number - 1];
    if (destination.empty()) {
      unavailable.push_back(number);
      continue;
    }
    if (GetFileAttributesW(destination.c_str()) == INVALID_FILE_ATTRIBUTES && notFound(GetLastError())) {
      scanned[number - 1] = true;
      continue;
    }
    try {
      const std::filesystem::path folder = checkedDirectory(destination);
      for (FoundRecording& recording : recordingsIn(folder)) {
        std::wstring key = displayPath(recording.path);
        // Both destinations may be one folder: its recordings count once, as the first's.
        if (!keys.insert(key).second) continue;
        const bool ownFolder = recording.path.parent_path() != folder;
        found.push_back({std::move(recording.path), std::move(key), number, ownFolder, recording.time});
      }
      scanned[number - 1] = true;
    } catch (const std::exception&) {
      unavailable.push_back(number);
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return ticks(a.time) < ticks(b.time); });
  if (progress) {
    progress->total = static_cast<std::uint32_t>(found.size());
    progress->done = 0;
  }
  guarded([&] {
    std::map<std::wstring, Stored> stored;
    {
      Statement rows(*database_,
                     "SELECT id, folder, wavStamp, sha, titleStamp, packageStamp, path FROM recordings");
      while (rows.step()) stored[utf16(rows.text(6))] = storedRow(rows);
    }
    if (progress) {
      std::uint32_t unread = 0;
      for (const Found& recording : found) unread += stored.contains(recording.key) ? 0 : 1;
      progress->unread = unread;
    }
    int pending = 0;
    Transaction transaction(*database_);
    for (const Found& recording : found) {
      if (cancel && cancel()) break;
      const auto at = stored.find(recording.key);
      update(recording, at == stored.end() ? nullptr : &at->second);
      if (progress) ++progress->done;
      if (++pending == batchSize) {
        transaction.checkpoint();
        pending = 0;
      }
    }
    for (const auto& [key, row] : stored)
      if (row.folder >= 1 && row.folder <= 2 && scanned[row.folder - 1] && !keys.contains(key))
        forget(row.id);
    transaction.commit();
  });
  return unavailable;
}

void SearchIndex::refreshRecording(const IndexDestinations& destinations, const std::filesystem::path& wav) {
  // Paths are compared in the final form the folder scan gives them.
  std::filesystem::path parent;
  try {
    parent = checkedDirectory(wav.parent_path());
  } catch (const std::exception&) {
    return;
  }
  const std::filesystem::path file = parent / wav.filename();
  for (std::uint32_t number = 1; number <= 2; ++number) {
    if (destinations[number - 1].empty()) continue;
    std::filesystem::path folder;
    try {
      folder = checkedDirectory(destinations[number - 1]);
    } catch (const std::exception&) {
      continue;
    }
    const bool loose = parent == folder;
    if (!loose && parent.parent_path() != folder) continue;
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!wavFile(file, attributes)) return;
    const FILETIME time = (attributes.ftCreationTime.dwLowDateTime | attributes.ftCreationTime.dwHighDateTime)
                              ? attributes.ftCreationTime
                              : attributes.ftLastWriteTime;
    const Found found{file, displayPath(file), number, !loose, time};
    guarded([&] {
      std::optional<Stored> stored;
      {
        Statement row(
            *database_,
            "SELECT id, folder, wavStamp, sha, titleStamp, packageStamp FROM recordings WHERE path = ?1");
        row.bind(1, utf8(found.key));
        if (row.step()) stored = storedRow(row);
        while (row.step()) {
        }
      }
      Transaction transaction(*database_);
      update(found, stored ? &*stored : nullptr);
      transaction.commit();
    });
    return;
  }
}

void SearchIndex::update(const Found& found, const Stored* stored) {
  const std::string wavStamp = stamp(found.wav);
  if (wavStamp.empty()) {
    if (stored) forget(stored->id);
    return;
  }
  const std::string titleStamp = stamp(titlePath(found.wav));
  // The recording's own package names its source; a loose file's package is found by the file's
  // digest, computed once for each state of the file.
  // A recording's own package is trusted to name its source when first seen; once the file has
  // changed since it was indexed, only its digest tells whether the package still belongs to it.
  std::string sha;
  const bool changed = stored && stored->wavStamp != wavStamp;
  if (stored && !changed) {
    sha = stored->sha;
  } else if (!found.ownFolder || changed) {
    try {
      sha = hashFile(found.wav, {});
    } catch (const std::exception&) {
      if (stored) forget(stored->id);
      return;
    }
  }
  if (found.ownFolder && sha.empty()) sha = namedSource(packageDirectory(found.wav, true, sha));
  const std::filesystem::path directory = packageDirectory(found.wav, found.ownFolder, sha);
  const std::string package = sha.empty() ? std::string() : sourcesStamp(found.wav, directory, sha);
  if (stored && stored->wavStamp == wavStamp && stored->packageStamp == package &&
      stored->folder == found.folder) {
    if (stored->titleStamp != titleStamp) {
      Statement title(*database_, "UPDATE recordings SET title = ?1, titleStamp = ?2 WHERE id = ?3");
      title.bind(1, utf8(titleOf(found.wav))).bind(2, titleStamp).bind(3, stored->id).step();
    }
    return;
  }
  TranscriptContent content;
  const bool complete = !package.empty() && hasCompleteTranscript(directory, sha, &content);
  const std::wstring title = titleOf(found.wav);
  Statement row(
      *database_,
      "INSERT INTO recordings(path, folder, ownFolder, time, wavStamp, sha, titleStamp, title, packageStamp, "
      "lines)"
      " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT(path) DO UPDATE SET folder = ?2,"
      " ownFolder = ?3, time = ?4, wavStamp = ?5, sha = ?6, titleStamp = ?7, title = ?8, packageStamp = ?9,"
      " lines = ?10 RETURNING id");
  row.bind(1, utf8(found.key))
      .bind(2, static_cast<std::int64_t>(found.folder))
      .bind(3, static_cast<std::int64_t>(found.ownFolder))
      .bind(4, ticks(found.time))
      .bind(5, wavStamp)
      .bind(6, sha)
      .bind(7, titleStamp)
      .bind(8, utf8(title))
      .bind(9, package)
      .bind(10, static_cast<std::int64_t>(complete ? content.segments.size() : 0));
  row.step();
  const std::int64_t id = row.integer(0);
  while (row.step()) {
  }
  Statement clear(*database_, "DELETE FROM lines WHERE rowid >= ?1 AND rowid < ?2");
  clear.bind(1, id << lineBits).bind(2, (id + 1) << lineBits).step();
  if (!complete) return;
  const std::vector<std::string> speakers = speakerLabels(found.wav, content);
  Statement line(*database_,
                 "INSERT INTO lines(rowid, text, start, end, source, speaker)"
                 " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  for (std::size_t index = 0; index < content.segments.size() && index < maximumLines; ++index) {
    const Segment& segment = content.segments[index];
    line.bind(1, (id << lineBits) + static_cast<std::int64_t>(index))
        .bind(2, segment.text)
        .bind(3, segment.start)
        .bind(4, segment.end)
        .bind(5, segment.source)
        .bind(6, index < speakers.size() ? std::string_view(speakers[index]) : std::string_view());
    line.step();
  }
}

void SearchIndex::forget(std::int64_t recording) {
  Statement clear(*database_, "DELETE FROM lines WHERE rowid >= ?1 AND rowid < ?2");
  clear.bind(1, recording << lineBits).bind(2, (recording + 1) << lineBits).step();
  Statement row(*database_, "DELETE FROM recordings WHERE id = ?1");
  row.bind(1, recording).step();
}

std::vector<SearchHit> SearchIndex::search(std::string_view query, std::uint32_t folder,
                                           std::uint32_t limit) {
  const std::string expression = matchExpression(query, *stemmer_);
  if (expression.empty() || limit == 0) return {};
  return guarded([&] {
    // First the lines, by their recordings' time, then the marked text of only those shown.
    struct Candidate {
      std::int64_t line;
      std::int64_t recording;
    };
    std::vector<Candidate> candidates;
    {
      // Rows are read newest first without sorting every match: recordings are numbered in the
      // order they were read, and a refresh reads them oldest first.
      Statement lines(*database_,
                      "SELECT l.rowid, r.id FROM lines l JOIN recordings r ON r.id = (l.rowid >> 20)"
                      " WHERE l.lines MATCH ?1 AND (?2 = 0 OR r.folder = ?2) ORDER BY l.rowid DESC LIMIT ?3");
      lines.bind(1, expression)
          .bind(2, static_cast<std::int64_t>(folder))
          .bind(3, static_cast<std::int64_t>(limit));
      while (lines.step()) candidates.push_back({lines.integer(0), lines.integer(1)});
    }
    std::vector<SearchHit> hits;
    std::map<std::int64_t, std::optional<SearchHit>> recordings;
    Statement recording(*database_,
                        "SELECT path, ownFolder, title, time, folder, wavStamp, sha, packageStamp FROM "
                        "recordings WHERE id = ?1");
    Statement line(*database_,
                   "SELECT highlight(lines, 0, char(1), char(2)), start, end, source, speaker FROM lines"
                   " WHERE lines MATCH ?1 AND rowid = ?2");
    for (const Candidate& candidate : candidates) {
      auto known = recordings.find(candidate.recording);
      if (known == recordings.end()) {
        std::optional<SearchHit> base;
        recording.bind(1, candidate.recording);
        if (recording.step()) {
          const std::filesystem::path wav = longPathForm(utf16(recording.text(0)));
          const bool ownFolder = recording.integer(1) != 0;
          // A recording written, replaced or moved since, or a package changed: shown no more
          // until the next refresh has read it again.
          if (stamp(wav) == recording.text(5) &&
              sourcesStamp(wav, packageDirectory(wav, ownFolder, recording.text(6)), recording.text(6)) ==
                  recording.text(7)) {
            base.emplace();
            base->wav = utf16(recording.text(0));
            base->id = hashBytes(utf8(base->wav));
            base->ownFolder = ownFolder;
            base->title = utf16(recording.text(2));
            base->time = fileTime(recording.integer(3));
            base->folder = static_cast<std::uint32_t>(recording.integer(4));
          }
          while (recording.step()) {
          }
        }
        known = recordings.emplace(candidate.recording, std::move(base)).first;
      }
      if (!known->second) continue;
      line.bind(1, expression).bind(2, candidate.line);
      if (line.step()) {
        SearchHit hit = *known->second;
        markedText(line.text(0), hit);
        // A line's row number holds its index in the package in the low bits.
        hit.segment = static_cast<std::size_t>(candidate.line & ((std::int64_t{1} << lineBits) - 1));
        hit.start = line.number(1);
        hit.end = line.number(2);
        hit.source = line.text(3);
        hit.speaker = line.text(4);
        hits.push_back(std::move(hit));
        while (line.step()) {
        }
      }
    }
    // Each recording's lines in the order they were said, the newest recording first.
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
      if (ticks(a.time) != ticks(b.time)) return ticks(a.time) > ticks(b.time);
      if (a.wav != b.wav) return a.wav < b.wav;
      return a.segment < b.segment;
    });
    return hits;
  });
}

std::uint32_t SearchIndex::indexedRecordings() {
  return guarded([&] {
    Statement count(*database_, "SELECT count(*) FROM recordings WHERE lines > 0");
    count.step();
    const auto value = static_cast<std::uint32_t>(count.integer(0));
    count.reset();
    return value;
  });
}

std::vector<SearchHit> currentHits(SearchIndex& index, const IndexDestinations& destinations,
                                   std::string_view query, std::uint32_t folder, std::uint32_t limit,
                                   std::vector<std::uint32_t>& unavailable) {
  unavailable = index.refresh(destinations);
  std::vector<SearchHit> hits = index.search(query, folder, limit);
  if (!index.needsRefresh()) return hits;
  unavailable = index.refresh(destinations);
  return index.search(query, folder, limit);
}

std::filesystem::path searchIndexLocation() {
  return applicationData() / L"Index" / L"search.sqlite3";
}

}  // namespace purrnote
