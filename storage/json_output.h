// The one text form of every JSON document the command line prints or the glossary stores.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace purrnote {

// Two-space indentation, keys in byte order, raw UTF-8, floating-point numbers always with a
// fraction or exponent, and one final "\n".
std::string outputText(const nlohmann::json& document);

}  // namespace purrnote
