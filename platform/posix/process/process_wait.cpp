// Waiting for a child, its exit code, and ending it.
#include <unistd.h>

#include "child_process.h"
#include "platform/process.h"
#include "platform/synchronization.h"

namespace platform {

using posix::LookupObject;
using posix::ProcessObject;

std::uint32_t posix::WaitForProcess(Handle handle, std::uint32_t milliseconds) {
  auto* process = LookupObject<ProcessObject>(handle);
  if (!process) return kWaitFailed;
  if (process->Child().Wait(milliseconds)) return kWaitObject0;
  if (!process->Child().ExitCode()) {
    SetLastError(kInvalidHandle);
    return kWaitFailed;
  }
  return kWaitTimeout;
}

bool GetExitCodeProcess(Handle process, std::uint32_t* exitCode) {
  auto* object = LookupObject<ProcessObject>(process);
  if (!object || dynamic_cast<posix::ThreadObject*>(object)) {
    SetLastError(kInvalidHandle);
    return false;
  }
  auto code = object->Child().ExitCode();
  if (!code) {
    SetLastError(kInvalidHandle);
    return false;
  }
  if (exitCode) *exitCode = *code;
  return true;
}

bool TerminateProcess(Handle process, std::uint32_t exitCode) {
  auto* object = LookupObject<ProcessObject>(process);
  if (!object) return false;
  if (!object->Child().Terminate(exitCode)) {
    SetLastError(kAccessDenied);
    return false;
  }
  return true;
}

std::uint32_t GetCurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

}  // namespace platform
