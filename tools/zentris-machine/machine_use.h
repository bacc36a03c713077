// Whether a command of zentris-machine changes the machine or only reads it
// (common/machine_presence.h: only a change may make a new machine).
#pragma once

#include "common/command_line.h"
#include "common/machine_presence.h"

namespace zentris {

MachineUse UseOfCommand(const CLI::App& command);

}  // namespace zentris
