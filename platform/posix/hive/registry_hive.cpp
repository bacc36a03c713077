// RegRestoreKey and RegSaveKey: hive files in and out of the registry. A
// restore reads and checks the whole file before the registry changes, then
// replaces the key's contents in one transaction.
#include "machine_admin/registry_hive.h"
#include "../files/machine_gate.h"
#include "../files/name_index.h"
#include "../registry_operation.h"
#include "machine_admin/hive_reader.h"
#include "machine_admin/hive_writer.h"
#include "machine_admin/machine.h"
#include "machine_admin/process_token.h"
#include "machine_admin/registry_tree.h"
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

Status RestoreFrom(KeyHandle key, const std::string& host) {
  posix::RegistryTree tree;
  if (Status s = posix::ReadHiveFile(host, &tree)) return s;
  return posix::ReplaceRegistryTree(key, tree);
}

// The privilege, then the key's tree as it is now.
Status TreeToSave(KeyHandle key, posix::RegistryTree* tree) {
  if (!posix::PrivilegeEnabled(u"SeBackupPrivilege")) return kPrivilegeNotHeld;
  return posix::ReadRegistryTree(key, tree);
}

// Under the gate, as CreateFile makes a file.
Status WriteUnderGate(const std::string& host, const posix::RegistryTree& tree) {
  posix::DirectoryChange change(host.substr(0, host.find_last_of('/')));
  Status written = posix::WriteHiveFile(host, tree);
  if (written == kSuccess) change.Added(posix::HostBaseName(host));
  return written;
}

}  // namespace

namespace posix {

Status RestoreKeyFromHostFile(KeyHandle key, const std::string& host, std::uint32_t flags) {
  if (Status s = CheckRestore(key, flags)) return s;
  return RestoreFrom(key, host);
}

Status SaveKeyToHostFile(KeyHandle key, const std::string& host) {
  RegistryTree tree;
  if (Status s = TreeToSave(key, &tree)) return s;
  GateHold gate;
  return WriteUnderGate(host, tree);
}

}  // namespace posix

Status RegRestoreKey(KeyHandle key, std::u16string_view file, std::uint32_t flags) {
  if (Status s = CheckRestore(key, flags)) return s;
  std::string host;
  if (Status s = HostFile(file, &host)) return s;
  return RestoreFrom(key, host);
}

Status RegSaveKey(KeyHandle key, std::u16string_view file) {
  posix::RegistryTree tree;
  if (Status s = TreeToSave(key, &tree)) return s;
  // The name is found and the file made under the gate.
  posix::GateHold gate;
  std::string host;
  if (Status s = HostFile(file, &host)) return s;
  return WriteUnderGate(host, tree);
}

}  // namespace platform
