// Whole copies of a machine's database (system.db) through SQLite's online
// backup: the copy is the database as one read transaction saw it, while the
// processes of the machine go on reading and writing it.
#pragma once

#include <optional>
#include <string>

#include "machine_admin/machine_error.h"

namespace platform::posix::machine_copy {

// Copies the database file `from` over the database file `to` (created when
// missing). A process that has `to` open sees the new contents as if another
// connection had rewritten it in one transaction.
Expected<void> BackupDatabase(const std::string& from, const std::string& to);

}  // namespace platform::posix::machine_copy
