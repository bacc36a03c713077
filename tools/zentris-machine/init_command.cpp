// init: creates the machine (its root, machine.conf and drive C:) when it does
// not exist yet, and tells where it is.
#include <iostream>

#include "common/command_table.h"
#include "platform/machine.h"

namespace {

int RunInit(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::cerr << "usage: zentris-machine init\n";
    return 2;
  }
  // The machine was prepared (created on first use) before the command ran.
  std::cout << "Machine ready at " << platform::MachineName() << "\n";
  return 0;
}

const zentris::CommandRegistration registration{"init", "init", RunInit};

}  // namespace
