#include "support/gateway_service.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "../../platform/posix/machine.h"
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

}  // namespace zentris::test
