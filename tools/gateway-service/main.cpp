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

// A parent may see only the low byte of an exit code, so a status that does
// not fit one ends the program with 1 (and is told on standard error).
int ExitCode(int status, const std::u16string& option) {
  if (status == 0) return 0;
  std::cerr << "gateway-service: " << platform::WideToUtf8(option) << " failed with status " << status << "\n";
  return status > 0 && status <= 255 ? status : 1;
}

int RunSwitch(const std::vector<std::u16string>& arguments) {
  const std::u16string& option = arguments[0];
  std::optional<std::u16string_view> name;
  if (arguments.size() == 2) name = arguments[1];
  if (arguments.size() > 2) return Usage();
  if (option == u"-install" && name) return ExitCode(gateway::InstallService(*name), option);
  if (option == u"-update") return ExitCode(gateway::UpdateService(name), option);
  if (option == u"-remove" && name) return ExitCode(gateway::RemoveService(*name), option);
  if (option == u"-erase") return ExitCode(gateway::EraseService(name), option);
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
