#include "toolkit/setup/install_footprint.h"

#include <memory>

#include "platform/registry.h"
#include "toolkit/registry/registry_key.h"

namespace setup {

int WriteValues(std::span<const ExpectedValue> values) {
  // One key object for each run of values of the same key, as a procedure
  // writing them by hand would have.
  std::unique_ptr<RegistryKey> key;
  const std::u16string* keyPath = nullptr;
  for (const auto& value : values) {
    if (!keyPath || *keyPath != value.key) {
      key = std::make_unique<RegistryKey>(platform::HkeyLocalMachine(), value.key);
      keyPath = &value.key;
    }
    if (value.kind == ExpectedValue::Kind::kDword) {
      if (!key->WriteDword(value.name, value.number)) return 0;
      continue;
    }
    std::u16string text = value.text;
    // A value recorded earlier wins; one of another type is rewritten as a
    // string with the text the read gave.
    if (value.match == ExpectedValue::Match::kAnyString && key->ReadString(value.name, text)) continue;
    if (!key->WriteString(value.name, text)) return 0;
  }
  return 1;
}

}  // namespace setup
