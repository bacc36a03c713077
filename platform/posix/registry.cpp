// The registry operations of the emulated machine, on the rows of system.db.
// Each call is one transaction: a write is whole or absent, for every
// process on the machine.
#include "platform/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "files/throwaway_copy.h"
#include "registry_limits.h"
#include "registry_operation.h"
#include "registry_path.h"

namespace platform::posix::registry {

Status Resolve(Database& db, KeyHandle handle, std::uint32_t needed, KeyId* key) {
  auto open = FindHandle(handle);
  if (!open) return kInvalidHandle;
  if (!KeyExists(db, open->key)) return kKeyDeleted;
  if ((open->access & needed) != needed) return kAccessDenied;
  *key = open->key;
  return kSuccess;
}

}  // namespace platform::posix::registry

namespace platform {
namespace {

using posix::Database;
using posix::TransactionKind;
using namespace posix::registry;

// The names of a path to an existing key: it may not begin with a backslash
// (161, as RegCreateKeyEx says), and one with an empty name inside (a
// doubled backslash) names no key (2), since no key has an empty name.
Status SplitExistingPath(std::u16string_view subKey, std::vector<std::u16string_view>* names) {
  if (!subKey.empty() && subKey[0] == u'\\') return kBadPathName;
  auto split = SplitKeyPath(subKey);
  if (!split) return kFileNotFound;
  *names = std::move(*split);
  return kSuccess;
}

// Walks down a path of existing keys; a name too long for any key fails
// where the walk reaches it, as under Win32.
Status Walk(Database& db, KeyId from, const std::vector<std::u16string_view>& names, KeyId* key) {
  for (auto name : names) {
    if (name.size() > kMaxKeyNameLength) return kInvalidParameter;
    auto found = FindSubkey(db, from, name);
    if (!found) return kFileNotFound;
    from = *found;
  }
  *key = from;
  return kSuccess;
}

// Hands out value data under the RegQueryValueEx rules: size only without a
// buffer; kMoreData with the size needed, buffer untouched, when it is short.
Status CopyData(const std::vector<std::uint8_t>& stored, std::uint8_t* data, std::uint32_t* size) {
  if (data && !size) return kInvalidParameter;
  auto needed = static_cast<std::uint32_t>(stored.size());
  if (!data) {
    if (size) *size = needed;
    return kSuccess;
  }
  if (*size < needed) {
    *size = needed;
    return kMoreData;
  }
  if (needed) std::memcpy(data, stored.data(), needed);
  *size = needed;
  return kSuccess;
}

}  // namespace

Status RegOpenKeyEx(KeyHandle key, std::u16string_view subKey, std::uint32_t, std::uint32_t access,
                    KeyHandle* result) {
  if (!result) return kInvalidParameter;
  KeyId opened = 0;
  Status status = Guarded(TransactionKind::kRead, [&](Database& db) {
    KeyId parent = 0;
    if (Status s = Resolve(db, key, 0, &parent)) return s;
    std::vector<std::u16string_view> names;
    if (Status s = SplitExistingPath(subKey, &names)) return s;
    return Walk(db, parent, names, &opened);
  });
  if (status == kSuccess) *result = AddHandle({opened, MapAccess(access)});
  return status;
}

Status RegCreateKeyEx(KeyHandle key, std::u16string_view subKey, std::u16string_view, std::uint32_t,
                      std::uint32_t access, KeyHandle* result, std::uint32_t* disposition) {
  if (!result) return kInvalidParameter;
  KeyId opened = 0;
  bool created = false;
  // A name too long or a key too deep fails the call where the walk reaches
  // it; the keys made before it stay, as under Win32.
  Status beyondLimits = kSuccess;
  Status status = Guarded(TransactionKind::kWrite, [&](Database& db) {
    KeyId parent = 0;
    if (Status s = Resolve(db, key, 0, &parent)) return s;
    auto names = SplitKeyPath(subKey);
    if (!names) return Status{kBadPathName};
    int depth = -1;  // of `parent`, known once keys are to be made
    for (auto name : *names) {
      if (name.size() > kMaxKeyNameLength) {
        beyondLimits = kInvalidParameter;
        return Status{kSuccess};
      }
      if (auto found = FindSubkey(db, parent, name)) {
        parent = *found;
        continue;
      }
      // "Access for key creation is checked against the security descriptor
      // of the registry key, not the access mask specified when the handle
      // was obtained": the machine's keys let everyone create.
      if (depth < 0) depth = KeyDepth(db, parent);
      if (depth >= kMaxKeyDepth) {
        beyondLimits = kInvalidParameter;
        return Status{kSuccess};
      }
      parent = InsertSubkey(db, parent, name);
      ++depth;
      created = true;
    }
    opened = parent;
    return Status{kSuccess};
  });
  if (status == kSuccess) status = beyondLimits;
  if (status != kSuccess) return status;
  *result = AddHandle({opened, MapAccess(access)});
  if (disposition) *disposition = created ? kRegCreatedNewKey : kRegOpenedExistingKey;
  return kSuccess;
}

Status RegQueryValueEx(KeyHandle key, std::u16string_view valueName, std::uint32_t* type,
                       std::uint8_t* data, std::uint32_t* size) {
  if (data && !size) return kInvalidParameter;
  return Guarded(TransactionKind::kRead, [&](Database& db) {
    KeyId id = 0;
    if (Status s = Resolve(db, key, kKeyQueryValue, &id)) return s;
    auto value = FindValue(db, id, valueName);
    if (!value) return Status{kFileNotFound};
    if (type) *type = value->type;
    return CopyData(value->data, data, size);
  });
}

Status RegSetValueEx(KeyHandle key, std::u16string_view valueName, std::uint32_t type,
                     const std::uint8_t* data, std::uint32_t size) {
  if (!data && size) return kInvalidParameter;
  return Guarded(TransactionKind::kWrite, [&](Database& db) {
    KeyId id = 0;
    if (Status s = Resolve(db, key, kKeySetValue, &id)) return s;
    if (valueName.size() > kMaxValueNameLength) return Status{kInvalidParameter};
    StoreValue(db, id, valueName, type, data, size);
    return Status{kSuccess};
  });
}

Status RegDeleteValue(KeyHandle key, std::u16string_view valueName) {
  return Guarded(TransactionKind::kWrite, [&](Database& db) {
    KeyId id = 0;
    if (Status s = Resolve(db, key, kKeySetValue, &id)) return s;
    return RemoveValue(db, id, valueName) ? Status{kSuccess} : Status{kFileNotFound};
  });
}

Status RegDeleteKey(KeyHandle key, std::u16string_view subKey) {
  return Guarded(TransactionKind::kWrite, [&](Database& db) {
    KeyId parent = 0;
    if (Status s = Resolve(db, key, 0, &parent)) return s;
    std::vector<std::u16string_view> names;
    if (Status s = SplitExistingPath(subKey, &names)) return s;
    KeyId target = 0;
    if (Status s = Walk(db, parent, names, &target)) return s;
    if (target == kRootKey || HasSubkeys(db, target)) return Status{kAccessDenied};
    RemoveKey(db, target);
    return Status{kSuccess};
  });
}

Status RegDeleteTree(KeyHandle key, std::u16string_view subKey) {
  return Guarded(TransactionKind::kWrite, [&](Database& db) {
    KeyId parent = 0;
    if (Status s = Resolve(db, key, 0, &parent)) return s;
    if (subKey.empty()) {
      ClearKey(db, parent);
      return Status{kSuccess};
    }
    std::vector<std::u16string_view> names;
    if (Status s = SplitExistingPath(subKey, &names)) return s;
    KeyId target = 0;
    if (Status s = Walk(db, parent, names, &target)) return s;
    if (target == kRootKey) return Status{kAccessDenied};
    // One statement: the foreign keys cascade to every key and value below,
    // each found through its parent's index.
    RemoveKey(db, target);
    return Status{kSuccess};
  });
}

Status RegEnumKeyEx(KeyHandle key, std::uint32_t index, std::u16string* name) {
  if (!name) return kInvalidParameter;
  return Guarded(TransactionKind::kRead, [&](Database& db) {
    KeyId id = 0;
    if (Status s = Resolve(db, key, kKeyEnumerateSubKeys, &id)) return s;
    auto names = SubkeyNames(db, id);
    if (index >= names.size()) return Status{kNoMoreItems};
    *name = names[index];
    return Status{kSuccess};
  });
}

Status RegEnumValue(KeyHandle key, std::uint32_t index, std::u16string* name, std::uint32_t* type,
                    std::uint8_t* data, std::uint32_t* size) {
  if (!name || (data && !size)) return kInvalidParameter;
  return Guarded(TransactionKind::kRead, [&](Database& db) {
    KeyId id = 0;
    if (Status s = Resolve(db, key, kKeyQueryValue, &id)) return s;
    auto values = Values(db, id);
    if (index >= values.size()) return Status{kNoMoreItems};
    const auto& value = values[index];
    *name = value.name;
    if (type) *type = value.type;
    return CopyData(value.data, data, size);
  });
}

Status RegQueryInfoKey(KeyHandle key, RegKeyInfo* info) {
  if (!info) return kInvalidParameter;
  return Guarded(TransactionKind::kRead, [&](Database& db) {
    KeyId id = 0;
    if (Status s = Resolve(db, key, kKeyQueryValue, &id)) return s;
    RegKeyInfo result;
    for (const auto& name : SubkeyNames(db, id)) {
      ++result.subKeys;
      result.maxSubKeyLength = std::max(result.maxSubKeyLength, static_cast<std::uint32_t>(name.size()));
    }
    for (const auto& value : Values(db, id)) {
      ++result.values;
      result.maxValueNameLength =
          std::max(result.maxValueNameLength, static_cast<std::uint32_t>(value.name.size()));
      result.maxValueDataLength =
          std::max(result.maxValueDataLength, static_cast<std::uint32_t>(value.data.size()));
    }
    *info = result;
    return Status{kSuccess};
  });
}

Status RegCloseKey(KeyHandle key) { return RemoveHandle(key) ? kSuccess : kInvalidHandle; }

Status RegFlushKey(KeyHandle key) {
  sqlite3* connection = nullptr;
  Status status = Guarded(TransactionKind::kRead, [&](Database& db) {
    KeyId id = 0;
    if (Status s = Resolve(db, key, 0, &id)) return s;
    connection = db.Raw();
    return Status{kSuccess};
  });
  if (status != kSuccess) return status;
  if (posix::IsThrowawayCopy()) return kSuccess;  // a copy that is thrown away needs no disk
  // A commit reaches the write-ahead log at once and the disk at the next
  // checkpoint (synchronous=NORMAL): syncing the log, then the database,
  // puts every commit so far on the disk, whichever process made it. Both
  // are synced through the connection's own descriptors: closing another
  // descriptor of either file would drop the process's locks on it, and the
  // last other process to close the database would then delete the log
  // under this connection.
  sqlite3_file* log = nullptr;
  sqlite3_file* file = nullptr;
  sqlite3_file_control(connection, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
  sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &file);
  for (sqlite3_file* open : {log, file}) {
    if (!open || !open->pMethods) continue;  // no log open: every commit is in the database
    if (open->pMethods->xSync(open, SQLITE_SYNC_NORMAL) != SQLITE_OK) return kWriteFault;
  }
  return kSuccess;
}

}  // namespace platform
