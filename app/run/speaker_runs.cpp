#include "app/run/speaker_runs.h"

#include <filesystem>
#include <string>

#include "cli/console.h"
#include "speakers/diarization.h"
#include "foundation/text.h"

namespace purrnote {

bool speakerWorkerMode(const Args& args) { return args.count() == 6 && args[1] == L"--speaker-worker"; }

int runSpeakerWorker(const Args& args, const SpeakerPackage& table) {
  // An engine that crashes ends this process quietly: no error box waits for a user who never
  // started it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  try {
    analyzeSpeakers(std::filesystem::path(args[2]), args[3] == L"native", std::filesystem::path(args[4]),
                    utf8(args[5]), table);
    return 0;
  } catch (...) {
    return 1;
  }
}

bool speakerSelfCheckMode(const Args& args) { return args.count() == 5 && args[1] == L"--self-test-speakers"; }

int runSpeakerSelfCheck(const Args& args) {
  attachConsole();
  try {
    checkSpeakers(std::filesystem::path(args[2]), std::filesystem::path(args[3]), std::filesystem::path(args[4]));
    writeStream(STD_OUTPUT_HANDLE, "PASS: speakers\n");
    return 0;
  } catch (const std::exception& error) {
    writeStream(STD_ERROR_HANDLE, std::string(error.what()) + "\n");
    return 1;
  }
}

}  // namespace purrnote
