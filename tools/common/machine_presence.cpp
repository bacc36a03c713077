#include "common/machine_presence.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/machine.h"

namespace zentris {
namespace {

bool& MachineChosen() {
  static bool chosen = false;
  return chosen;
}

}  // namespace

void NoteMachineChosen() { MachineChosen() = true; }

std::optional<int> CheckMachinePresence(const std::string& program, MachineUse use) {
#ifdef _WIN32
  // The machine is the computer itself.
  (void)program;
  (void)use;
  return std::nullopt;
#else
  const std::string root = platform::MachineName();
  std::error_code error;
  // A root without machine.conf is made into a machine on first use.
  if (std::filesystem::exists(std::filesystem::path(root) / "machine.conf", error) || error) return std::nullopt;
  const char* environment = std::getenv("ZENTRIS_MACHINE");
  bool chosen = MachineChosen() || (environment && *environment);
  if (use == MachineUse::kReads && chosen) {
    std::cerr << program << ": there is no machine at " << root << " (zentris-machine --machine " << root
              << " init makes one)\n";
    return 2;
  }
  std::cerr << program << ": making a new machine at " << root << "\n";
  return std::nullopt;
#endif
}

}  // namespace zentris
