// A connection to a database file of some machine, which need not be this
// process's machine: for reading and copying stores beside Database::Current().
#pragma once

#include <string>
#include <utility>

#include "machine_admin/machine_error.h"

struct sqlite3;

namespace platform::posix::machine_copy {

class DatabaseFile {
 public:
  enum Mode { kExisting, kCreate };
  // The open database, or why it could not be opened.
  static Expected<DatabaseFile> Open(const std::string& path, Mode mode);
  ~DatabaseFile();
  DatabaseFile(DatabaseFile&& other) noexcept;
  DatabaseFile(const DatabaseFile&) = delete;
  DatabaseFile& operator=(const DatabaseFile&) = delete;
  DatabaseFile& operator=(DatabaseFile&&) = delete;

  sqlite3* Raw() const { return db_; }
  const std::string& Path() const { return path_; }

  // True when the database has a table of that name.
  bool HasTable(const char* name) const;
  // Runs statements without results.
  Expected<void> Execute(const char* sql) const;

 private:
  DatabaseFile(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace platform::posix::machine_copy
