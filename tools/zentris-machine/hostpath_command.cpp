// hostpath WINPATH: the host path that a Windows path of the machine stands for.
#include <iostream>

#include "../../platform/posix/machine.h"
#include "common/command_table.h"
#include "platform/text.h"

namespace {

int RunHostPath(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "usage: zentris-machine hostpath WINPATH\n";
    return 2;
  }
  const auto* machine = platform::posix::CurrentMachine();
  if (!machine) {
    std::cerr << "zentris-machine hostpath: " << platform::posix::LoadError() << "\n";
    return 1;
  }
  auto host = machine->HostPath(platform::Utf8ToWide(args[0]));
  if (!host) {
    std::cerr << "zentris-machine hostpath: " << args[0] << " is on no drive of this machine\n";
    return 1;
  }
  std::cout << *host << "\n";
  return 0;
}

const zentris::CommandRegistration registration{"hostpath", "hostpath WINPATH", RunHostPath};

}  // namespace
