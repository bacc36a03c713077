#include "database_copy.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "database_file.h"

namespace platform::posix::machine_copy {

std::optional<std::string> BackupDatabase(const std::string& from, const std::string& to) {
  DatabaseFile source(from, DatabaseFile::kExisting);
  if (!source.Ok()) return source.Problem();
  DatabaseFile target(to, DatabaseFile::kCreate);
  if (!target.Ok()) return target.Problem();
  sqlite3_backup* backup = sqlite3_backup_init(target.Raw(), "main", source.Raw(), "main");
  if (!backup) return to + ": " + sqlite3_errmsg(target.Raw()) + " (starting the copy)";
  // Another process's write transaction holds the copy up for a moment.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int rc;
  while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return "cannot copy " + from + " to " + to + ": " + sqlite3_errstr(rc);
  return std::nullopt;
}

}  // namespace platform::posix::machine_copy
