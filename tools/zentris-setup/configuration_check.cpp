#include "configuration_check.h"

#include <cstdio>
#include <optional>

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/text.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/registry/service_handle.h"

namespace zentris {
namespace {

using platform::WideToUtf8;

// A value as the machine holds it.
struct FoundValue {
  std::uint32_t type = 0;
  std::u16string text;       // a string type, or the text a read of another type gives
  std::uint32_t number = 0;  // REG_DWORD
};

std::optional<FoundValue> ReadValue(const std::u16string& keyPath, const std::u16string& name) {
  FoundValue found;
  platform::KeyHandle key = nullptr;
  bool present = platform::RegOpenKeyEx(platform::HkeyLocalMachine(), keyPath, 0, platform::kKeyRead, &key) ==
                     platform::kSuccess &&
                 platform::RegQueryValueEx(key, name, &found.type, nullptr, nullptr) == platform::kSuccess;
  if (key) platform::RegCloseKey(key);
  if (!present) return std::nullopt;
  setup::RegistryKey reader(platform::HkeyLocalMachine(), keyPath);
  if (found.type == platform::kRegDword) {
    reader.ReadDword(name, found.number);
  } else {
    reader.ReadString(name, found.text);
  }
  return found;
}

std::string Shown(const FoundValue& value) {
  switch (value.type) {
    case platform::kRegDword: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%x", value.number);
      return "REG_DWORD " + std::string(text);
    }
    case platform::kRegSz:
      return "REG_SZ " + WideToUtf8(value.text);
    case platform::kRegExpandSz:
      return "REG_EXPAND_SZ " + WideToUtf8(value.text);
    default:
      return "a value of type " + std::to_string(value.type);
  }
}

bool Matches(const setup::ExpectedValue& expected, const FoundValue& found) {
  using Match = setup::ExpectedValue::Match;
  if (expected.kind == setup::ExpectedValue::Kind::kDword) {
    return found.type == platform::kRegDword && found.number == expected.number;
  }
  if (found.type != platform::kRegSz) return false;
  switch (expected.match) {
    case Match::kAnyString:
      return true;
    case Match::kUnderDirectory: {
      const std::u16string directory = expected.text + u"\\";
      return found.text.size() > directory.size() &&
             platform::EqualsIgnoreCase(std::u16string_view(found.text).substr(0, directory.size()), directory);
    }
    case Match::kExact:
      break;
  }
  return found.text == expected.text;
}

}  // namespace

ValueCheck CheckValue(const setup::ExpectedValue& expected) {
  ValueCheck check{ValueState::kMissing, expected, {}};
  auto found = ReadValue(expected.key, expected.name);
  if (!found) return check;
  check.found = Shown(*found);
  check.state = Matches(expected, *found) ? ValueState::kIntact : ValueState::kDiffers;
  return check;
}

namespace {

std::u16string Unquoted(std::u16string_view path) {
  if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') path = path.substr(1, path.size() - 2);
  return std::u16string(path);
}

}  // namespace

ServiceCheck CheckService(const setup::ExpectedService& expected) {
  ServiceCheck check{ServiceState::kIntact, WideToUtf8(expected.name), WideToUtf8(expected.executable), {}};
  setup::ServiceHandle manager(platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerConnect));
  setup::ServiceHandle service(
      manager ? platform::OpenService(manager.Get(), expected.name, platform::kServiceQueryConfig) : nullptr);
  platform::ServiceConfig config;
  if (!service || !platform::QueryServiceConfig(service.Get(), &config)) {
    check.state = ServiceState::kMissing;
    return check;
  }
  check.foundImagePath = WideToUtf8(config.binaryPathName);
  if (!platform::EqualsIgnoreCase(Unquoted(config.binaryPathName), expected.executable)) {
    check.state = ServiceState::kDiffers;
  }
  return check;
}

}  // namespace zentris
