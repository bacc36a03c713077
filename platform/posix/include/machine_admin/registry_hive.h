// RegRestoreKey and RegSaveKey with the hive file named by its host path:
// the Win32 calls find their file on the machine and come here; the
// machine's own tools also take files that lie outside its drives.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace platform::posix {

Status RestoreKeyFromHostFile(KeyHandle key, const std::string& host, std::uint32_t flags);
Status SaveKeyToHostFile(KeyHandle key, const std::string& host);

}  // namespace platform::posix
