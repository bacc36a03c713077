// Registry keys made, values set and trees compared and printed in tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "machine_admin/registry_tree.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

namespace platform {

// Creates (or opens) HKEY_LOCAL_MACHINE\path with all access; the key is
// closed with the returned owner.
inline UniqueKey CreateTestKey(std::u16string_view path) {
  UniqueKey key;
  EXPECT_EQ(RegCreateKeyEx(HkeyLocalMachine(), path, u"", kRegOptionNonVolatile, kKeyAllAccess, key.Receive(), nullptr),
            kSuccess);
  return key;
}

inline void SetTestValue(KeyHandle key, std::u16string_view name, std::uint32_t type,
                         const std::vector<std::uint8_t>& data) {
  EXPECT_EQ(RegSetValueEx(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())), kSuccess);
}

}  // namespace platform

namespace platform::posix {

inline bool operator==(const RegistryValue& a, const RegistryValue& b) {
  return a.name == b.name && a.type == b.type && a.data == b.data;
}
inline bool operator==(const RegistryTree& a, const RegistryTree& b) {
  return a.name == b.name && a.values == b.values && a.subkeys == b.subkeys;
}

// Readable failures: the tree in outline, each value's type and bytes.
inline void PrintTo(const RegistryValue& value, std::ostream* out) {
  *out << WideToUtf8(value.name) << " type " << value.type << " [";
  if (value.data.size() > 32) {
    *out << " " << value.data.size() << " bytes";
  } else {
    for (auto b : value.data) *out << " " << static_cast<int>(b);
  }
  *out << " ]";
}
inline void PrintTo(const RegistryTree& key, std::ostream* out) {
  *out << "{" << WideToUtf8(key.name);
  for (const auto& v : key.values) {
    *out << "\n  ";
    PrintTo(v, out);
  }
  for (const auto& k : key.subkeys) PrintTo(k, out);
  *out << "}";
}

}  // namespace platform::posix
