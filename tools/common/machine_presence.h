// A machine that does not exist yet is made only by a command that changes
// the machine, which says so on standard error; a command that only reads
// refuses a machine chosen by --machine or ZENTRIS_MACHINE that is not there
// (most likely a mistyped directory), rather than reading a new empty one.
// The default machine is made on first use by any command.
#pragma once

#include <optional>
#include <string>

namespace zentris {

enum class MachineUse { kReads, kChanges };

// Nothing when the program may go on (after telling of a machine it is
// about to make); else the exit status: 2, told in one line.
std::optional<int> CheckMachinePresence(const std::string& program, MachineUse use);

// Notes that --machine chose the machine (command_line.cpp calls it).
void NoteMachineChosen();

}  // namespace zentris
