// The strict JSON reader of feed files: no nesting beyond 16 levels, no floating-point numbers,
// no key twice in one object.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace purrnote {

// The document, or nothing when the text is malformed or breaks one of the rules.
std::optional<nlohmann::json> strictJson(std::string_view text);

}  // namespace purrnote
