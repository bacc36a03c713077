// The registry's rows in system.db: keys (a tree by parent id) and their
// values. Names are kept as created and found through their upper-cased form,
// which a unique index keeps unique per parent. Every function here runs
// inside a transaction of the caller (see InTransaction).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system_db.h"

namespace platform::posix::registry {

using KeyId = std::int64_t;

// HKEY_LOCAL_MACHINE itself.
inline constexpr KeyId kRootKey = 1;

// The current database with the registry's tables in place.
Database& RegistryDatabase();

struct StoredValue {
  std::u16string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

bool KeyExists(Database& db, KeyId key);
std::u16string KeyName(Database& db, KeyId key);
// Levels below HKEY_LOCAL_MACHINE: 0 for the root, 1 for SOFTWARE.
int KeyDepth(Database& db, KeyId key);
std::optional<KeyId> FindSubkey(Database& db, KeyId parent, std::u16string_view name);
KeyId InsertSubkey(Database& db, KeyId parent, std::u16string_view name);
// The subkey names, in the registry's order: by their upper-cased form.
std::vector<std::u16string> SubkeyNames(Database& db, KeyId key);
bool HasSubkeys(Database& db, KeyId key);
// Removes the key with its values and everything below it.
void RemoveKey(Database& db, KeyId key);
// Removes the key's values and subkeys, keeping the key.
void ClearKey(Database& db, KeyId key);

std::optional<StoredValue> FindValue(Database& db, KeyId key, std::u16string_view name);
// Replaces the data of a value in place (keeping its place in the order, and
// its name's spelling), or adds the value at the end.
void StoreValue(Database& db, KeyId key, std::u16string_view name, std::uint32_t type,
                const std::uint8_t* data, std::size_t size);
bool RemoveValue(Database& db, KeyId key, std::u16string_view name);
// The values in the order they were first set.
std::vector<StoredValue> Values(Database& db, KeyId key);

}  // namespace platform::posix::registry
