// Registry calls grouped into one change of the machine's registry, for the
// admin tools (reg import, reg delete /va): the registry of the emulated
// machine is a database, and a group of calls is one transaction of it.
#pragma once

#include <functional>
#include <string>

#include "platform/status.h"

namespace platform::posix {

// Runs `calls`, which makes registry calls of this process and returns a
// status, as one write: when it returns a failure status, every change it
// made is undone and that status returned. A failure of the database itself
// comes back as kRegistryCorrupt or kRegistryIoFailed.
Status InRegistryTransaction(const std::function<Status()>& calls);

// The text of the last database failure seen by this process (empty when
// none), for tools that want to show more than a status code.
std::string LastDatabaseProblem();

}  // namespace platform::posix
