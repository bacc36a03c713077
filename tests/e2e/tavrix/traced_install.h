// Installs of the MS Mail connector under strace -f, which follows every
// process of the run, on a machine in the suite's temporary directory or on
// one in another directory (a disk, say).
#pragma once

#include <string>
#include <vector>

#include "support/run_program.h"
#include "tavrix_scenario.h"

namespace zentris::test {

// The MS Mail scenario's machine, made in `directory` ("": the suite's
// temporary directory), for a test body that drives it itself.
class TracedScenario : public TavrixScenario {
 public:
  explicit TracedScenario(const std::string& directory);
  void TestBody() override {}
  using TavrixScenario::machine;

  // `zentris-setup SETUPOPTIONS install tavrix_setup.so` with the standard
  // parameters (log C:\Temp\install.log), its system calls among `calls`
  // ("fsync,rename,...") written to the host file `trace`.
  ProgramResult TracedInstall(const std::string& calls, const std::vector<std::string>& setupOptions,
                              const std::string& trace) const;
};

}  // namespace zentris::test
