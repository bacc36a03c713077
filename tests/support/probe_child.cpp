#ifndef _WIN32  // programs placed on the emulated machine
#include "support/probe_child.h"

#include <sys/stat.h>

#include <stdexcept>

#include "machine_admin/machine.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {

std::string InstallProbeChild(const std::u16string& windowsPath) {
  const auto* machine = platform::posix::CurrentMachine();
  auto host = machine ? machine->HostPath(windowsPath) : std::nullopt;
  if (!host) throw std::runtime_error("no host path for the probe child");
  TempMachine::WriteFile(*host, "#!/bin/sh\nexec '" + BinPath("probe-child") + "' \"$@\"\n");
  chmod(host->c_str(), 0755);
  return *host;
}

}  // namespace zentris::test
#endif
