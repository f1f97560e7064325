#include "storage/transcript_package.h"

#include <windows.h>

#include <cmath>

#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/publish.h"
#include "storage/result_json.h"
#include "storage/sha256.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr const char* unreadableResult = "Не удалось прочитать файл результата.";
constexpr ULONGLONG largestResultFile = 32 * 1024 * 1024;
constexpr const wchar_t* packageFiles[] = {L"transcript.txt", L"transcript.srt", L"transcript.json"};

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

const std::string* stringMember(const nlohmann::json& json, const char* key) {
  const auto found = json.find(key);
  return found != json.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

std::optional<double> numberMember(const nlohmann::json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::optional<Segment> storedSegment(const nlohmann::json& item, bool stereo, double duration) {
  if (!item.is_object()) return std::nullopt;
  const std::optional<double> start = numberMember(item, "start");
  const std::optional<double> end = numberMember(item, "end");
  const std::string* source = stringMember(item, "source");
  const std::string* text = stringMember(item, "text");
  const auto review = item.find("reviewRequired");
  if (!start || !end || !source || !text || review == item.end() || !review->is_boolean())
    return std::nullopt;
  if (!std::isfinite(*start) || !std::isfinite(*end) || *start < 0 || *start >= *end ||
      *end > duration + 0.001)
    return std::nullopt;
  const bool sourceFits = stereo ? (*source == "microphone" || *source == "mac") : *source == "mono";
  if (!sourceFits || blank(*text)) return std::nullopt;
  return Segment{*start, *end, *text, *source};
}

bool sameFiles(const TranscriptContent& content, const std::string& text, const std::string& srt,
               bool macLabels) {
  return transcriptText(content.segments, false, macLabels, content.caveat) == text &&
         transcriptText(content.segments, true, macLabels, content.caveat) == srt;
}

}  // namespace

void exportDraft(const std::filesystem::path& directory, const TranscriptDraft& draft,
                 const StagedPackage& staged) {
  // Without replacing, the move fails when a package is already there.
  publishNewFolder(
      directory,
      [&](const std::filesystem::path& staging) {
        writeText(staging / packageFiles[0], transcriptText(draft.segments, false, false, {}));
        writeText(staging / packageFiles[1], transcriptText(draft.segments, true, false, {}));
        writeText(staging / packageFiles[2],
                  transcriptJSON(draft.segments, draft.duration, draft.sourceSHA256, draft.stereo,
                                 draft.model, draft.modelRevision));
        if (staged) staged(staging);
      },
      "Папка транскрипта уже есть или недоступна.");
}

std::string readResultFile(const std::filesystem::path& path) {
  // Backup semantics let a folder in a result file's place open too, so it reads as empty below
  // instead of failing the open.
  const File file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    if (notFound(GetLastError())) return {};
    fail(unreadableResult);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    fail(unreadableResult);
  const ULONGLONG size = (ULONGLONG{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || size == 0 || size > largestResultFile) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  DWORD got = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(size), &got, nullptr) || got != size)
    fail(unreadableResult);
  return bytes;
}

std::optional<File> resultDirectory(const std::filesystem::path& directory) {
  File folder(CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr));
  if (!folder) {
    if (notFound(GetLastError())) return std::nullopt;
    fail("Папка результата недоступна.");
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || listedAsLink(directory))
    fail("Папка результата недоступна.");
  return folder;
}

std::optional<TranscriptContent> readTranscript(const std::filesystem::path& jsonFile,
                                                const std::string& sourceSHA256, const WavInfo& info) {
  const std::string bytes = readResultFile(jsonFile);
  if (bytes.empty()) return std::nullopt;
  nlohmann::json json;
  try {
    json = parseResult(bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!matchesLayout(json, sourceSHA256, info)) return std::nullopt;

  TranscriptContent content;
  content.stereo = *stringMember(json, "layout") == "purrnote-stereo";
  content.duration = *numberMember(json, "duration");
  const auto segments = json.find("segments");
  if (segments == json.end() || !segments->is_array() || segments->empty()) return std::nullopt;
  for (const nlohmann::json& item : *segments) {
    std::optional<Segment> segment = storedSegment(item, content.stereo, content.duration);
    if (!segment) return std::nullopt;
    content.segments.push_back(std::move(*segment));
  }
  const std::string* caveat = stringMember(json, "caveat");
  if (!caveat || caveat->empty() || !stringMember(json, "model") || !stringMember(json, "modelRevision"))
    return std::nullopt;
  content.caveat = *caveat;
  content.sourceSHA256 = sourceSHA256;
  content.macLabels = false;
  return content;
}

int transcriptPackage(const std::filesystem::path& directory, const std::string& sourceSHA256,
                      const WavInfo& info, TranscriptContent* out) {
  std::optional<TranscriptContent> content = readTranscript(directory / packageFiles[2], sourceSHA256, info);
  if (!content) return noTranscript;
  const std::string text = readResultFile(directory / packageFiles[0]);
  const std::string srt = readResultFile(directory / packageFiles[1]);
  if (!sameFiles(*content, text, srt, false)) {
    if (!sameFiles(*content, text, srt, true)) return incompleteTranscript;
    content->macLabels = true;
  }
  if (out) *out = std::move(*content);
  return completeTranscript;
}

bool hasCompleteTranscript(const std::filesystem::path& directory, const std::string& sourceSHA256,
                           TranscriptContent* out) {
  try {
    const std::optional<File> held = resultDirectory(directory);
    return held && transcriptPackage(directory, sourceSHA256, WavInfo{}, out) == completeTranscript;
  } catch (const std::exception&) {
    return false;
  }
}

std::wstring savedTranscript(const std::filesystem::path& audio, bool recording, TranscriptContent* out) {
  const std::filesystem::path transcripts = audio.parent_path() / L"Transcripts";
  if (GetFileAttributesW(transcripts.c_str()) == INVALID_FILE_ATTRIBUTES && notFound(GetLastError()))
    return {};
  const File source(CreateFileW(audio.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source) {
    if (notFound(GetLastError())) return {};
    fail(fileUnavailable);
  }
  realDirectory(transcripts);
  const std::string sha = hashHandle(source.get(), {}, nullptr);
  if (recording && hasCompleteTranscript(transcripts, sha, out)) return transcripts.wstring();
  const std::filesystem::path byContent = transcripts / utf16(sha);
  if (hasCompleteTranscript(byContent, sha, out)) return byContent.wstring();
  return {};
}

bool hasPackageFiles(const std::filesystem::path& recording) {
  const std::filesystem::path folder = recording.parent_path() / L"Transcripts";
  for (const wchar_t* name : {L"transcript.json", L"transcript.txt", L"transcript.srt"}) {
    const DWORD attributes = GetFileAttributesW((folder / name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      return false;
  }
  return true;
}

}  // namespace purrnote
