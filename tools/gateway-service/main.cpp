// gateway-service: the stand-in for the gateway's service executables
// (nzentris.exe, pordex32.exe). Run with a switch it registers, updates or
// removes its service; started by the service control manager it is the
// service. Its pacing and exit codes come from its settings (gateway_settings.h).
//
//   gateway-service -install NAME | -update [NAME] | -remove NAME | -erase [NAME]
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "gateway_service.h"
#include "platform/process.h"
#include "platform/status.h"
#include "platform/text.h"
#include "registration.h"

namespace {

constexpr int kUsageError = platform::kInvalidParameter;

int Usage() {
  std::cerr << "usage: gateway-service -install NAME | -update [NAME] | -remove NAME | -erase [NAME]\n"
               "       (without a switch it runs as the service the service control manager started)\n";
  return kUsageError;
}

int RunSwitch(const std::vector<std::u16string>& arguments) {
  const std::u16string& option = arguments[0];
  std::optional<std::u16string_view> name;
  if (arguments.size() == 2) name = arguments[1];
  if (arguments.size() > 2) return Usage();
  if (option == u"-install" && name) return gateway::InstallService(*name);
  if (option == u"-update") return gateway::UpdateService(name);
  if (option == u"-remove" && name) return gateway::RemoveService(*name);
  if (option == u"-erase") return gateway::EraseService(name);
  return Usage();
}

}  // namespace

int main() {
  // The Windows command line, as the service control manager or the setup
  // gave it.
  auto words = platform::CommandLineToArgv(platform::GetCommandLine());
  std::vector<std::u16string> arguments(words.begin() + (words.empty() ? 0 : 1), words.end());
  if (!arguments.empty()) return RunSwitch(arguments);
  auto service = gateway::RunAsService();
  if (!service.started) {
    std::cerr << "gateway-service: not started as a service (status " << platform::GetLastError() << ")\n";
    return Usage();
  }
  return service.exitCode;
}
