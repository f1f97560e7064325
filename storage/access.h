// Security attributes that make a file or folder reachable by the current user alone.
#pragma once

#include <windows.h>

#include <string>

namespace purrnote {

class Access {
 public:
  Access();
  ~Access();
  Access(const Access&) = delete;
  Access& operator=(const Access&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  // "O:<sid>D:P(A;OICI;GA;;;<sid>)" for the user running this process.
  const std::wstring& descriptorText() const { return text_; }

 private:
  std::wstring text_;
  SECURITY_ATTRIBUTES attributes_{};
};

// The string form of the current process user's SID.
std::wstring currentUserSid();

}  // namespace purrnote
