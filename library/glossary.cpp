// The glossary file: format, rules, locked reading and atomic replacement.
#include "library/glossary.h"

#include <algorithm>

#include "storage/json_output.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/publish.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr char damaged[] = "Локальный словарь Purrnote недоступен или повреждён.";
constexpr size_t maximumFileSize = 1048576;
constexpr size_t maximumCount = 64;

bool plain(HANDLE handle, bool directory) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  return static_cast<bool>(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == directory;
}

std::string readWhole(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 1 ||
      size.QuadPart > static_cast<LONGLONG>(maximumFileSize))
    fail(damaged);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
    fail(damaged);
  return bytes;
}

Glossary parsedGlossary(const std::string& bytes) {
  // A real glossary is three levels deep; anything deeper is refused before it is built.
  const nlohmann::json::parser_callback_t depthLimit = [](int depth, nlohmann::json::parse_event_t,
                                                          nlohmann::json&) {
    if (depth >= 5) fail(damaged);
    return true;
  };
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(bytes, depthLimit);
  } catch (const std::exception&) {
    fail(damaged);
  }
  if (!document.is_object()) fail(damaged);
  const auto version = document.find("schemaVersion");
  const auto projects = document.find("projects");
  if (version == document.end() || !version->is_number() || *version != 1) fail(damaged);
  if (projects == document.end() || !projects->is_object() || projects->size() > maximumCount) fail(damaged);

  Glossary result;
  for (const auto& [key, terms] : projects->items()) {
    try {
      if (projectName(utf16(key)) != key) fail(damaged);
    } catch (const std::exception&) {
      fail(damaged);
    }
    if (!terms.is_array() || terms.size() > maximumCount) fail(damaged);
    std::vector<std::string>& stored = result.projects[key];
    for (const auto& term : terms) {
      if (!term.is_string()) fail(damaged);
      const std::string& text = term.get_ref<const std::string&>();
      try {
        if (glossaryTerm(utf16(text)) != text) fail(damaged);
      } catch (const std::exception&) {
        fail(damaged);
      }
      if (std::any_of(stored.begin(), stored.end(),
                      [&](const auto& earlier) { return sameTerm(earlier, text); }))
        fail(damaged);
      stored.push_back(text);
    }
  }
  if (const auto active = document.find("activeProject"); active != document.end() && !active->is_null()) {
    if (!active->is_string() || !result.projects.contains(active->get<std::string>())) fail(damaged);
    result.activeProject = active->get<std::string>();
  }
  return result;
}

}  // namespace

nlohmann::json Glossary::json() const {
  nlohmann::json result = nlohmann::json::object();
  if (!activeProject.empty()) result["activeProject"] = activeProject;
  result["projects"] = nlohmann::json::object();
  for (const auto& [name, terms] : projects) result["projects"][name] = terms;
  result["schemaVersion"] = 1;
  return result;
}

std::optional<File> glossaryDirectory(const std::filesystem::path& path, bool create) {
  if (create && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && notFound(GetLastError())) {
    try {
      privateDirectory(path);
    } catch (const std::exception&) {
      // Another process may have created it first; that is fine if it is there now.
      if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) fail(damaged);
    }
  }
  File directory(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr));
  if (!directory) {
    if (!create && notFound(GetLastError())) return std::nullopt;
    fail(damaged);
  }
  if (!plain(directory.get(), true) || listedAsLink(path)) fail(damaged);
  return directory;
}

std::optional<File> glossaryLock(const std::filesystem::path& directory, bool exclusive) {
  const std::filesystem::path path = directory / L".lock";
  if (exclusive && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && notFound(GetLastError())) {
    try {
      newPrivateFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    } catch (const std::exception&) {
      // Losing the creation race to another writer is fine; the open below decides.
    }
  }
  File lock(CreateFileW(path.c_str(), exclusive ? GENERIC_WRITE : GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!lock) {
    if (!exclusive && notFound(GetLastError())) return std::nullopt;
    fail(damaged);
  }
  if (!plain(lock.get(), false)) fail(damaged);
  OVERLAPPED at{};
  if (!LockFileEx(lock.get(), exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &at)) fail(damaged);
  return lock;
}

Glossary readGlossary(const std::filesystem::path& directory) {
  const File file(CreateFileW((directory / L"glossary.json").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    if (notFound(GetLastError())) return {};
    fail(damaged);
  }
  if (!plain(file.get(), false)) fail(damaged);
  return parsedGlossary(readWhole(file.get()));
}

Glossary glossarySnapshot(const std::filesystem::path& directory) {
  const std::optional<File> dataHandle = glossaryDirectory(directory.parent_path(), false);
  if (!dataHandle) return {};
  const std::optional<File> directoryHandle = glossaryDirectory(directory, false);
  if (!directoryHandle) return {};
  const std::optional<File> lock = glossaryLock(directory, false);
  return readGlossary(directory);
}

std::vector<std::string> activeGlossary(const std::filesystem::path& applicationData) {
  const Glossary stored = glossarySnapshot(applicationData / L"Glossary");
  if (stored.activeProject.empty()) return {};
  return stored.projects.at(stored.activeProject);
}

Glossary changedGlossary(Glossary current, GlossaryChange change, const std::string& project,
                         const std::string& term) {
  switch (change) {
    case GlossaryChange::add: {
      const auto found = current.projects.find(project);
      if (found != current.projects.end()) {
        auto& terms = found->second;
        if (std::any_of(terms.begin(), terms.end(), [&](const auto& t) { return sameTerm(t, term); }))
          return current;
        if (terms.size() >= maximumCount) fail("Словарь достиг предела числа проектов или терминов.");
        terms.push_back(term);
      } else {
        if (current.projects.size() >= maximumCount)
          fail("Словарь достиг предела числа проектов или терминов.");
        current.projects[project].push_back(term);
      }
      return current;
    }
    case GlossaryChange::remove:
      if (const auto found = current.projects.find(project); found != current.projects.end())
        std::erase_if(found->second, [&](const auto& t) { return sameTerm(t, term); });
      return current;
    case GlossaryChange::use:
      if (!project.empty() && !current.projects.contains(project))
        fail("Проект словаря не найден. Сначала добавьте термин.");
      current.activeProject = project;
      return current;
  }
  return current;
}

// One rename, so a reader sees the old or the new file whole.
void publishGlossary(const std::filesystem::path& directory, const Glossary& glossary) {
  const std::string text = outputText(glossary.json());
  if (text.size() > maximumFileSize) fail("Файл словаря слишком велик.");
  const std::filesystem::path temporary = directory / (L".glossary-" + uniqueText() + L".tmp");
  const DWORD error = publishFile(temporary, directory / L"glossary.json", text, Replacing::yes);
  if (error != ERROR_SUCCESS) fail(damaged, static_cast<long>(error));
}

}  // namespace purrnote
