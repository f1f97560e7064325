// The speaker worker of the shipped program for packages of the tests: the same run mode, with
// the package table read from "speaker-table.txt" in the application-data folder it is given.
#include <windows.h>

#include "app/run/speaker_runs.h"
#include "tests/speakers/test_speaker_table.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const purrnote::Args args;
  if (!purrnote::speakerWorkerMode(args)) return 2;
  purrnote::testing::SpeakerTableFile storage;
  const auto table = purrnote::testing::SpeakerTableFile::read(args[4], storage);
  if (!table) return 2;
  return purrnote::runSpeakerWorker(args, *table);
}
