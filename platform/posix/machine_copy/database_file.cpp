#include "database_file.h"

#include <sqlite3.h>

#include "../files/throwaway_copy.h"

namespace platform::posix::machine_copy {

Expected<DatabaseFile> DatabaseFile::Open(const std::string& path, Mode mode) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (mode == kCreate ? SQLITE_OPEN_CREATE : 0);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    MachineError error{"cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
    sqlite3_close_v2(db);
    return error;
  }
  // The machine's own processes hold their write locks for milliseconds.
  sqlite3_busy_timeout(db, 10000);
  // A throwaway copy's database (a preview's) is deleted, never kept.
  if (LiesInThrowawayCopyRoot(path)) sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  return DatabaseFile(path, db);
}

DatabaseFile::DatabaseFile(DatabaseFile&& other) noexcept
    : path_(std::move(other.path_)), db_(std::exchange(other.db_, nullptr)) {}

DatabaseFile::~DatabaseFile() {
  if (db_) sqlite3_close_v2(db_);
}

bool DatabaseFile::HasTable(const char* name) const {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &stmt,
                         nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
  bool found = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  return found;
}

Expected<void> DatabaseFile::Execute(const char* sql) const {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  std::string reason = path_ + ": " + (message ? message : sqlite3_errstr(rc));
  sqlite3_free(message);
  return MachineError{reason};
}

}  // namespace platform::posix::machine_copy
