// Writes the weightless test model into a folder and prints its path, size and SHA-256.
#include <cstdio>
#include <exception>

#include "foundation/text.h"
#include "tests/support/test_model.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: make_test_model FOLDER\n", stderr);
    return 2;
  }
  try {
    const std::filesystem::path path = purrnote::testing::writeTestModel(argv[1]);
    const purrnote::ModelIdentity identity = purrnote::testing::testModelIdentity();
    std::printf("%s %llu %s\n", purrnote::utf8(path.wstring()).c_str(),
                static_cast<unsigned long long>(identity.size), identity.sha256.c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
