// What a throwaway copy's processes change in its registry, and whether the
// machine's registry has changed since the copy was made: together they let
// a comparison read the values of the changed keys alone.
//
// The copy's database starts as the machine's, row for row with the same
// key ids. Triggers in it note the id of every key whose row or values are
// added, changed or removed, whoever does it through SQLite; a whole
// database put in place by the backup API (a restore) bypasses them, so it
// marks the copy as no longer tracked. On the machine's side one connection,
// opened before the copy is taken and held until the comparison, tells by
// SQLite's data version whether any other connection has committed since.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "database_file.h"
#include "machine_admin/machine_error.h"

namespace platform::posix::machine_copy {

using KeyIds = std::unordered_set<std::int64_t>;

// Sets up the triggers in a copy's database, before anything of the copy
// changes it.
Expected<void> RecordRegistryChanges(const DatabaseFile& copy);

// The keys noted so far, read in the read transaction the caller holds on
// the copy's database; nothing when the note cannot be trusted (its table or
// a trigger is gone, or the database was replaced as a whole).
Expected<std::optional<KeyIds>> ChangedKeys(const DatabaseFile& copy);

// Called before the backup API replaces the database at `path` as a whole:
// in a throwaway copy the changes noted in it no longer say what changed.
Expected<void> NoteDatabaseReplaced(const std::string& path);

// The machine's database as of the moment the watch began.
class RegistryWatch {
 public:
  static Expected<RegistryWatch> Begin(const std::string& databasePath);

  const DatabaseFile& Database() const { return db_; }
  // Inside a read transaction on Database(): true when what it reads is what
  // the database held when the watch began (no other connection committed).
  Expected<bool> Unchanged() const;

 private:
  RegistryWatch(DatabaseFile db, std::int64_t version) : db_(std::move(db)), version_(version) {}

  DatabaseFile db_;
  std::int64_t version_;
};

}  // namespace platform::posix::machine_copy
