// The registry and services of an open machine database, read for a
// comparison (machine_content.h), whole or narrowed to some keys' values.
#pragma once

#include <functional>
#include <optional>

#include "database_file.h"
#include "machine_admin/machine_content.h"
#include "registry_changes.h"

namespace platform::posix::machine_copy {

// Asked inside the read's transaction: the keys whose values to read (their
// subkeys' and the services' keys' too), or nothing for every value.
using ValueKeysOf = std::function<Expected<std::optional<KeyIds>>(const DatabaseFile& db)>;

// Reads every key, the values `valueKeysOf` chooses (all without it) and the
// services, in one read transaction. True when the values were narrowed.
Expected<bool> ReadDatabaseContent(const DatabaseFile& db, ServiceReading reading, MachineContent& content,
                                   const ValueKeysOf& valueKeysOf = {});

}  // namespace platform::posix::machine_copy
