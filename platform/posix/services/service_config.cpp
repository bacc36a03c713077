#include "service_config.h"

#include <cstring>

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "service_failure.h"

namespace platform::posix {
namespace {

constexpr std::u16string_view kServicesKey = u"SYSTEM\\CurrentControlSet\\Services";

// Opens a key; false when it does not exist, a failure for anything else.
bool OpenKey(std::u16string_view path, UniqueKey& key) {
  Status status = RegOpenKeyEx(HkeyLocalMachine(), path, 0, kKeyAllAccess, key.Receive());
  if (status == kFileNotFound) return false;
  if (status != kSuccess) FailService(status);
  return true;
}

struct RawValue {
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;
};

std::optional<RawValue> QueryValue(KeyHandle key, std::u16string_view name) {
  RawValue value;
  std::uint32_t size = 0;
  Status status = RegQueryValueEx(key, name, &value.type, nullptr, &size);
  if (status == kFileNotFound) return std::nullopt;
  if (status != kSuccess) FailService(status);
  value.data.resize(size);
  status = RegQueryValueEx(key, name, &value.type, value.data.data(), &size);
  if (status != kSuccess) FailService(status);
  value.data.resize(size);
  return value;
}

std::u16string AsText(const RawValue& value, bool keepInnerNuls) {
  std::u16string text(value.data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), value.data.data(), text.size() * 2);
  if (keepInnerNuls) {
    while (text.size() >= 2 && text.back() == u'\0' && text[text.size() - 2] == u'\0') text.pop_back();
    if (text == std::u16string(1, u'\0')) text.clear();
    return text;
  }
  auto nul = text.find(u'\0');
  if (nul != text.npos) text.resize(nul);
  return text;
}

std::optional<std::uint32_t> ReadDword(KeyHandle key, std::u16string_view name) {
  auto value = QueryValue(key, name);
  if (!value || value->type != kRegDword || value->data.size() != 4) return std::nullopt;
  std::uint32_t number = 0;
  std::memcpy(&number, value->data.data(), 4);
  return number;
}

std::optional<std::u16string> ReadText(KeyHandle key, std::u16string_view name) {
  auto value = QueryValue(key, name);
  if (!value) return std::nullopt;
  if (value->type == kRegSz || value->type == kRegExpandSz) return AsText(*value, false);
  if (value->type == kRegMultiSz) return AsText(*value, true);
  return std::nullopt;
}

void SetValue(KeyHandle key, std::u16string_view name, std::uint32_t type, const void* data,
              std::size_t size) {
  Status status = RegSetValueEx(key, name, type, static_cast<const std::uint8_t*>(data),
                                static_cast<std::uint32_t>(size));
  if (status != kSuccess) FailService(status);
}

void SetDword(KeyHandle key, std::u16string_view name, std::uint32_t number) {
  SetValue(key, name, kRegDword, &number, sizeof number);
}

void SetText(KeyHandle key, std::u16string_view name, std::uint32_t type, std::u16string_view text) {
  std::u16string stored(text);
  stored.push_back(u'\0');
  if (type == kRegMultiSz) stored.push_back(u'\0');
  SetValue(key, name, type, stored.data(), stored.size() * 2);
}

void DeleteTree(KeyHandle parent, const std::u16string& name) {
  {
    UniqueKey key;
    Status status = RegOpenKeyEx(parent, name, 0, kKeyAllAccess, key.Receive());
    if (status == kFileNotFound) return;
    if (status != kSuccess) FailService(status);
    std::u16string child;
    // Always the first subkey: each one is gone once it has been deleted.
    while ((status = RegEnumKeyEx(key.Get(), 0, &child)) == kSuccess) DeleteTree(key.Get(), child);
    if (status != kNoMoreItems) FailService(status);
  }
  Status status = RegDeleteKey(parent, name);
  if (status != kSuccess && status != kFileNotFound) FailService(status);
}

}  // namespace

std::u16string ServiceKeyPath(std::u16string_view name) {
  return std::u16string(kServicesKey) + u"\\" + std::u16string(name);
}

std::optional<StoredServiceConfig> ReadServiceConfig(std::u16string_view name) {
  // A name with a backslash would reach into another key.
  if (name.empty() || name.find(u'\\') != name.npos) return std::nullopt;
  UniqueKey key;
  if (!OpenKey(ServiceKeyPath(name), key)) return std::nullopt;
  auto type = ReadDword(key.Get(), u"Type");
  if (!type) return std::nullopt;
  StoredServiceConfig config;
  config.type = *type;
  config.start = ReadDword(key.Get(), u"Start").value_or(kServiceDemandStart);
  config.errorControl = ReadDword(key.Get(), u"ErrorControl").value_or(kServiceErrorNormal);
  config.imagePath = ReadText(key.Get(), u"ImagePath").value_or(u"");
  config.displayName = ReadText(key.Get(), u"DisplayName");
  config.group = ReadText(key.Get(), u"Group").value_or(u"");
  config.tag = ReadDword(key.Get(), u"Tag").value_or(0);
  config.dependencies = ReadText(key.Get(), u"DependOnService").value_or(u"");
  config.objectName = ReadText(key.Get(), u"ObjectName").value_or(u"LocalSystem");
  return config;
}

void WriteServiceConfig(std::u16string_view name, const StoredServiceConfig& config) {
  UniqueKey key;
  Status status = RegCreateKeyEx(HkeyLocalMachine(), ServiceKeyPath(name), u"", kRegOptionNonVolatile, kKeyAllAccess,
                                 key.Receive(), nullptr);
  if (status != kSuccess) FailService(status);
  SetDword(key.Get(), u"Type", config.type);
  SetDword(key.Get(), u"Start", config.start);
  SetDword(key.Get(), u"ErrorControl", config.errorControl);
  SetText(key.Get(), u"ImagePath", kRegExpandSz, config.imagePath);
  if (config.displayName) SetText(key.Get(), u"DisplayName", kRegSz, *config.displayName);
  if (!config.group.empty()) SetText(key.Get(), u"Group", kRegSz, config.group);
  if (!config.dependencies.empty()) SetText(key.Get(), u"DependOnService", kRegMultiSz, config.dependencies);
  SetText(key.Get(), u"ObjectName", kRegSz, config.objectName);
}

void DeleteServiceKey(std::u16string_view name) {
  UniqueKey services;
  if (!OpenKey(kServicesKey, services)) return;
  DeleteTree(services.Get(), std::u16string(name));
}

std::vector<std::u16string> InstalledServiceNames() {
  std::vector<std::u16string> names;
  UniqueKey services;
  if (!OpenKey(kServicesKey, services)) return names;
  std::u16string name;
  Status status;
  for (std::uint32_t index = 0; (status = RegEnumKeyEx(services.Get(), index, &name)) == kSuccess; ++index) {
    if (ReadServiceConfig(name)) names.push_back(name);
  }
  if (status != kNoMoreItems) FailService(status);
  return names;
}

std::optional<std::u16string> SpelledServiceName(std::u16string_view name) {
  UniqueKey services;
  if (!OpenKey(kServicesKey, services)) return std::nullopt;
  std::u16string spelled;
  Status status;
  for (std::uint32_t index = 0; (status = RegEnumKeyEx(services.Get(), index, &spelled)) == kSuccess; ++index) {
    if (EqualsIgnoreCase(spelled, name)) return spelled;
  }
  if (status != kNoMoreItems) FailService(status);
  return std::nullopt;
}

}  // namespace platform::posix
