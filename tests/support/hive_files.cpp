#include "support/hive_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {

std::string MinimalHivePath() { return std::string(ZENTRIS_FIXTURES_DIR) + "/minimal.hive"; }

void MakeHiveFile(const std::string& hostPath, const std::string& hivexshCommands) {
  TempMachine::WriteFile(hostPath, TempMachine::ReadFile(MinimalHivePath()));
  chmod(hostPath.c_str(), 0644);
  ProgramResult made =
      RunProgram({"/usr/bin/hivexsh", "-w", hostPath}, hivexshCommands + "\ncommit\n");
  if (made.exitCode != 0) {
    throw std::runtime_error("hivexsh failed on " + hostPath + ": " + made.err);
  }
}

}  // namespace zentris::test
