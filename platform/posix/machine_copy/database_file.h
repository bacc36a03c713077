// A connection to a database file of some machine, which need not be this
// process's machine: for reading and copying stores beside Database::Current().
#pragma once

#include <optional>
#include <string>

struct sqlite3;

namespace platform::posix::machine_copy {

class DatabaseFile {
 public:
  enum Mode { kExisting, kCreate };
  DatabaseFile(const std::string& path, Mode mode);
  ~DatabaseFile();
  DatabaseFile(const DatabaseFile&) = delete;
  DatabaseFile& operator=(const DatabaseFile&) = delete;

  bool Ok() const { return db_ != nullptr; }
  // Why the file could not be opened.
  const std::string& Problem() const { return problem_; }
  sqlite3* Raw() const { return db_; }
  const std::string& Path() const { return path_; }

  // True when the database has a table of that name.
  bool HasTable(const char* name) const;
  // Runs statements without results; the reason on failure.
  std::optional<std::string> Execute(const char* sql) const;

 private:
  std::string path_;
  std::string problem_;
  sqlite3* db_ = nullptr;
};

}  // namespace platform::posix::machine_copy
