// A process as the service control manager remembers it: its id and the time
// it started, so that a recycled id is not taken for the process that ended.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::posix {

struct ProcessIdentity {
  std::int64_t pid = 0;
  std::int64_t startTime = 0;  // clock ticks after boot, as /proc reports it
};

ProcessIdentity CurrentProcessIdentity();

// The identity of a running process; nothing when it has ended (a zombie
// has ended too).
std::optional<ProcessIdentity> IdentityOf(std::int64_t pid);

// True while that very process runs.
bool IsAlive(const ProcessIdentity& process);

}  // namespace platform::posix
