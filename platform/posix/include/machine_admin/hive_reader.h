// Reads a hive file (regf) into memory with hivex, refusing anything that is
// not a sound tree: the registry is changed only from a tree read in full.
#pragma once

#include <string>

#include "machine_admin/registry_tree.h"
#include "platform/status.h"

namespace platform::posix {

// Hive trees deeper than this are refused, as Windows refuses keys nested
// deeper than 512 levels.
inline constexpr int kMaxHiveDepth = 512;

// 0 with `root` filled (its name is the hive's root name), or the status
// RegRestoreKey reports: kFileNotFound / kPathNotFound for a missing file,
// kAccessDenied for one that cannot be read, kNotRegistryFile (1017) for a
// file that is not a hive, kRegistryCorrupt (1015) for a damaged one.
Status ReadHiveFile(const std::string& hostPath, RegistryTree* root);

}  // namespace platform::posix
