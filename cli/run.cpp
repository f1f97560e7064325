#include "cli/run.h"

#include <exception>

#include "cli/console.h"
#include "cli/glossary.h"
#include "storage/json_output.h"
#include "cli/recordings.h"
#include "cli/search_command.h"
#include "cli/self_check.h"
#include "search/index.h"
#include "storage/files.h"
#include "storage/model.h"
#include "storage/settings.h"

namespace purrnote {

int runCLI(std::span<const std::wstring> arguments, const std::filesystem::path& first,
           const std::filesystem::path& second) {
  attachConsole();
  try {
    if (!arguments.empty() && arguments[0] == L"--self-test-cli") {
      checkCommandLine();
      return writeStream(STD_OUTPUT_HANDLE, "PASS: recordings and glossary\n") ? 0 : 1;
    }
    const std::span<const std::wstring> rest = arguments.empty() ? arguments : arguments.subspan(1);
    const std::wstring command = arguments.empty() ? std::wstring() : arguments[0];
    const bool isGlossary = command != L"recordings" && command != L"search";
    // The glossary gets the application-data path unresolved: listing must not create it.
    const nlohmann::json document = command == L"recordings" ? recordings(first, second, rest)
                                    : command == L"search"
                                        ? searchCommand(searchIndexLocation(), first, second, rest)
                                        : glossary(applicationDataPath(), rest).json();
    // The faster model takes no prompt: the terms listed or changed here do not reach it.
    if (isGlossary && readPreference(L"SpeechModel") == speechModelText(SpeechModelKind::parakeet) &&
        parakeetModel())
      writeStream(STD_ERROR_HANDLE, "Быстрая модель не использует глоссарий.\n");
    return writeStream(STD_OUTPUT_HANDLE, outputText(document)) ? 0 : 1;
  } catch (const std::exception& error) {
    writeStream(STD_ERROR_HANDLE, std::string(error.what()) + "\n");
    return 1;
  }
}

}  // namespace purrnote
