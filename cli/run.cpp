#include "cli/run.h"

#include <exception>

#include "cli/console.h"
#include "cli/glossary.h"
#include "storage/json_output.h"
#include "cli/recordings.h"
#include "cli/self_check.h"
#include "storage/files.h"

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
    // The glossary gets the application-data path unresolved: listing must not create it.
    const nlohmann::json document = !arguments.empty() && arguments[0] == L"recordings"
                                        ? recordings(first, second, rest)
                                        : glossary(applicationDataPath(), rest).json();
    return writeStream(STD_OUTPUT_HANDLE, outputText(document)) ? 0 : 1;
  } catch (const std::exception& error) {
    writeStream(STD_ERROR_HANDLE, std::string(error.what()) + "\n");
    return 1;
  }
}

}  // namespace purrnote
