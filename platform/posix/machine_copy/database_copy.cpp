#include "database_copy.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "database_file.h"
#include "durable_steps.h"
#include "registry_changes.h"

namespace platform::posix::machine_copy {

Expected<void> BackupDatabase(const std::string& from, const std::string& to) {
  if (HostStepFaulted("backup", to))
    return MachineError{"cannot copy " + from + " to " + to + ": " + std::strerror(errno)};
  // A copy's noted registry changes stop telling what changed once its
  // database is replaced (a restore into the copy).
  struct stat st {};
  if (stat(to.c_str(), &st) == 0) {
    if (auto noted = NoteDatabaseReplaced(to); !noted) return noted.error();
  }
  auto source = DatabaseFile::Open(from, DatabaseFile::kExisting);
  if (!source) return source.error();
  auto target = DatabaseFile::Open(to, DatabaseFile::kCreate);
  if (!target) return target.error();
  sqlite3_backup* backup = sqlite3_backup_init(target->Raw(), "main", source->Raw(), "main");
  if (!backup) return MachineError{to + ": " + sqlite3_errmsg(target->Raw()) + " (starting the copy)"};
  // Another process's write transaction holds the copy up for a moment.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int rc;
  while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return MachineError{"cannot copy " + from + " to " + to + ": " + sqlite3_errstr(rc)};
  return {};
}

}  // namespace platform::posix::machine_copy
