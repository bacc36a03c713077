#ifndef _WIN32  // cmake --install of the emulated machine's build
#include "support/installed_prefix.h"

#include <stdexcept>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {

const std::string& InstalledPrefix() {
  static TempDirectory prefix;
  static bool installed = false;
  if (!installed) {
    auto run = RunProgram({ZENTRIS_CMAKE_COMMAND, "--install", ZENTRIS_BUILD_DIR, "--prefix", prefix.Path()});
    if (run.exitCode != 0) throw std::runtime_error("cmake --install failed: " + run.out + run.err);
    installed = true;
  }
  return prefix.Path();
}

}  // namespace zentris::test
#endif
