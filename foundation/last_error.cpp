// Failures that keep the calling thread's last Win32 error.
#include <windows.h>

#include "foundation/errors.h"

namespace purrnote {

void failWithLastError(const std::string& message) {
  fail(message, static_cast<long>(GetLastError()));
}

}  // namespace purrnote
