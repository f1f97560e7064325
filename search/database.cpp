// The SQLite connection and statements of the search index.
#include "search/database.h"

#include <cstdint>

#include "foundation/text.h"

namespace purrnote {

// Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB, 267, reduces to 11,
// SQLITE_CORRUPT.
bool DatabaseFailure::damaged() const {
  const int primary = static_cast<int>(code()) & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void check(int code) {
  if (code != SQLITE_OK) throw DatabaseFailure(code);
}

Database::Database(const std::filesystem::path& file) {
  const int code = sqlite3_open_v2(utf8(file.wstring()).c_str(), &connection_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // A failed open can still leave a handle to release, and the destructor does not run when the
  // constructor throws.
  if (code != SQLITE_OK) {
    sqlite3_close(connection_);
    connection_ = nullptr;
    throw DatabaseFailure(code);
  }
  sqlite3_extended_result_codes(connection_, 1);
  sqlite3_busy_timeout(connection_, 5000);
}

Database::~Database() {
  // Statements must be destroyed first: sqlite3_close refuses a connection that still has
  // unfinalized ones.
  sqlite3_close(connection_);
}

void Database::execute(const char* sql) {
  check(sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr));
}

// Takes the write lock at once, so waiting for another writer happens here and not at the first
// change.
Transaction::Transaction(Database& database) : database_(database) {
  database_.execute("BEGIN IMMEDIATE");
  open_ = true;
}

Transaction::~Transaction() {
  // Bypasses execute(), which could throw out of a destructor.
  if (open_) sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  // If COMMIT throws, open_ stays true and the destructor rolls back.
  database_.execute("COMMIT");
  open_ = false;
}

// Another writer may get in between the two transactions. If the new BEGIN fails, open_ is already
// false and nothing is rolled back.
void Transaction::checkpoint() {
  commit();
  database_.execute("BEGIN IMMEDIATE");
  open_ = true;
}

Statement::Statement(Database& database, std::string_view sql) : connection_(database.get()) {
  check(sqlite3_prepare_v2(connection_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr));
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

// SQLite copies the text, so temporaries may be passed. Indexes start at 1. Binding fails while a
// row is still current: step to the end or reset first.
Statement& Statement::bind(int index, std::string_view text) {
  check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(statement_, index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check(sqlite3_bind_double(statement_, index, value));
  return *this;
}

bool Statement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  // Bindings survive this reset, unlike reset(), which sets them to NULL.
  sqlite3_reset(statement_);
  if (code == SQLITE_DONE) return false;
  throw DatabaseFailure(code);
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double Statement::number(int column) const {
  return sqlite3_column_double(statement_, column);
}

std::string Statement::text(int column) const {
  // The text is fetched before its length, since fetching may convert the value and change its
  // byte count. NULL reads as an empty string.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
               : std::string();
}

}  // namespace purrnote
