/*
 * Both fail overloads throw a Failure, and require goes through the second one, so a negative
 * status survives for failureCode to read back.
 */
#include "foundation/errors.h"

namespace purrnote {

void fail(const std::string& message) {
  throw Failure(message, 0);
}

void fail(const std::string& message, long code) {
  throw Failure(message, code);
}

void require(long status, const std::string& message) {
  if (status < 0) fail(message, status);
}

long failureCode(const std::exception& error) {
  const auto* failure = dynamic_cast<const Failure*>(&error);
  return failure ? failure->code() : 0;
}

}  // namespace purrnote
