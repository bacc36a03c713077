// Keys of the reg command line opened and deleted; their names are read by
// reg_format/reg_key_name.h.
#pragma once

#include <string>

#include "platform/registry.h"
#include "platform/unique_handle.h"
#include "reg_format/reg_key_name.h"

namespace zentris::reg {

// An open key handle, closed when it goes.
using ScopedKey = platform::UniqueKey;

platform::Status OpenKey(const KeyPath& path, std::uint32_t access, ScopedKey& key);

// Deletes a key with everything below it, as reg.exe does.
platform::Status DeleteKeyTree(platform::KeyHandle parent, const std::u16string& subKey);

}  // namespace zentris::reg
