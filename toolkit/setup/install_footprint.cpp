#include "toolkit/setup/install_footprint.h"

#include <memory>

#include "platform/registry.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/registry/service_control.h"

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

std::vector<ExpectedValue> ManagedApplicationValues(const std::u16string& key, std::uint32_t appType,
                                                    const std::u16string& configurationSubkey) {
  return {DwordValue(key, u"Address Mapping Enabled", 1), DwordValue(key, u"AppCategory", 103),
          DwordValue(key, u"AppType", appType), StringValue(key, u"Configuration Subkey", configurationSubkey),
          StringValue(key, u"Manager DLL Version", u"2.50")};
}

void AddServiceRecord(InstallFootprint& footprint, const std::u16string& description) {
  ServiceControl service(footprint.service.name, footprint.service.executable, description);
  footprint.values.push_back(StringValue(service.keyPath, u"PathName", service.pathName));
  footprint.values.push_back(StringValue(service.keyPath, u"Description", service.description));
}

}  // namespace setup
