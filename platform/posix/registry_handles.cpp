#include "registry_handles.h"

#include <memory>

#include "handle_table.h"

namespace platform::posix::registry {
namespace {

// Win32's value for HKEY_LOCAL_MACHINE. Opened keys are the addresses of
// their entries in the table, which are aligned, so the two never meet.
constexpr std::uintptr_t kLocalMachine = 0x80000002;

// The process's open keys: process state, as the kernel objects are.
HandleTable<OpenKey, KeyHandle>& Table() {
  static HandleTable<OpenKey, KeyHandle> table;
  return table;
}

}  // namespace

std::uint32_t MapAccess(std::uint32_t access) {
  std::uint32_t rights = access & kKeyAllAccess;
  if (access & (kGenericAll | kMaximumAllowed)) rights |= kKeyAllAccess;
  if (access & kGenericRead) rights |= kKeyRead;
  if (access & kGenericWrite) rights |= kKeyWrite;
  return rights;
}

KeyHandle AddHandle(const OpenKey& open) { return Table().Add(std::make_unique<OpenKey>(open)); }

std::optional<OpenKey> FindHandle(KeyHandle handle) {
  if (reinterpret_cast<std::uintptr_t>(handle) == kLocalMachine) return OpenKey{kRootKey, kKeyAllAccess};
  return Table().CopyOf(handle);
}

bool RemoveHandle(KeyHandle handle) {
  if (reinterpret_cast<std::uintptr_t>(handle) == kLocalMachine) return true;
  return Table().Remove(handle) != nullptr;
}

}  // namespace platform::posix::registry

namespace platform {

KeyHandle HkeyLocalMachine() {
  return reinterpret_cast<KeyHandle>(posix::registry::kLocalMachine);
}

}  // namespace platform
