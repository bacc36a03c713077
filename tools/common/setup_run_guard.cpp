#include "common/setup_run_guard.h"

#include "platform/process.h"
#include "platform/synchronization.h"
#include "toolkit/setup/setup_run_lock.h"

namespace zentris {

const char kSetupRunInProgress[] = "a setup run is in progress on the machine; try again once it has finished";

SetupRunGuard::SetupRunGuard() {
  mutex_ = platform::CreateMutex(false, setup::kSetupRunMutexName);
  if (!mutex_) return;
  // A mutex left by a run that was killed is free to take (abandoned).
  std::uint32_t wait = platform::WaitForSingleObject(mutex_, 0);
  held_ = wait == platform::kWaitObject0 || wait == platform::kWaitAbandoned;
}

SetupRunGuard::~SetupRunGuard() {
  if (held_) platform::ReleaseMutex(mutex_);
  if (mutex_) platform::CloseHandle(mutex_);
}

}  // namespace zentris
