// The connector's rules: four registry hives restored below its service key
// from the hive files that come with its files, each only into a key that
// does not exist yet, so that the rules of an earlier installation survive.
#pragma once

#include <string_view>

#include "toolkit/setup/message_sink.h"

namespace setup {

// Creates HKEY_LOCAL_MACHINE\keyPath and, when it is new, restores the hive
// file into it; a key that existed keeps its contents. Throws SetupStatus -9
// when the key cannot be created or the restore fails; a key created for a
// failed restore is deleted again.
void RestoreHive(std::u16string_view keyPath, std::u16string_view file);

// Enables SeRestorePrivilege and restores the four rule hives of the service
// key from `directory`, in their fixed order. Throws SetupStatus -9 at the
// first failure; hives restored before it stay. `privilegeFailureLevel` is
// the level of the message when the privilege cannot be enabled.
void RestoreRuleHives(std::u16string_view serviceKey, std::u16string_view directory,
                      int privilegeFailureLevel = kLevelProgress);

}  // namespace setup
