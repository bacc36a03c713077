#include "toolkit/setup/setup_run_lock.h"

#include "platform/clock.h"
#include "platform/synchronization.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/setup_status.h"

namespace setup {
namespace {

// Looks again every poll interval: the limit is counted on the platform's
// clock, which tests can run fast.
std::uint32_t WaitWithinTheLimit(platform::Handle mutex) {
  std::uint32_t result = platform::WaitForSingleObject(mutex, 0);
  if (result != platform::kWaitTimeout) return result;
  Report(kLevelProgress, u"Waiting for another setup run to finish");
  const std::uint32_t start = platform::GetTickCount();
  while (result == platform::kWaitTimeout && platform::GetTickCount() - start < kSetupRunWaitLimit) {
    platform::Sleep(kSetupRunPollInterval);
    result = platform::WaitForSingleObject(mutex, 0);
  }
  return result;
}

}  // namespace

SetupRunLock::SetupRunLock() {
  mutex_.Reset(platform::CreateMutex(false, kSetupRunMutexName));
  if (!mutex_) {
    Report(kLevelProgress, u"Unable to open the setup run mutex %s - %d", kSetupRunMutexName,
           static_cast<int>(platform::GetLastError()));
    Fail(kSetupRunBusy);
  }
  switch (WaitWithinTheLimit(mutex_.Get())) {
    case platform::kWaitObject0:
      return;
    case platform::kWaitAbandoned:
      Report(kLevelDetail, u"The setup run before this one ended without finishing");
      return;
    case platform::kWaitTimeout:
      Report(kLevelProgress, u"Another setup run is in progress");
      Fail(kSetupRunBusy);
    default:
      Report(kLevelProgress, u"Unable to wait for the setup run mutex %s - %d", kSetupRunMutexName,
             static_cast<int>(platform::GetLastError()));
      Fail(kSetupRunBusy);
  }
}

SetupRunLock::~SetupRunLock() { platform::ReleaseMutex(mutex_.Get()); }

}  // namespace setup
