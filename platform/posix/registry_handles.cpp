#include "registry_handles.h"

#include <map>
#include <mutex>

namespace platform::posix::registry {
namespace {

// Win32's value for HKEY_LOCAL_MACHINE; handles of opened keys are small
// multiples of four, as kernel handles are, so the two never meet.
constexpr std::uintptr_t kLocalMachine = 0x80000002;

struct HandleTable {
  std::mutex mutex;
  std::map<std::uintptr_t, OpenKey> open;
  std::uintptr_t next = 0x100;
};
// The process's open keys: process state, as the kernel objects are.
HandleTable& Table() {
  static HandleTable table;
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

KeyHandle AddHandle(const OpenKey& open) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::uintptr_t value = table.next;
  table.next += 4;
  table.open[value] = open;
  return reinterpret_cast<KeyHandle>(value);
}

std::optional<OpenKey> FindHandle(KeyHandle handle) {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value == kLocalMachine) return OpenKey{kRootKey, kKeyAllAccess};
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.open.find(value);
  if (it == table.open.end()) return std::nullopt;
  return it->second;
}

bool RemoveHandle(KeyHandle handle) {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value == kLocalMachine) return true;
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.open.erase(value) > 0;
}

}  // namespace platform::posix::registry

namespace platform {

KeyHandle HkeyLocalMachine() {
  return reinterpret_cast<KeyHandle>(posix::registry::kLocalMachine);
}

}  // namespace platform
