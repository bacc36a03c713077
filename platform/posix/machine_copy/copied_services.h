// The service run-time rows of a machine's store (tables service_state and
// service_handles of system.db), seen from outside the machine: which
// services run, and a copied store whose services are held stopped, since
// the processes that ran them belong to the original machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database_file.h"
#include "machine_admin/machine_error.h"

namespace platform::posix::machine_copy {

// The services whose process runs now (a service in any state but stopped
// whose process is alive), as their names are spelled.
std::vector<std::u16string> RunningServices(const DatabaseFile& store);

// The services whose process runs and that are in a pending state (start,
// stop, continue or pause pending).
std::vector<std::u16string> PendingServices(const DatabaseFile& store);

// In a copy of a store: every service that was not stopped is stopped (with
// exit code 0 when its process still ran, 1067 when it had ended unseen, as
// the original reads it), no process answers for any service, and no handle
// is open. Gives the names of the services whose process still ran; with
// `recordedRunning` (a snapshot's record) those are the ones that ran then.
Expected<void> HoldServicesStopped(const DatabaseFile& copy, std::vector<std::u16string>& wereRunning,
                                   const std::vector<std::u16string>* recordedRunning = nullptr);

}  // namespace platform::posix::machine_copy
