#include "database_file.h"

#include <sqlite3.h>

namespace platform::posix::machine_copy {

DatabaseFile::DatabaseFile(const std::string& path, Mode mode) : path_(path) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (mode == kCreate ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    problem_ = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return;
  }
  // The machine's own processes hold their write locks for milliseconds.
  sqlite3_busy_timeout(db_, 10000);
}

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

std::optional<std::string> DatabaseFile::Execute(const char* sql) const {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return std::nullopt;
  std::string reason = path_ + ": " + (message ? message : sqlite3_errstr(rc));
  sqlite3_free(message);
  return reason;
}

}  // namespace platform::posix::machine_copy
