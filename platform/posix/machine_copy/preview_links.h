// The symbolic links of a machine copy that things are run on (a preview):
// turned so that nothing done on the copy goes through them to the machine
// or beyond it. A link that leads into one of the machine's drives leads to
// the same place in the copy; any other link (out of the machine, into its
// own folders, or to nothing) is made a link to itself, which no path can go
// through: the run fails where it would, and what it would change behind
// the link cannot be shown.
#pragma once

#include <string>
#include <vector>

#include "machine_admin/machine.h"
#include "machine_admin/machine_content.h"
#include "machine_admin/machine_error.h"
#include "machine_admin/throwaway_machine.h"

namespace platform::posix::machine_copy {

// Turns every link on the drives of `copyRoot`, a copy of `original` made by
// CopyMachine, and says what each was.
Expected<void> ConfineLinks(const Machine& original, const std::string& copyRoot, std::vector<ConfinedLink>& links);

// Gives the links of a content read from the copy the targets they have on
// the machine, so that a diff sees only what the run changed.
void ShowMachineTargets(const std::vector<ConfinedLink>& links, MachineContent& copyContent);

}  // namespace platform::posix::machine_copy
