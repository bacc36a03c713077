#include "sc_enumeration.h"

#include <algorithm>
#include <iostream>

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/text.h"
#include "sc_output.h"
#include "toolkit/registry/service_handle.h"

namespace sc {
namespace {

using platform::EqualsIgnoreCase;
using platform::Utf8ToWide;

constexpr char16_t kServicesKey[] = u"SYSTEM\\CurrentControlSet\\Services";

// The names of the keys below Services that hold a Type value, by name.
std::vector<std::u16string> ServiceNames() {
  std::vector<std::u16string> names;
  platform::KeyHandle services = nullptr;
  if (platform::RegOpenKeyEx(platform::HkeyLocalMachine(), kServicesKey, 0, platform::kKeyRead, &services)) {
    return names;
  }
  std::u16string name;
  for (std::uint32_t i = 0; platform::RegEnumKeyEx(services, i, &name) == platform::kSuccess; ++i) {
    platform::KeyHandle key = nullptr;
    if (platform::RegOpenKeyEx(services, name, 0, platform::kKeyRead, &key)) continue;
    std::uint32_t type = 0;
    if (platform::RegQueryValueEx(key, u"Type", &type, nullptr, nullptr) == platform::kSuccess) {
      names.push_back(name);
    }
    platform::RegCloseKey(key);
  }
  platform::RegCloseKey(services);
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return platform::UpperCase(a) < platform::UpperCase(b); });
  return names;
}

}  // namespace

bool IsEnumerationOption(const std::string& word) {
  return EqualsIgnoreCase(Utf8ToWide(word), u"type=") || EqualsIgnoreCase(Utf8ToWide(word), u"state=");
}

std::optional<Enumeration> ParseEnumeration(const std::vector<std::string>& options) {
  Enumeration filter;
  for (std::size_t i = 0; i < options.size(); i += 2) {
    if (i + 1 >= options.size()) return std::nullopt;
    std::u16string option = Utf8ToWide(options[i]);
    std::u16string value = Utf8ToWide(options[i + 1]);
    if (EqualsIgnoreCase(option, u"type=")) {
      bool all = EqualsIgnoreCase(value, u"all");
      filter.win32Services = all || EqualsIgnoreCase(value, u"service");
      filter.drivers = all || EqualsIgnoreCase(value, u"driver");
      if (!filter.win32Services && !filter.drivers) return std::nullopt;
    } else if (EqualsIgnoreCase(option, u"state=")) {
      if (EqualsIgnoreCase(value, u"active")) {
        filter.inactive = false;
      } else if (EqualsIgnoreCase(value, u"inactive")) {
        filter.active = false;
      } else if (!EqualsIgnoreCase(value, u"all")) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  return filter;
}

int ListServices(const Enumeration& filter, bool extended, bool json) {
  setup::ServiceHandle manager(
      platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerEnumerateService));
  if (!manager) {
    platform::Status status = platform::GetLastError();
    PrintFailure(std::cout, "OpenSCManager", status);
    return FailureExitStatus(status);
  }
  std::string listed;  // the JSON objects
  for (const auto& name : ServiceNames()) {
    // A service that goes while the list is made is left out.
    setup::ServiceHandle service(platform::OpenService(
        manager.Get(), name, platform::kServiceQueryStatus | platform::kServiceQueryConfig));
    platform::ServiceStatusProcess status;
    platform::ServiceConfig config;
    if (!service || !platform::QueryServiceStatusEx(service.Get(), &status) ||
        !platform::QueryServiceConfig(service.Get(), &config)) {
      continue;
    }
    bool driver = status.status.serviceType & (platform::kServiceKernelDriver | platform::kServiceFileSystemDriver);
    if (driver ? !filter.drivers : !filter.win32Services) continue;
    bool stopped = status.status.currentState == platform::kServiceStopped;
    if (stopped ? !filter.inactive : !filter.active) continue;
    if (json) {
      listed += (listed.empty() ? "" : ", ") + StatusJson(name, status, config.displayName);
    } else {
      PrintStatus(std::cout, name, status, extended, config.displayName);
    }
  }
  if (json) std::cout << "{\"services\": [" << listed << "]}\n";
  return 0;
}

}  // namespace sc
