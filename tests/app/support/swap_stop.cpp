// An updater that kills itself before a chosen file operation of the swap.
#include "tests/app/support/swap_stop.h"

#include <windows.h>

#include <string>

namespace purrnote::testing {

namespace {

// Counts down before handing each create, copy, move or remove to the system's own operations, so
// the process ends with the chosen change not begun and the earlier ones left on disk.
class StoppingSwapFiles final : public SwapFiles {
 public:
  explicit StoppingSwapFiles(unsigned allowed) : left_(allowed) {}
  bool create(const std::filesystem::path& path, std::string_view bytes) override {
    next();
    return systemSwapFiles().create(path, bytes);
  }
  bool copy(const std::filesystem::path& from, const std::filesystem::path& to) override {
    next();
    return systemSwapFiles().copy(from, to);
  }
  bool move(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override {
    next();
    return systemSwapFiles().move(from, to, replace);
  }
  bool remove(const std::filesystem::path& path) override {
    next();
    return systemSwapFiles().remove(path);
  }

 private:
  void next() {
    // With 2 allowed, two operations take left_ to 0 and the third ends here with code 9, running
    // no destructors that could tidy up.
    if (left_ == 0) TerminateProcess(GetCurrentProcess(), 9);
    --left_;
  }
  unsigned left_;
};

}  // namespace

SwapFiles& swapFilesOfThisRun() {
  wchar_t text[16]{};
  const DWORD length = GetEnvironmentVariableW(L"PURRNOTE_TEST_SWAP_STOP", text, 16);
  // 0 means unset or empty; 16 or more is the size needed when the text does not fit.
  if (length == 0 || length >= 16) return systemSwapFiles();
  // Static, so that later calls continue one count instead of starting afresh.
  static StoppingSwapFiles stopping(static_cast<unsigned>(std::stoul(text)));
  return stopping;
}

}  // namespace purrnote::testing
