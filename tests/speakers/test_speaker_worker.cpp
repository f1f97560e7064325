// The speaker worker of the shipped program for packages of the tests: the same run mode, with
// the package table read from "speaker-table.txt" in the application-data folder it is given
// (lines "name size sha256", as TestPackage::writeTable makes them).
#include <windows.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/run/speaker_runs.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const purrnote::Args args;
  if (!purrnote::speakerWorkerMode(args)) return 2;
  std::ifstream file(std::filesystem::path(args[4]) / L"speaker-table.txt");
  std::array<std::wstring, 4> names;
  std::array<std::string, 4> digests;
  purrnote::SpeakerPackage table{};
  for (std::size_t i = 0; i < 4; ++i) {
    std::string name;
    if (!(file >> name >> table[i].size >> digests[i])) return 2;
    names[i] = std::wstring(name.begin(), name.end());
    table[i].name = names[i].c_str();
    table[i].sha256 = digests[i].c_str();
  }
  return purrnote::runSpeakerWorker(args, table);
}
