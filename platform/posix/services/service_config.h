// A service's configuration, kept where Windows keeps it: the key
// SYSTEM\CurrentControlSet\Services\NAME below HKEY_LOCAL_MACHINE. A key
// there is a service when it has a "Type" value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

struct StoredServiceConfig {
  std::uint32_t type = 0;
  std::uint32_t start = 0;
  std::uint32_t errorControl = 0;
  std::u16string imagePath;                   // "ImagePath", REG_EXPAND_SZ
  std::optional<std::u16string> displayName;  // "DisplayName"
  std::u16string group;                       // "Group"
  std::uint32_t tag = 0;                      // "Tag"
  std::u16string dependencies;                // "DependOnService", REG_MULTI_SZ
  std::u16string objectName;                  // "ObjectName", the account
};

std::u16string ServiceKeyPath(std::u16string_view name);

// Nothing when NAME is no service. Fails (ServiceFailure) when the registry
// cannot be read.
std::optional<StoredServiceConfig> ReadServiceConfig(std::u16string_view name);

// Creates the key if needed and writes every value of the configuration
// (DisplayName only when there is one).
void WriteServiceConfig(std::u16string_view name, const StoredServiceConfig& config);

// Removes the service's key with everything below it.
void DeleteServiceKey(std::u16string_view name);

// The names of all services, as their keys are spelled.
std::vector<std::u16string> InstalledServiceNames();

// The name a service's key is spelled with, found without regard to case.
std::optional<std::u16string> SpelledServiceName(std::u16string_view name);

}  // namespace platform::posix
