#include "storage/errors.h"

#include <stdexcept>

namespace purrnote {

void fail(const std::string& message) { throw std::runtime_error(message); }

void require(long status, const std::string& message) {
  if (status < 0) fail(message);
}

}  // namespace purrnote
