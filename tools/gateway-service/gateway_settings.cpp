#include "gateway_settings.h"

#include "platform/registry.h"
#include "toolkit/registry/registry_key.h"

namespace gateway {
namespace {

constexpr std::u16string_view kGatewayKey = u"SOFTWARE\\KELDRIM\\Gateway";

}  // namespace

std::u16string SettingsKeyPath(std::u16string_view serviceName) {
  return std::u16string(kGatewayKey) + u"\\" + std::u16string(serviceName);
}

GatewaySettings LoadSettings(std::u16string_view serviceName) {
  GatewaySettings settings;
  setup::RegistryKey key(platform::HkeyLocalMachine(), SettingsKeyPath(serviceName));
  struct Entry {
    std::u16string_view name;
    std::uint32_t* value;
  };
  const Entry entries[] = {
      {u"InstallExitCode", &settings.installExitCode}, {u"UpdateExitCode", &settings.updateExitCode},
      {u"RemoveExitCode", &settings.removeExitCode},   {u"EraseExitCode", &settings.eraseExitCode},
      {u"InstallPause", &settings.installPause},       {u"UpdatePause", &settings.updatePause},
      {u"RemovePause", &settings.removePause},         {u"ErasePause", &settings.erasePause},
      {u"StartCheckpoints", &settings.startCheckpoints}, {u"StartWaitHint", &settings.startWaitHint},
      {u"StartStallAt", &settings.startStallAt},       {u"StartFailure", &settings.startFailure},
      {u"StopCheckpoints", &settings.stopCheckpoints}, {u"StopWaitHint", &settings.stopWaitHint},
      {u"StopStallAt", &settings.stopStallAt},         {u"StallTime", &settings.stallTime},
      {u"StepTime", &settings.stepTime},               {u"ExitCode", &settings.exitCode},
  };
  for (const auto& entry : entries) {
    std::uint32_t value = 0;
    if (key.ReadDword(entry.name, value)) *entry.value = value;
  }
  return settings;
}

void SetPausing(std::u16string_view announcement) {
  setup::RegistryKey key(platform::HkeyLocalMachine(), std::u16string(kGatewayKey));
  key.WriteString(u"Pausing", announcement);
}

bool EraseSettings(std::u16string_view serviceName) {
  platform::KeyHandle gateway = nullptr;
  platform::Status status =
      platform::RegOpenKeyEx(platform::HkeyLocalMachine(), kGatewayKey, 0, platform::kKeyAllAccess, &gateway);
  if (status == platform::kFileNotFound) return true;
  if (status != platform::kSuccess) return false;
  status = platform::RegDeleteKey(gateway, serviceName);
  platform::RegCloseKey(gateway);
  return status == platform::kSuccess || status == platform::kFileNotFound;
}

}  // namespace gateway
