// The FTS5 tokenizer "purrnote": the words of search/words.h, for the index and for queries alike.
#pragma once

#include "search/database.h"

namespace purrnote {

inline constexpr char wordTokenizerName[] = "purrnote";

// Makes the tokenizer known to this connection; tables created with tokenize='purrnote' need it.
void registerWordTokenizer(Database& database);

}  // namespace purrnote
