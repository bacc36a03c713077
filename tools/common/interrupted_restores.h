// Before a command uses the machine: a restore killed half way is completed,
// or its staging folder removed when it had not changed the machine yet
// (machine_admin/snapshots.h), each told on standard error in one line. On
// Windows the machine is the computer, which has no restores.
#pragma once

#include <optional>
#include <string>

namespace zentris {

// Nothing when the command may go on; else its exit status (2), told.
std::optional<int> FinishInterruptedRestores(const std::string& program);

}  // namespace zentris
