// Splits a typed query into words and "quoted phrases" and quotes each for FTS5.
#include "search/query.h"

#include <vector>

namespace purrnote {

namespace {

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string matchExpression(std::string_view typed, Stemmer& stemmer) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (at < typed.size()) {
    if (space(typed[at])) {
      ++at;
    } else if (typed[at] == '"') {
      // A phrase runs to the next quote, or to the end when it is left open.
      const std::size_t close = typed.find('"', at + 1);
      const std::size_t end = close == std::string_view::npos ? typed.size() : close;
      pieces.push_back(typed.substr(at + 1, end - at - 1));
      at = end == typed.size() ? end : end + 1;
    } else {
      const std::size_t begin = at;
      while (at < typed.size() && !space(typed[at]) && typed[at] != '"') ++at;
      pieces.push_back(typed.substr(begin, at - begin));
    }
  }
  std::string expression;
  for (const std::string_view piece : pieces) {
    bool hasWord = false;
    eachWord(piece, stemmer, [&](const Word&) { hasWord = true; });
    if (!hasWord) continue;
    if (!expression.empty()) expression += ' ';
    // FTS5 reads everything inside double quotes as text for the tokenizer; pieces hold no quote.
    expression += '"';
    expression += piece;
    expression += '"';
  }
  return expression;
}

}  // namespace purrnote
