// The machine's database, system.db beside machine.conf: SQLite in WAL mode,
// shared by every process that runs on the machine. It holds the registry and
// whatever else an area keeps for the machine (service state, ...).
//
// One connection per process, opened on first use. Areas declare their tables
// with a Schema and ask for it before use; the statements run once per
// connection, so they must be idempotent (CREATE TABLE IF NOT EXISTS).
//
// Failures of the database itself throw DatabaseError; the seam functions
// catch it and turn it into a Win32 status.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::posix {

class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(const std::string& message, int sqliteCode)
      : std::runtime_error(message), sqliteCode_(sqliteCode) {}
  int SqliteCode() const { return sqliteCode_; }
  // The Win32 status that stands for this failure: 1015 for a damaged or
  // foreign file, 1016 for an I/O failure or a lock held too long.
  Status AsStatus() const;

 private:
  int sqliteCode_;
};

// Tables of one area. `name` identifies it (each is created once per
// connection); `sql` is one or more statements, run in a write transaction.
struct Schema {
  const char* name;
  const char* sql;
};

class Statement;

class Database {
 public:
  // The connection of this process to the current machine's system.db,
  // reopened when another machine has been selected since (tests) or after
  // a fork. Throws DatabaseError naming the file when it cannot be used.
  static Database& Current();

  const std::string& Path() const { return path_; }
  sqlite3* Raw() const { return db_; }

  // Creates the area's tables on this connection if that has not happened yet.
  void Require(const Schema& schema);
  // The same for an area that needs code as well as statements (filling in
  // first contents, say): `create` runs in a write transaction.
  void Require(const std::string& name, const std::function<void(Database&)>& create);

  // Runs statements without results.
  void Execute(std::string_view sql);

  // The file's user_version: which form of its tables it holds
  // (folded_names_upgrade.h).
  int UserVersion();

  // A DatabaseError for the connection's last failure, naming the file.
  DatabaseError Error(int code, std::string_view what) const;

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

 private:
  explicit Database(std::string path);
  void Open();

  std::string path_;
  sqlite3* db_ = nullptr;
  // The areas whose tables exist; the process's threads share the connection.
  std::mutex schemasMutex_;
  std::vector<std::string> schemas_;
  friend struct DatabaseAccess;
};

enum class TransactionKind {
  kRead,   // BEGIN DEFERRED: a consistent snapshot, never blocks writers
  kWrite,  // BEGIN IMMEDIATE: takes the write lock at once, so it never fails half way
};

// Runs `body` in a transaction of the current database and commits it; a
// throw from `body` rolls it back and passes on. Waits (with retries) while
// another process holds the write lock. A call inside another transaction
// of this thread joins it. Serializes the threads of the process.
void InTransaction(TransactionKind kind, const std::function<void(Database&)>& body);

// A prepared statement with positional parameters (1-based, as in SQLite).
class Statement {
 public:
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, std::string_view text);  // UTF-8 text
  Statement& BindBlob(int index, const void* data, std::size_t size);
  Statement& BindNull(int index);

  // Steps once: true while there is a row. Throws DatabaseError on failure.
  bool Step();
  // Steps to the end (statements without rows).
  void Run();
  void Reset();

  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  std::vector<std::uint8_t> Blob(int column) const;
  bool IsNull(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Noted for LastDatabaseProblem (machine_admin/registry_transaction.h).
void NoteDatabaseProblem(const std::string& text);

}  // namespace platform::posix
