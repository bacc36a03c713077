#include "traced_install.h"

#include <cstdlib>
#include <memory>

namespace zentris::test {
namespace {

std::unique_ptr<ConnectorMachine> MachineUnder(const std::string& directory) {
  if (directory.empty()) return std::make_unique<ConnectorMachine>();
  ScopedTemporaryDirectory there(directory);
  return std::make_unique<ConnectorMachine>();
}

// LeakSanitizer cannot run under ptrace: in a sanitizer build the traced run
// goes without its leak check (the rest of the suite keeps it).
std::string SanitizerOptionsUnderTrace() {
  const char* given = std::getenv("ASAN_OPTIONS");
  std::string options = "ASAN_OPTIONS=";
  if (given && *given) options += std::string(given) + ":";
  return options + "detect_leaks=0";
}

}  // namespace

TracedScenario::TracedScenario(const std::string& directory) : TavrixScenario(MachineUnder(directory)) {}

ProgramResult TracedScenario::TracedInstall(const std::string& calls, const std::vector<std::string>& setupOptions,
                                            const std::string& trace) const {
  std::vector<std::string> argv = {"/usr/bin/strace",
                                   "-f",
                                   "-qq",
                                   "-y",
                                   "-s",
                                   "65536",
                                   "-o",
                                   trace,
                                   "-E",
                                   SanitizerOptionsUnderTrace(),
                                   "-e",
                                   "trace=" + calls,
                                   BinPath("zentris-setup"),
                                   "--machine",
                                   machine.Machine().Root()};
  argv.insert(argv.end(), setupOptions.begin(), setupOptions.end());
  argv.push_back("install");
  argv.push_back(BinPath("tavrix_setup.so"));
  for (const auto& line : InstallParameters("C:\\Temp\\install.log")) argv.push_back(line);
  return RunProgram(argv);
}

}  // namespace zentris::test
