// Recording folders, snapshots and injected file-call failures for the tests of moves.
#include "tests/library/move_fixture.h"

#include "library/move_steps.h"
#include "library/titles.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "tests/support/wav_fixtures.h"

namespace purrnote::testing {

namespace {

InjectedCalls* current = nullptr;
const MoveCalls direct;

HANDLE WINAPI createFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE model) {
  if (current->fails("open")) return INVALID_HANDLE_VALUE;
  return direct.createFile(path, access, share, security, disposition, flags, model);
}
BOOL WINAPI createDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  return !current->fails("create folder") && direct.createDirectory(path, security);
}
BOOL WINAPI moveFile(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (current->fails("rename")) return FALSE;
  if (current->crossesVolumes(from, to)) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  return direct.moveFile(from, to, flags);
}
BOOL WINAPI readFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
  return !current->fails("read") && direct.readFile(file, buffer, size, read, overlapped);
}
BOOL WINAPI writeFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  return !current->fails("write") && direct.writeFile(file, buffer, size, written, overlapped);
}
BOOL WINAPI setFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed,
                        const FILETIME* written) {
  return !current->fails("set times") && direct.setFileTime(file, created, accessed, written);
}
BOOL WINAPI flushFileBuffers(HANDLE file) {
  return !current->fails("flush") && direct.flushFileBuffers(file);
}
BOOL WINAPI setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
  return !current->fails("delete held") && direct.setFileInformation(file, kind, information, size);
}
BOOL WINAPI deleteFile(LPCWSTR path) {
  return !current->fails("delete") && direct.deleteFile(path);
}
BOOL WINAPI removeDirectory(LPCWSTR path) {
  return !current->fails("remove folder") && direct.removeDirectory(path);
}

std::filesystem::path makeFolder(const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace

Tree treeOf(const std::filesystem::path& root, bool skipWork) {
  Tree tree;
  if (!std::filesystem::exists(root)) return tree;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (skipWork && hiddenWorkFolder(entry.path())) continue;
    const std::wstring name = entry.path().filename().wstring();
    if (entry.is_directory()) {
      tree[name] = "<folder>";
      for (const auto& [inner, bytes] : treeOf(entry.path())) tree[name + L"\\" + inner] = bytes;
    } else {
      tree[name] = readAll(entry.path());
    }
  }
  return tree;
}

std::vector<std::filesystem::path> workFolders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (hiddenWorkFolder(entry.path())) found.push_back(entry.path());
  return found;
}

MoveFolders::MoveFolders() {
  makeFolder(work());
  makeFolder(personal());
}

std::wstring MoveFolders::contentName(const std::filesystem::path& wav) const {
  return utf16(hashFile(wav, {}));
}

std::filesystem::path MoveFolders::looseRecording(const std::filesystem::path& destination,
                                                  const std::string& audio) const {
  const std::filesystem::path wav = destination / L"Встреча.wav";
  writeAll(wav, audio);
  setFileTime(wav, 2025, 3, 14, 9, 5);
  saveRecordingTitle(wav, L"Планёрка");
  const std::wstring content = contentName(wav);
  const std::filesystem::path package = makeFolder(destination / L"Transcripts" / content);
  writeAll(package / L"transcript.txt", "Привет.");
  writeAll(package / L"transcript.json", "{\"segments\":[]}");
  writeAll(destination / L"Transcripts" / (content + L".json"), "{\"older\":true}");
  writeAll(makeFolder(destination / L"Transcripts" / std::wstring(64, L'0')) / L"transcript.txt", "чужая");
  writeAll(makeFolder(destination / L"Speakers" / content) / L"diarization.json", "{\"speakers\":2}");
  return wav;
}

std::filesystem::path MoveFolders::groupedRecording(const std::filesystem::path& destination) const {
  const std::filesystem::path folder = makeFolder(destination / L"2025-03-14 09-05-07");
  const std::filesystem::path wav = folder / L"2025-03-14 09-05-07.wav";
  writeAll(wav, oneSecondWav(7));
  saveRecordingTitle(wav, L"Ретро");
  const std::filesystem::path package = makeFolder(folder / L"Transcripts" / contentName(wav));
  writeAll(package / L"transcript.txt", "Итоги.");
  writeAll(makeFolder(folder / L"Speakers" / contentName(wav)) / L"diarization.json", "{}");
  return wav;
}

InjectedCalls::InjectedCalls() : saved_(moveCalls()) {
  current = this;
  moveCalls() = {createFile,  createDirectory,  moveFile,           readFile,   writeFile,
                 setFileTime, flushFileBuffers, setFileInformation, deleteFile, removeDirectory};
}

InjectedCalls::~InjectedCalls() {
  moveCalls() = saved_;
  current = nullptr;
}

bool InjectedCalls::fails(const char* call) {
  log.emplace_back(call);
  if (before) before(call);
  if (static_cast<int>(log.size()) != failAt) return false;
  SetLastError(error);
  return true;
}

bool InjectedCalls::crossesVolumes(LPCWSTR from, LPCWSTR to) const {
  if (!otherVolume) return false;
  const std::filesystem::path source(from), target(to);
  const DWORD attributes = GetFileAttributesW(from);
  const auto destination = [](const std::filesystem::path& path) {
    const std::wstring name = path.parent_path().filename().wstring();
    return name == L"Рабочие" || name == L"Личные";
  };
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         destination(source) && destination(target);
}

}  // namespace purrnote::testing
