#include "machine_admin/registry_tree.h"

#include "registry_limits.h"
#include "registry_operation.h"

namespace platform::posix {
namespace {

using namespace registry;

void ReadBelow(Database& db, KeyId key, RegistryTree& tree) {
  for (auto& value : Values(db, key)) {
    tree.values.push_back({std::move(value.name), value.type, std::move(value.data)});
  }
  for (auto& name : SubkeyNames(db, key)) {
    RegistryTree& subkey = tree.subkeys.emplace_back();
    subkey.name = std::move(name);
    ReadBelow(db, *FindSubkey(db, key, subkey.name), subkey);
  }
}

void WriteBelow(Database& db, KeyId key, const RegistryTree& tree) {
  for (const auto& value : tree.values) {
    StoreValue(db, key, value.name, value.type, value.data.data(), value.data.size());
  }
  for (const auto& subkey : tree.subkeys) {
    auto found = FindSubkey(db, key, subkey.name);
    WriteBelow(db, found ? *found : InsertSubkey(db, key, subkey.name), subkey);
  }
}

// A key name is never empty and holds no backslash: such a key could not be
// reached by any path. Names and depth keep to the registry's limits, with
// `depth` the levels of the tree's key below HKEY_LOCAL_MACHINE.
bool Storable(const RegistryTree& tree, int depth) {
  for (const auto& value : tree.values) {
    if (value.name.size() > kMaxValueNameLength) return false;
  }
  if (!tree.subkeys.empty() && depth >= kMaxKeyDepth) return false;
  for (const auto& subkey : tree.subkeys) {
    if (subkey.name.empty() || subkey.name.size() > kMaxKeyNameLength ||
        subkey.name.find(u'\\') != std::u16string::npos || !Storable(subkey, depth + 1)) {
      return false;
    }
  }
  return true;
}

}  // namespace

Status ReadRegistryTree(KeyHandle key, RegistryTree* tree) {
  if (!tree) return kInvalidParameter;
  RegistryTree result;
  Status status = Guarded(TransactionKind::kRead, [&](Database& db) {
    KeyId id = 0;
    if (Status s = Resolve(db, key, kKeyRead & ~kKeyNotify, &id)) return s;
    result.name = KeyName(db, id);
    ReadBelow(db, id, result);
    return Status{kSuccess};
  });
  if (status == kSuccess) *tree = std::move(result);
  return status;
}

Status ReplaceRegistryTree(KeyHandle key, const RegistryTree& tree) {
  return Guarded(TransactionKind::kWrite, [&](Database& db) {
    KeyId id = 0;
    if (Status s = Resolve(db, key, kKeySetValue | kKeyCreateSubKey, &id)) return s;
    if (!Storable(tree, KeyDepth(db, id))) return Status{kInvalidParameter};
    ClearKey(db, id);
    WriteBelow(db, id, tree);
    return Status{kSuccess};
  });
}

}  // namespace platform::posix
