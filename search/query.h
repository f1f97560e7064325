// What the user types turned into an FTS5 expression that cannot be a syntax error: every word and
// every quoted phrase becomes one quoted FTS5 string, all of them required.
#pragma once

#include <string>
#include <string_view>

#include "search/words.h"

namespace purrnote {

// Empty when the text holds no word at all (only punctuation, say).
std::string matchExpression(std::string_view typed, Stemmer& stemmer);

}  // namespace purrnote
