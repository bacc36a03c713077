#include "registry_tree.h"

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
// reached by any path.
bool NamesUsable(const RegistryTree& tree) {
  for (const auto& subkey : tree.subkeys) {
    if (subkey.name.empty() || subkey.name.find(u'\\') != std::u16string::npos || !NamesUsable(subkey)) {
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
  if (!NamesUsable(tree)) return kInvalidParameter;
  return Guarded(TransactionKind::kWrite, [&](Database& db) {
    KeyId id = 0;
    if (Status s = Resolve(db, key, kKeySetValue | kKeyCreateSubKey, &id)) return s;
    ClearKey(db, id);
    WriteBelow(db, id, tree);
    return Status{kSuccess};
  });
}

}  // namespace platform::posix
