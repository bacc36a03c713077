#include "reg_key_path.h"

namespace zentris::reg {

platform::Status OpenKey(const KeyPath& path, std::uint32_t access, ScopedKey& key) {
  return platform::RegOpenKeyEx(platform::HkeyLocalMachine(), path.subKey, 0, access, key.Receive());
}

platform::Status DeleteKeyTree(platform::KeyHandle parent, const std::u16string& subKey) {
  // Key by key through RegEnumKeyEx would list the remaining subkeys once per
  // subkey deleted: quadratic in a key's subkeys.
  return platform::RegDeleteTree(parent, subKey);
}

}  // namespace zentris::reg
