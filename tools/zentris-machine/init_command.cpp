// init: creates the machine (its root, machine.conf and drive C:) when it does
// not exist yet, and tells where it is.
#include <iostream>

#include "common/command_table.h"
#include "platform/machine.h"

namespace {

int RunInit() {
  // The machine was prepared (created on first use) before the command ran.
  std::cout << "Machine ready at " << platform::MachineName() << "\n";
  return 0;
}

zentris::CommandRunner DefineInit(CLI::App&) { return RunInit; }

const zentris::CommandRegistration registration{
    "init", "Creates the machine when it does not exist yet and tells where it is", DefineInit};

}  // namespace
