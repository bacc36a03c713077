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

#include "common/command_line.h"
#include "gateway_service.h"
#include "platform/process.h"
#include "platform/status.h"
#include "platform/text.h"
#include "registration.h"

namespace {

constexpr int kUsageError = platform::kInvalidParameter;

constexpr const char* kSwitches =
    "usage: gateway-service -install NAME | -update [NAME] | -remove NAME | -erase [NAME]\n"
    "       (without a switch it runs as the service the service control manager started)\n";

int Usage() {
  std::cerr << kSwitches;
  return kUsageError;
}

const std::string kMoreHelp =
    "Without an argument it is the service that the service control manager started.\n"
    "Switches (the gateway executables' own, with one dash):\n"
    "  -install NAME   creates the service NAME (demand start) running this program;\n"
    "                  one that exists already is brought up to date\n"
    "  -update [NAME]  brings NAME (else every service this program runs) up to date\n"
    "                  with this program's path and the recorded description\n"
    "  -remove NAME    deletes the service NAME\n"
    "  -erase [NAME]   deletes NAME (else those this program runs) and its settings\n"
    "Its pacing and exit codes for tests are REG_DWORD values under\n"
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\KELDRIM\\Gateway\\NAME: InstallExitCode,\n"
    "UpdateExitCode, RemoveExitCode, EraseExitCode, StartCheckpoints, StartWaitHint,\n"
    "StartStallAt, StartFailure, StopCheckpoints, StopWaitHint, StopStallAt,\n"
    "StallTime, StepTime, ExitCode.\n"
    "\n"
    "Exit status:\n"
    "  0 done; the failing call's status when it fits a byte, else 1; 87 (invalid\n"
    "  parameter) for switches it does not know. As a service, the exit code its\n"
    "  settings give.\n"
    "\n" +
    zentris::cli::FilesHelp("platform-differences.md") +
    "\n"
    "Examples:\n"
    "  gateway-service -install KELDRIM.Quillex\n"
    "  gateway-service -erase KELDRIM.Quillex\n";

// The Linux-side options (--help, --version): any argument of two dashes.
int RunOptions(const std::vector<std::u16string>& arguments) {
  CLI::App program{"The stand-in for the gateway's service executables (nzentris.exe, pordex32.exe).",
                   "gateway-service"};
  zentris::cli::SetUpProgram(program, kMoreHelp);
  std::vector<std::string> args;
  for (const auto& argument : arguments) args.push_back(platform::WideToUtf8(argument));
  if (auto exit = zentris::cli::Parse(program, args)) return *exit;
  return Usage();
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
  if (!arguments.empty() && arguments[0].rfind(u"--", 0) == 0) return RunOptions(arguments);
  if (!arguments.empty()) return RunSwitch(arguments);
  auto service = gateway::RunAsService();
  if (!service.started) {
    std::cerr << "gateway-service: not started as a service (status " << platform::GetLastError() << ")\n";
    return Usage();
  }
  return service.exitCode;
}
