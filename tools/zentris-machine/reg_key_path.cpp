#include "reg_key_path.h"

namespace zentris::reg {

platform::Status OpenKey(const KeyPath& path, std::uint32_t access, ScopedKey& key) {
  return platform::RegOpenKeyEx(platform::HkeyLocalMachine(), path.subKey, 0, access, key.Receive());
}

platform::Status DeleteKeyTree(platform::KeyHandle parent, const std::u16string& subKey) {
  ScopedKey key;
  if (auto status = platform::RegOpenKeyEx(parent, subKey, 0, platform::kKeyAllAccess, key.Receive())) {
    return status;
  }
  std::u16string child;
  // Deleting the first subkey each time: the indexes move as keys go.
  while (platform::RegEnumKeyEx(key.Get(), 0, &child) == platform::kSuccess) {
    if (auto status = DeleteKeyTree(key.Get(), child)) return status;
  }
  return platform::RegDeleteKey(parent, subKey);
}

}  // namespace zentris::reg
