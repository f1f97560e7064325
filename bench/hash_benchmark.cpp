// Prints how fast hashFile digests one file: hash_benchmark FILE
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "storage/sha256.h"
#include "foundation/text.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: hash_benchmark FILE\n", stderr);
    return 2;
  }
  const std::filesystem::path path(argv[1]);
  try {
    const auto size = std::filesystem::file_size(path);
    const auto start = std::chrono::steady_clock::now();
    const std::string digest = purrnote::hashFile(path, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s\nhashFile: %.3f s, %.1f MB/s\n", digest.c_str(), seconds, size / seconds / 1e6);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
