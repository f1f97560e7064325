// Canonical Base64 of keys, signatures and manifest payloads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace purrnote {

// The bytes of a Base64 text of 1 to 65 536 characters without line breaks, only when the text
// is exactly how those bytes encode (padding and unused bits included); nothing otherwise.
std::optional<std::string> strictBase64(std::string_view text);

// Base64 without line breaks.
std::string base64(std::string_view bytes);

}  // namespace purrnote
