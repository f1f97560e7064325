#include "cli/self_check.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/glossary.h"
#include "cli/recordings.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/sha256.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr char failed[] = "Самопроверка командной строки не пройдена.";

void check(bool condition) {
  if (!condition) fail(failed);
}

// One second of 24 kHz mono 16-bit silence.
std::string oneSecondWav() {
  std::string bytes(44 + 48000, '\0');
  const auto put = [&](size_t at, unsigned value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  bytes.replace(0, 4, "RIFF");
  put(4, 36 + 48000, 4);
  bytes.replace(8, 8, "WAVEfmt ");
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 1, 2);
  put(24, 24000, 4);
  put(28, 48000, 4);
  put(32, 2, 2);
  put(34, 16, 2);
  bytes.replace(36, 4, "data");
  put(40, 48000, 4);
  return bytes;
}

void checkRecordings(const std::filesystem::path& root) {
  const std::filesystem::path first = root / L"Рабочие", second = root / L"Личные";
  privateDirectory(first);
  privateDirectory(second);
  writeText(second / L"Обзор.WAV", oneSecondWav());
  writeText(second / L".скрытый.wav", oneSecondWav());

  const nlohmann::json listed =
      recordings(first, second, std::vector<std::wstring>{L"list", L"--query", L"ОБЗОР"});
  check(listed["recordings"].size() == 1 && listed["unavailableFolders"].empty());
  const nlohmann::json& recording = listed["recordings"][0];
  check(recording["name"] == "Обзор.WAV" && recording["folder"] == 2);

  const nlohmann::json shown = recordings(
      first, second, std::vector<std::wstring>{L"show", utf16(recording["id"].get<std::string>())});
  check(shown["duration"] == 1.0 && shown["transcript"]["status"] == "missing" &&
        shown["diarization"]["status"] == "missing" && shown["sourceSHA256"] == hashBytes(oneSecondWav()));
}

void checkGlossary(const std::filesystem::path& data) {
  check(glossary(data, std::vector<std::wstring>{L"list"}) == Glossary{});
  glossary(data, std::vector<std::wstring>{L"add", L"--project", L"QA", L"  Ёж  and English "});
  glossary(data, std::vector<std::wstring>{L"add", L"--project", L"qa", L"ёж AND english"});
  glossary(data, std::vector<std::wstring>{L"use", L"qa"});
  check(activeGlossary(data) == std::vector<std::string>{"Ёж and English"});
  const Glossary removed =
      glossary(data, std::vector<std::wstring>{L"remove", L"--project", L"qa", L"ЁЖ AND ENGLISH"});
  check(removed.activeProject == "qa" && removed.projects.at("qa").empty());
  glossary(data, std::vector<std::wstring>{L"use", L"off"});
  check(activeGlossary(data).empty());
}

}  // namespace

void checkCommandLine() {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / (L"purrnote-self-test-" + uniqueText());
  privateDirectory(root);
  try {
    checkRecordings(root);
    checkGlossary(root / L"Purrnote");
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    throw;
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace purrnote
