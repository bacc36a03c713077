// The frame every exported entry point runs around its connector gate:
// record the host, parse the parameters, open the log, take the setup run
// mutex (setup_run_lock.h), run the gate, and turn whatever it throws into a
// status; the mutex is released and the log closed before it returns. Under
// the mutex the run keeps its record (run_record.h), finishing first what a
// killed run left.
#pragma once

#include <cstdint>

#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/param_list.h"

namespace setup {

using ConnectorGate = int (*)(ParamList& list);

enum class EntryPoint { kInstall, kUpgrade, kRemove };

// The status returned when something other than a SetupStatus escapes a gate
// (memory exhaustion and the like): it must not cross the C boundary.
inline constexpr int kUnexpectedFailure = -9;

std::int32_t RunEntryFrame(EntryPoint entry, const char* parameterText, HostCallback callback,
                           std::int32_t context, ConnectorGate gate);

// Process attach and detach of a setup library.
void AttachLibrary();
void DetachLibrary();

}  // namespace setup
