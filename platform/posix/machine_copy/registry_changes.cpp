#include "registry_changes.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <vector>

#include "../files/throwaway_copy.h"
#include "machine_copy.h"

namespace platform::posix::machine_copy {
namespace {

// Beside the copy's system.db: the database was replaced as a whole.
constexpr char kReplacedMarker[] = "registry-replaced";

// One trigger for each way a key's row or values change, with the ids it
// notes. Each key is noted once, without a conflict clause: the statement
// that fires a trigger would impose its own on it.
struct Trigger {
  const char* name;
  const char* event;
  std::vector<const char*> noted;
};

const std::vector<Trigger>& Triggers() {
  static const std::vector<Trigger> triggers = {
      {"copy_changed_value_added", "INSERT ON registry_values", {"NEW.key"}},
      {"copy_changed_value_changed", "UPDATE ON registry_values", {"OLD.key", "NEW.key"}},
      {"copy_changed_value_removed", "DELETE ON registry_values", {"OLD.key"}},
      {"copy_changed_key_added", "INSERT ON registry_keys", {"NEW.id"}},
      {"copy_changed_key_changed", "UPDATE ON registry_keys", {"OLD.id", "NEW.id"}},
      {"copy_changed_key_removed", "DELETE ON registry_keys", {"OLD.id"}},
  };
  return triggers;
}

std::string TriggerSql(const Trigger& trigger) {
  std::string sql = std::string("CREATE TRIGGER ") + trigger.name + " AFTER " + trigger.event + " BEGIN ";
  for (const char* id : trigger.noted) {
    sql += std::string("INSERT INTO copy_changed_keys(id) SELECT ") + id +
           " WHERE NOT EXISTS (SELECT 1 FROM copy_changed_keys WHERE id = " + id + "); ";
  }
  return sql + "END;";
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

MachineError SqlError(const DatabaseFile& db) { return MachineError{db.Path() + ": " + sqlite3_errmsg(db.Raw())}; }

Expected<bool> HasTrigger(const DatabaseFile& db, const char* name) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.Raw(), "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?1", -1, &stmt,
                         nullptr) != SQLITE_OK) {
    return SqlError(db);
  }
  sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
  const int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return SqlError(db);
  return rc == SQLITE_ROW;
}

// The data version of the connection's database (PRAGMA data_version): it
// changes when another connection commits.
Expected<std::int64_t> DataVersion(const DatabaseFile& db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.Raw(), "PRAGMA data_version", -1, &stmt, nullptr) != SQLITE_OK) return SqlError(db);
  const bool read = sqlite3_step(stmt) == SQLITE_ROW;
  const std::int64_t version = read ? sqlite3_column_int64(stmt, 0) : 0;
  sqlite3_finalize(stmt);
  if (!read) return SqlError(db);
  return version;
}

}  // namespace

Expected<void> RecordRegistryChanges(const DatabaseFile& copy) {
  std::string sql = "BEGIN; CREATE TABLE copy_changed_keys(id INTEGER PRIMARY KEY);";
  for (const auto& trigger : Triggers()) sql += TriggerSql(trigger);
  sql += "COMMIT;";
  if (auto done = copy.Execute(sql.c_str()); !done) {
    (void)copy.Execute("ROLLBACK");
    return done.error();
  }
  return {};
}

Expected<std::optional<KeyIds>> ChangedKeys(const DatabaseFile& copy) {
  struct stat st {};
  if (stat((ParentOf(copy.Path()) + "/" + kReplacedMarker).c_str(), &st) == 0) return std::optional<KeyIds>();
  for (const auto& trigger : Triggers()) {
    auto present = HasTrigger(copy, trigger.name);
    if (!present) return present.error();
    if (!*present) return std::optional<KeyIds>();
  }
  if (!copy.HasTable("copy_changed_keys")) return std::optional<KeyIds>();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(copy.Raw(), "SELECT id FROM copy_changed_keys", -1, &stmt, nullptr) != SQLITE_OK) {
    return SqlError(copy);
  }
  KeyIds keys;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) keys.insert(sqlite3_column_int64(stmt, 0));
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return SqlError(copy);
  return std::optional<KeyIds>(std::move(keys));
}

Expected<void> NoteDatabaseReplaced(const std::string& path) {
  if (!LiesInThrowawayCopyRoot(path)) return {};
  return ReplaceFile(ParentOf(path) + "/" + kReplacedMarker, "The registry was replaced as a whole.\n");
}

Expected<RegistryWatch> RegistryWatch::Begin(const std::string& databasePath) {
  auto db = DatabaseFile::Open(databasePath, DatabaseFile::kExisting);
  if (!db) return db.error();
  auto version = DataVersion(*db);  // outside a transaction: as of now
  if (!version) return version.error();
  return RegistryWatch(std::move(*db), *version);
}

Expected<bool> RegistryWatch::Unchanged() const {
  auto version = DataVersion(db_);
  if (!version) return version.error();
  return *version == version_;
}

}  // namespace platform::posix::machine_copy
