// Failures are exceptions carrying one Russian sentence in UTF-8.
#pragma once

#include <string>

namespace purrnote {

[[noreturn]] void fail(const std::string& message);

// Fails with the message when an HRESULT-style status is negative.
void require(long status, const std::string& message);

}  // namespace purrnote
