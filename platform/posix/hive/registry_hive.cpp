// RegRestoreKey and RegSaveKey: hive files in and out of the registry. A
// restore reads and checks the whole file before the registry changes, then
// replaces the key's contents in one transaction.
#include "../files/machine_gate.h"
#include "../files/name_index.h"
#include "../machine.h"
#include "../registry_operation.h"
#include "../registry_tree.h"
#include "../token/process_token.h"
#include "hive_reader.h"
#include "hive_writer.h"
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

}  // namespace

Status RegRestoreKey(KeyHandle key, std::u16string_view file, std::uint32_t flags) {
  if (flags & ~(kRegForceRestore | kRegNoLazyFlush)) return kInvalidParameter;
  if (!posix::PrivilegeEnabled(u"SeRestorePrivilege")) return kPrivilegeNotHeld;
  if (Status s = CheckReplaceable(key)) return s;
  std::string host;
  if (Status s = HostFile(file, &host)) return s;
  posix::RegistryTree tree;
  if (Status s = posix::ReadHiveFile(host, &tree)) return s;
  return posix::ReplaceRegistryTree(key, tree);
}

Status RegSaveKey(KeyHandle key, std::u16string_view file) {
  if (!posix::PrivilegeEnabled(u"SeBackupPrivilege")) return kPrivilegeNotHeld;
  posix::RegistryTree tree;
  if (Status s = posix::ReadRegistryTree(key, &tree)) return s;
  // The name is found and the file made under the gate, as CreateFile does.
  posix::GateHold gate;
  std::string host;
  if (Status s = HostFile(file, &host)) return s;
  posix::DirectoryChange change(host.substr(0, host.find_last_of('/')));
  Status written = posix::WriteHiveFile(host, tree);
  if (written == kSuccess) change.Added(posix::HostBaseName(host));
  return written;
}

}  // namespace platform
