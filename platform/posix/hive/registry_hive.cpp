// RegRestoreKey and RegSaveKey: hive files in and out of the registry. A
// restore reads and checks the whole file before the registry changes, then
// replaces the key's contents in one transaction.
#include "../machine.h"
#include "../registry_operation.h"
#include "../registry_tree.h"
#include "../token/process_token.h"
#include "hive_reader.h"
#include "hive_writer.h"
#include "registry_hive.h"
#include "platform/registry.h"

namespace platform {
namespace {

using posix::TransactionKind;
using posix::registry::Guarded;
using posix::registry::KeyId;

Status HostFile(std::u16string_view file, std::string* host) {
  const auto* machine = posix::CurrentMachine();
  if (!machine) return kNotReady;
  auto path = machine->HostPath(file);
  if (!path) return kPathNotFound;
  *host = std::move(*path);
  return kSuccess;
}

// The key must be open for changes, and be a key of its own: the root holds
// the whole registry.
Status CheckReplaceable(KeyHandle key) {
  return Guarded(TransactionKind::kRead, [&](posix::Database& db) {
    KeyId id = 0;
    if (Status s = posix::registry::Resolve(db, key, kKeySetValue | kKeyCreateSubKey, &id)) return s;
    return id == posix::registry::kRootKey ? Status{kAccessDenied} : Status{kSuccess};
  });
}

Status CheckRestore(KeyHandle key, std::uint32_t flags) {
  if (flags & ~(kRegForceRestore | kRegNoLazyFlush)) return kInvalidParameter;
  if (!posix::PrivilegeEnabled(u"SeRestorePrivilege")) return kPrivilegeNotHeld;
  return CheckReplaceable(key);
}

Status CheckSave() { return posix::PrivilegeEnabled(u"SeBackupPrivilege") ? kSuccess : kPrivilegeNotHeld; }

}  // namespace

namespace posix {

Status RestoreKeyFromHostFile(KeyHandle key, const std::string& host, std::uint32_t flags) {
  if (Status s = CheckRestore(key, flags)) return s;
  RegistryTree tree;
  if (Status s = ReadHiveFile(host, &tree)) return s;
  return ReplaceRegistryTree(key, tree);
}

Status SaveKeyToHostFile(KeyHandle key, const std::string& host) {
  if (Status s = CheckSave()) return s;
  RegistryTree tree;
  if (Status s = ReadRegistryTree(key, &tree)) return s;
  return WriteHiveFile(host, tree);
}

}  // namespace posix

// The call's own checks come before the file, as on Windows.
Status RegRestoreKey(KeyHandle key, std::u16string_view file, std::uint32_t flags) {
  std::string host;
  if (Status located = HostFile(file, &host)) {
    Status checked = CheckRestore(key, flags);
    return checked ? checked : located;
  }
  return posix::RestoreKeyFromHostFile(key, host, flags);
}

Status RegSaveKey(KeyHandle key, std::u16string_view file) {
  std::string host;
  if (Status located = HostFile(file, &host)) {
    Status checked = CheckSave();
    return checked ? checked : located;
  }
  return posix::SaveKeyToHostFile(key, host);
}

}  // namespace platform
