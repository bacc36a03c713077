// One gateway service: its name, its configuration key, the service
// executable and the open service handle. Queries, starts and stops the
// service through the service control manager and waits for it; installs,
// upgrades and removes it by running the service executable.
//
// Every operation reports by result (1 success, 0 failure) and logs its own
// failures; none throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/registry/service_handle.h"

namespace setup {

class ServiceControl {
 public:
  // For install: touches neither the registry nor the service control
  // manager. The key is "software\keldrim\services\SHORT\currentversion",
  // SHORT being the part of the name after its first ".".
  ServiceControl(std::u16string name, std::u16string pathName, std::u16string description);
  // From the registry: reads "PathName", "Description" and "Version" under
  // the key; the service's display name, when it can be had, replaces the
  // description.
  ServiceControl(std::u16string name, std::u16string keyPath);

  ServiceControl(const ServiceControl&) = delete;
  ServiceControl& operator=(const ServiceControl&) = delete;

  int Open();
  int QueryState(std::uint32_t& state);
  int Start();
  // `seconds` bound only the fixed wait after the service stopped advancing.
  int Stop(int seconds);

  // Each runs the executable with its switch and the argument, if any, and
  // waits for it: 1 when it exits with 0. Nothing runs without a pathName.
  int RunInstall(std::optional<std::u16string_view> argument);
  int RunUpgrade(std::optional<std::u16string_view> argument);
  int RunUninstall(bool erase, std::optional<std::u16string_view> argument);

  std::u16string name;
  std::u16string keyPath;
  std::u16string pathName;
  std::u16string description;
  std::u16string version;
  ServiceHandle handle;

 private:
  bool QueryStatus(platform::ServiceStatus& status);
  int StoppedResult();
  int Run(std::u16string_view switchText, std::optional<std::u16string_view> argument,
          std::u16string_view failure);
};

// "software\keldrim\services\%s\currentversion" for a service name.
std::u16string ServiceKeyPath(std::u16string_view serviceName);

}  // namespace setup
