// Whole subtrees of the registry, for the code that moves keys in and out as
// a unit: hive files, .reg export and import.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace platform::posix {

struct RegistryValue {
  std::u16string name;  // empty: the key's default value
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;
};

struct RegistryTree {
  std::u16string name;
  std::vector<RegistryValue> values;  // in the order they were set
  std::vector<RegistryTree> subkeys;  // in the registry's order
};

// Reads the key of an open handle (its name, values and everything below).
Status ReadRegistryTree(KeyHandle key, RegistryTree* tree);

// Makes the values and subkeys of the handle's key those of `tree` (its name
// is not used), in one transaction: the old contents are gone and the new
// ones complete, or nothing changed. Names repeated in another letter case
// name the same key or value; the last data given wins. A key name that is
// empty or holds a backslash, a name longer than the registry takes or a key
// deeper than it allows makes it kInvalidParameter, with nothing changed.
Status ReplaceRegistryTree(KeyHandle key, const RegistryTree& tree);

}  // namespace platform::posix
