// Writes a registry subtree as a new hive file (regf): an empty hive of our
// own, filled with hivex.
#pragma once

#include <string>

#include "machine_admin/registry_tree.h"
#include "platform/status.h"

namespace platform::posix {

// Writes the values and subkeys of `root` as the root key of a new hive at
// `hostPath`. The file appears whole or not at all. Statuses as RegSaveKey
// gives them: kAlreadyExists (183) when the file exists, kPathNotFound when
// its directory does not, kAccessDenied when it cannot be created,
// kInvalidData for a name hive files cannot hold (one with a NUL),
// kRegistryIoFailed (1016) when writing fails, as for a value of more than
// about 1 MB, the most a value of hive format 1.3 holds.
Status WriteHiveFile(const std::string& hostPath, const RegistryTree& root);

}  // namespace platform::posix
