// Failures are exceptions carrying one Russian sentence in UTF-8, which is what the user sees, and
// the Win32 error or HRESULT behind it, which only the diagnostics log records.
#pragma once

#include <stdexcept>
#include <string>

namespace purrnote {

class Failure : public std::runtime_error {
 public:
  Failure(const std::string& sentence, long code) : std::runtime_error(sentence), code_(code) {}
  // The Win32 error or HRESULT that caused the failure; 0 when none is known.
  long code() const { return code_; }

 private:
  long code_;
};

[[noreturn]] void fail(const std::string& message);
// Keeps the Win32 error or HRESULT that caused the failure.
[[noreturn]] void fail(const std::string& message, long code);
// Keeps GetLastError(): call it right after the failed call, before anything else can change it.
[[noreturn]] void failWithLastError(const std::string& message);

// Fails with the message, keeping the status, when an HRESULT-style status is negative.
void require(long status, const std::string& message);

// The code a failure keeps, or 0 for an exception that is not a Failure.
long failureCode(const std::exception& error);

}  // namespace purrnote
