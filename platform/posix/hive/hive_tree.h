// A registry subtree held in memory: what a hive file holds, read in full
// before anything in the registry changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::posix {

struct HiveValue {
  std::u16string name;  // empty: the key's default value
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  friend bool operator==(const HiveValue&, const HiveValue&) = default;
};

struct HiveKey {
  std::u16string name;
  std::vector<HiveValue> values;  // in the key's order
  std::vector<HiveKey> subkeys;
  friend bool operator==(const HiveKey&, const HiveKey&) = default;
};

}  // namespace platform::posix
