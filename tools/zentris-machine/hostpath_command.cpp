// hostpath WINPATH: the host path that a Windows path of the machine stands for.
#include <iostream>

#include "common/command_table.h"
#include "machine_admin/machine.h"
#include "platform/text.h"

namespace {

int RunHostPath(const std::string& windowsPath) {
  const auto* machine = platform::posix::CurrentMachine();
  if (!machine) {
    std::cerr << "zentris-machine hostpath: " << platform::posix::LoadError() << "\n";
    return 1;
  }
  auto host = machine->HostPath(platform::Utf8ToWide(windowsPath));
  if (!host) {
    std::cerr << "zentris-machine hostpath: " << windowsPath << " is on no drive of this machine\n";
    return 1;
  }
  std::cout << *host << "\n";
  return 0;
}

zentris::CommandRunner DefineHostPath(CLI::App& command) {
  auto windowsPath = std::make_shared<std::string>();
  command.add_option("WINPATH", *windowsPath, "A Windows path such as C:\\Gateway\\nzentris.exe")->required();
  return [windowsPath] { return RunHostPath(*windowsPath); };
}

const zentris::CommandRegistration registration{
    "hostpath", "Prints the host path that a Windows path of the machine stands for", DefineHostPath};

}  // namespace
