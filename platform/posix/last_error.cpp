#include "platform/status.h"

namespace platform {
namespace {
thread_local Status lastError = kSuccess;
}

Status GetLastError() { return lastError; }
void SetLastError(Status status) { lastError = status; }

}  // namespace platform
