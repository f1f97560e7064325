// Prints what the engine carried inside the program costs at start: the first start of a build
// (unpack into a new folder and check) and every later start (check only), into FOLDER.
// Usage: engine_unpack_benchmark FOLDER (a new folder; removed afterwards)
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "transcription/embedded_engine.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: engine_unpack_benchmark FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  try {
    const std::vector<purrnote::PackedEngineFile> packed = purrnote::packedEngine();
    std::uint64_t packedBytes = 0;
    std::uint64_t bytes = 0;
    for (const auto& file : packed) {
      packedBytes += file.packed.size();
      bytes += file.size;
    }
    std::printf("%zu files, %.1f MB packed, %.1f MB unpacked\n", packed.size(), packedBytes / 1e6,
                bytes / 1e6);
    const auto timed = [&](const char* what) {
      const auto start = std::chrono::steady_clock::now();
      const purrnote::UnpackedEngine engine =
          purrnote::unpackEngine(root, purrnote::engineFolderName(), packed);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("%s: %.3f s\n", what, seconds);
    };
    timed("first start (unpack and check)");
    timed("later start (check)");
    std::filesystem::remove_all(root);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
