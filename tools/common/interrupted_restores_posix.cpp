#ifndef _WIN32
#include <iostream>

#include "common/interrupted_restores.h"
#include "machine_admin/machine.h"
#include "machine_admin/snapshots.h"
#include "platform/machine.h"

namespace zentris {

std::optional<int> FinishInterruptedRestores(const std::string& program) {
  const std::string root = platform::MachineName();
  auto done = platform::posix::machine_copy::FinishInterruptedRestores(root);
  if (!done) {
    std::cerr << program << ": cannot use the machine " << root << ": " << done.error().message << "\n";
    return 2;
  }
  for (const auto& line : *done) std::cerr << program << ": " << line << "\n";
  // A completed restore may have changed machine.conf: it is read again.
  if (!done->empty()) platform::posix::ResetCurrentMachine();
  return std::nullopt;
}

}  // namespace zentris
#endif
