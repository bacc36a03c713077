#ifndef _WIN32  // programs placed on the emulated machine
#include "support/gateway_service.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "machine_admin/machine.h"
#include "platform/registry.h"
#include "support/run_program.h"
#include "toolkit/registry/registry_key.h"

namespace zentris::test {

std::string InstallGatewayService(const std::u16string& windowsPath) {
  const auto* machine = platform::posix::CurrentMachine();
  auto host = machine ? machine->HostPath(windowsPath) : std::nullopt;
  if (!host) throw std::runtime_error("no host path for the gateway service");
  std::filesystem::create_directories(std::filesystem::path(*host).parent_path());
  std::filesystem::copy_file(BinPath("gateway-service"), *host, std::filesystem::copy_options::overwrite_existing);
  chmod(host->c_str(), 0755);
  return *host;
}

void SetGatewaySetting(const std::u16string& serviceName, const std::u16string& valueName, std::uint32_t value) {
  setup::RegistryKey key(platform::HkeyLocalMachine(), u"SOFTWARE\\KELDRIM\\Gateway\\" + serviceName);
  if (!key.WriteDword(valueName, value)) throw std::runtime_error("cannot write a gateway setting");
}

bool AwaitGatewayPause(const std::u16string& announcement, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    setup::RegistryKey key(platform::HkeyLocalMachine(), u"SOFTWARE\\KELDRIM\\Gateway");
    std::u16string pausing;
    if (key.ReadString(u"Pausing", pausing) && pausing == announcement) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace zentris::test
#endif
