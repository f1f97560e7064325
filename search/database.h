// Owners of an SQLite connection and of its prepared statements, and the failures SQLite reports.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/errors.h"

namespace purrnote {

// What the user reads when the index cannot be read or written.
inline constexpr char indexUnavailable[] = "Индекс поиска недоступен.";

// A failure of SQLite; code() is SQLite's result code.
class DatabaseFailure : public Failure {
 public:
  explicit DatabaseFailure(int code) : Failure(indexUnavailable, code) {}
  // The file is not a database or its pages are damaged: only rebuilding helps.
  bool damaged() const;
};

class Database {
 public:
  // Opens (or creates) the database file for reading and writing, with a wait of a few seconds
  // for another connection's lock.
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* get() const { return connection_; }
  void execute(const char* sql);

 private:
  sqlite3* connection_ = nullptr;
};

class Statement {
 public:
  Statement(Database& database, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, double value);
  // True while a row is there; false at the end (the statement is then reset for another run).
  bool step();
  void reset();
  sqlite3_stmt* handle() const { return statement_; }

  std::int64_t integer(int column) const;
  double number(int column) const;
  std::string text(int column) const;

 private:
  sqlite3* connection_;
  sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE; rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& database);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();
  // Commits what was done so far and begins again, so that readers see it.
  void checkpoint();

 private:
  Database& database_;
  bool open_ = false;
};

// Fails with DatabaseFailure unless the code is SQLITE_OK.
void check(int code);

}  // namespace purrnote
