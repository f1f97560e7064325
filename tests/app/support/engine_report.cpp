// The test configuration's report of the engine it recognises with.
#include "tests/app/support/engine_report.h"

#include <windows.h>

#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "app/look/panel_look.h"
#include "storage/build.h"
#include "storage/files.h"
#include "foundation/text.h"
#include "tests/support/test_model.h"
#include "transcription/engine_source.h"
#include "transcription/speech.h"

namespace purrnote::testing {

int runEngineReport(const std::filesystem::path& report) {
  // The build and the panel's about line: what the program says of its own version.
  std::string text = "build " + std::to_string(buildNumber) + "\nabout " + utf8(aboutLine()) + "\n";
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / (L"purrnote-engine-" + uniqueText());
  int code = 0;
  try {
    const EngineFiles& files = engineFiles();
    text += "folder " + utf8(files.folder.wstring()) + "\n";
    std::filesystem::create_directory(scratch);
    Speech speech(writeTestModel(scratch), SpeechDevice::cpu, {});
    std::vector<Segment> segments;
    speech.decode(std::vector<float>(16000 * 2, 0.0f), 0, "mono", "", nullptr, segments, nullptr, nullptr);
    for (const std::wstring& name : files.names) {
      const HMODULE module = GetModuleHandleW(name.c_str());
      if (!module) continue;
      std::vector<wchar_t> path(32768);
      const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
      text += "module " + utf8(std::wstring(path.data(), length)) + "\n";
    }
  } catch (const std::exception& error) {
    text += std::string("failed ") + error.what() + "\n";
    code = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  std::ofstream(report, std::ios::binary | std::ios::trunc) << text;
  return code;
}

}  // namespace purrnote::testing
