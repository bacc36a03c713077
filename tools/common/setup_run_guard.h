// The machine's setup run mutex (toolkit/setup/setup_run_lock.h), held by a
// tool for an operation that must not run beside a setup run: a snapshot, a
// restore, the copy a preview makes. It is taken without waiting; while a
// setup run holds it, Held() is false and the tool refuses.
#pragma once

#include "platform/handle.h"

namespace zentris {

class SetupRunGuard {
 public:
  SetupRunGuard();
  ~SetupRunGuard();
  SetupRunGuard(const SetupRunGuard&) = delete;
  SetupRunGuard& operator=(const SetupRunGuard&) = delete;

  bool Held() const { return held_; }

 private:
  platform::Handle mutex_ = nullptr;
  bool held_ = false;
};

// The refusal a tool prints when a setup run holds the mutex.
extern const char kSetupRunInProgress[];

}  // namespace zentris
