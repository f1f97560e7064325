// Hands the words of search/words.h to FTS5, with their byte ranges for highlighting.
#include "search/word_tokenizer.h"

#include <exception>
#include <new>

#include "search/words.h"

namespace purrnote {

namespace {

// FTS5 calls these three functions through C pointers, so a C++ exception must not leave them. Any
// standard exception while building the stemmer is reported to SQLite as lack of memory.
int create(void*, const char**, int, Fts5Tokenizer** out) {
  try {
    *out = reinterpret_cast<Fts5Tokenizer*>(new Stemmer());
    return SQLITE_OK;
  } catch (const std::exception&) {
    return SQLITE_NOMEM;
  }
}

void destroy(Fts5Tokenizer* tokenizer) {
  delete reinterpret_cast<Stemmer*>(tokenizer);
}

int tokenize(Fts5Tokenizer* tokenizer, void* context, int, const char* text, int size,
             int (*token)(void*, int, const char*, int, int, int)) {
  int code = SQLITE_OK;
  try {
    eachWord(std::string_view(text, size > 0 ? static_cast<std::size_t>(size) : 0),
             *reinterpret_cast<Stemmer*>(tokenizer), [&](const Word& word) {
               // eachWord cannot be stopped early, so once FTS5 returns an error the remaining
               // words are passed over and that first code is what tokenize returns.
               if (code != SQLITE_OK || word.term.empty()) return;
               // The term is the folded stem, but the range covers the bytes of the original text,
               // which is what highlighting needs.
               code = token(context, 0, word.term.data(), static_cast<int>(word.term.size()),
                            static_cast<int>(word.begin), static_cast<int>(word.end));
             });
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  } catch (const std::exception&) {
    return SQLITE_ERROR;
  }
  return code;
}

fts5_api* fts5(Database& database) {
  fts5_api* api = nullptr;
  Statement query(database, "SELECT fts5(?1)");
  // FTS5 hands out its API by writing through a bound pointer, and only when the type name is
  // exactly this string. Otherwise api stays null, which is checked after the step.
  check(sqlite3_bind_pointer(query.handle(), 1, &api, "fts5_api_ptr", nullptr));
  query.step();
  if (!api) throw DatabaseFailure(SQLITE_ERROR);
  return api;
}

}  // namespace

void registerWordTokenizer(Database& database) {
  static fts5_tokenizer functions = {create, destroy, tokenize};
  fts5_api* api = fts5(database);
  check(api->xCreateTokenizer(api, wordTokenizerName, nullptr, &functions, nullptr));
}

}  // namespace purrnote
