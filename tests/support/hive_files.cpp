#include "support/hive_files.h"

#include <filesystem>
#include <stdexcept>

#include "support/run_program.h"

namespace zentris::test {

void MakeHiveFile(const std::string& hostPath, const std::string& hivexshCommands) {
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  ProgramResult empty = RunProgram({std::string(ZENTRIS_BIN_DIR) + "/scenario-hive", hostPath});
  if (empty.exitCode != 0) {
    throw std::runtime_error("scenario-hive failed on " + hostPath + ": " + empty.err);
  }
  ProgramResult made =
      RunProgram({"/usr/bin/hivexsh", "-w", hostPath}, hivexshCommands + "\ncommit\n");
  if (made.exitCode != 0) {
    throw std::runtime_error("hivexsh failed on " + hostPath + ": " + made.err);
  }
}

}  // namespace zentris::test
