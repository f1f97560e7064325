// The command line split once by CommandLineToArgvW, released with LocalFree.
#pragma once

#include <windows.h>

#include <string_view>

namespace purrnote {

class Args {
 public:
  Args();
  ~Args();
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;

  // Counts the program path as argument 0.
  int count() const { return count_; }
  // Argument i, or an empty view beyond the last one.
  std::wstring_view operator[](int i) const {
    return i >= 0 && i < count_ ? std::wstring_view(vector_[i]) : std::wstring_view();
  }

 private:
  int count_ = 0;
  wchar_t** vector_ = nullptr;
};

}  // namespace purrnote
