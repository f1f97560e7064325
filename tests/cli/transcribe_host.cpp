// The transcribe command as Purrnote.exe runs it, but accepting the two test models (the
// weightless whisper one and the tiny parakeet one): the program itself only ever accepts the
// models it offers.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "cli/transcribe_command.h"
#include "tests/support/parakeet_test_model.h"
#include "tests/support/test_model.h"

int wmain(int argc, wchar_t** argv) {
  // Same command line as Purrnote.exe: "transcribe FILE ...".
  if (argc < 2 || std::wstring(argv[1]) != L"transcribe") return 2;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const std::vector<std::wstring> arguments(argv + 2, argv + argc);
  const std::vector<purrnote::ModelIdentity> models = {purrnote::testing::testModelIdentity(),
                                                       purrnote::testing::parakeetTestModelIdentity()};
  const int code = purrnote::transcribeCommand(arguments, models);
  CoUninitialize();
  return code;
}
