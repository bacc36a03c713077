#include "registration.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/text.h"
#include "gateway_settings.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/registry/service_control.h"
#include "toolkit/registry/service_handle.h"

namespace gateway {
namespace {

using setup::ServiceHandle;

constexpr std::u16string_view kServicesKey = u"SYSTEM\\CurrentControlSet\\Services";

int LastStatus() {
  platform::Status status = platform::GetLastError();
  return status == platform::kSuccess ? 1 : static_cast<int>(status);
}

// The image path of this program: quoted when it holds a blank, so that the
// service control manager cannot run C:\Program.exe in its place.
std::optional<std::u16string> OwnImagePath() {
  std::u16string path = platform::GetModuleFileName();
  if (path.empty()) return std::nullopt;
  if (path.find(u' ') != path.npos) return u"\"" + path + u"\"";
  return path;
}

std::u16string Unquoted(std::u16string_view path) {
  if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') path = path.substr(1, path.size() - 2);
  return std::u16string(path);
}

// The description the setup recorded for the service, if any.
std::optional<std::u16string> RecordedDescription(std::u16string_view serviceName) {
  setup::RegistryKey key(platform::HkeyLocalMachine(), setup::ServiceKeyPath(serviceName));
  std::u16string description;
  if (!key.ReadString(u"Description", description) || description.empty()) return std::nullopt;
  return description;
}

// The services whose image path is this program.
std::vector<std::u16string> OwnServices() {
  std::vector<std::u16string> names;
  std::u16string own = platform::GetModuleFileName();
  platform::KeyHandle services = nullptr;
  if (own.empty() || platform::RegOpenKeyEx(platform::HkeyLocalMachine(), kServicesKey, 0, platform::kKeyRead,
                                            &services) != platform::kSuccess) {
    return names;
  }
  std::u16string name;
  for (std::uint32_t index = 0; platform::RegEnumKeyEx(services, index, &name) == platform::kSuccess; ++index) {
    setup::RegistryKey key(platform::HkeyLocalMachine(), std::u16string(kServicesKey) + u"\\" + name);
    std::u16string imagePath;
    key.ReadString(u"ImagePath", imagePath);  // an expandable string: the text is all that counts
    if (platform::EqualsIgnoreCase(Unquoted(imagePath), own)) names.push_back(name);
  }
  platform::RegCloseKey(services);
  return names;
}

ServiceHandle OpenManager() {
  return ServiceHandle(platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerAllAccess));
}

int Update(platform::ScHandle manager, std::u16string_view serviceName, std::u16string_view imagePath) {
  ServiceHandle service(platform::OpenService(manager, serviceName, platform::kServiceAllAccess));
  if (!service) return LastStatus();
  auto description = RecordedDescription(serviceName);
  std::optional<std::u16string_view> displayName;
  if (description) displayName = *description;
  if (!platform::ChangeServiceConfig(service.Get(), platform::kServiceNoChange, platform::kServiceNoChange,
                                     platform::kServiceNoChange, imagePath, displayName)) {
    return LastStatus();
  }
  return 0;
}

int Delete(platform::ScHandle manager, std::u16string_view serviceName) {
  ServiceHandle service(platform::OpenService(manager, serviceName, platform::kServiceAllAccess));
  if (!service) return LastStatus();
  return platform::DeleteService(service.Get()) ? 0 : LastStatus();
}

std::vector<std::u16string> Named(std::optional<std::u16string_view> serviceName) {
  if (serviceName) return {std::u16string(*serviceName)};
  return OwnServices();
}

int Install(std::u16string_view serviceName, const GatewaySettings& settings) {
  if (int failure = settings.installExitCode) return failure;
  auto imagePath = OwnImagePath();
  if (!imagePath) return platform::kFileNotFound;
  ServiceHandle manager = OpenManager();
  if (!manager) return LastStatus();
  auto description = RecordedDescription(serviceName);
  ServiceHandle service(platform::CreateService(
      manager.Get(), serviceName, description ? std::optional<std::u16string_view>(*description) : std::nullopt,
      platform::kServiceAllAccess, platform::kServiceWin32OwnProcess, platform::kServiceDemandStart,
      platform::kServiceErrorNormal, *imagePath));
  if (service) return 0;
  // A reinstall over an installed gateway takes the registration over.
  if (platform::GetLastError() == platform::kServiceExists) return Update(manager.Get(), serviceName, *imagePath);
  return LastStatus();
}

// The longest pause the services' settings ask of a switch, read before
// the switch's work (an erase takes the settings with it).
std::uint32_t PauseOf(const std::vector<std::u16string>& names, std::uint32_t GatewaySettings::*pause) {
  std::uint32_t longest = 0;
  for (const auto& name : names) longest = std::max(longest, LoadSettings(name).*pause);
  return longest;
}

// Pauses after a switch's work, announced while it lasts (gateway_settings.h).
int PauseAfter(int status, std::uint32_t milliseconds, std::u16string_view announcement) {
  if (milliseconds == 0) return status;
  SetPausing(announcement);
  platform::Sleep(milliseconds);
  SetPausing(u"");
  return status;
}

}  // namespace

int InstallService(std::u16string_view serviceName) {
  GatewaySettings settings = LoadSettings(serviceName);
  return PauseAfter(Install(serviceName, settings), settings.installPause,
                    u"-install " + std::u16string(serviceName));
}

int UpdateService(std::optional<std::u16string_view> serviceName) {
  auto names = Named(serviceName);
  if (names.empty()) return platform::kServiceDoesNotExist;
  std::uint32_t pause = PauseOf(names, &GatewaySettings::updatePause);
  for (const auto& name : names) {
    if (int failure = LoadSettings(name).updateExitCode) return failure;
  }
  auto imagePath = OwnImagePath();
  if (!imagePath) return platform::kFileNotFound;
  ServiceHandle manager = OpenManager();
  if (!manager) return LastStatus();
  for (const auto& name : names) {
    if (int failure = Update(manager.Get(), name, *imagePath)) return failure;
  }
  return PauseAfter(0, pause, u"-update");
}

int RemoveService(std::u16string_view serviceName) {
  GatewaySettings settings = LoadSettings(serviceName);
  if (int failure = settings.removeExitCode) return failure;
  ServiceHandle manager = OpenManager();
  if (!manager) return LastStatus();
  return PauseAfter(Delete(manager.Get(), serviceName), settings.removePause,
                    u"-remove " + std::u16string(serviceName));
}

int EraseService(std::optional<std::u16string_view> serviceName) {
  auto names = Named(serviceName);
  std::uint32_t pause = PauseOf(names, &GatewaySettings::erasePause);
  for (const auto& name : names) {
    if (int failure = LoadSettings(name).eraseExitCode) return failure;
  }
  ServiceHandle manager = OpenManager();
  if (!manager) return LastStatus();
  for (const auto& name : names) {
    // A service that is gone already leaves only its settings to erase.
    int deleted = Delete(manager.Get(), name);
    if (deleted != 0 && deleted != platform::kServiceDoesNotExist) return deleted;
    if (!EraseSettings(name)) return platform::kAccessDenied;
  }
  return PauseAfter(0, pause, u"-erase");
}

}  // namespace gateway
