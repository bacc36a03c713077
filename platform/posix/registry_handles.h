// The open registry handles of this process: each names a key row and the
// access it was opened with. A handle outlives its key: when the key is
// deleted the row is gone and the handle's operations report kKeyDeleted.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/registry.h"
#include "registry_store.h"

namespace platform::posix::registry {

struct OpenKey {
  KeyId key = 0;
  std::uint32_t access = 0;  // the KEY_* rights, generic rights mapped
};

KeyHandle AddHandle(const OpenKey& open);
// The key of a handle (HKEY_LOCAL_MACHINE included), nothing when the handle
// is not open.
std::optional<OpenKey> FindHandle(KeyHandle handle);
bool RemoveHandle(KeyHandle handle);

// The KEY_* rights an access mask grants.
std::uint32_t MapAccess(std::uint32_t access);

}  // namespace platform::posix::registry
