// One setup run at a time on a machine. Two runs at once would write the
// same archive log, SharedDLLs counts and service registrations over each
// other, so every Install, Upgrade and Remove holds the machine-wide mutex
// kSetupRunMutexName for its whole call, as the Windows Installer holds its
// execute mutex. Whatever else must not run beside a setup (a restore of the
// machine) waits for the same mutex.
//
// A run that finds the mutex held reports "Waiting for another setup run to
// finish" (10) once and waits; after kSetupRunWaitLimit without it, it
// reports "Another setup run is in progress" (10) and throws -9 before
// anything is changed. A mutex whose holder ended without releasing it (a
// killed run) is taken over, with a detail line saying so.
#pragma once

#include <cstdint>

#include "platform/unique_handle.h"

namespace setup {

inline constexpr char16_t kSetupRunMutexName[] = u"Global\\ZentrisPlusSetup";
inline constexpr std::uint32_t kSetupRunWaitLimit = 10 * 60 * 1000;  // ms
inline constexpr std::uint32_t kSetupRunPollInterval = 100;           // ms, on platform::Sleep
inline constexpr int kSetupRunBusy = -9;

// Holds the mutex for the lifetime of the object; the constructor waits for
// it, reports as above and throws a SetupStatus when it does not get it.
class SetupRunLock {
 public:
  SetupRunLock();
  ~SetupRunLock();
  SetupRunLock(const SetupRunLock&) = delete;
  SetupRunLock& operator=(const SetupRunLock&) = delete;

 private:
  platform::UniqueObjectHandle mutex_;
};

}  // namespace setup
