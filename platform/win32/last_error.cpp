#include "platform/status.h"
#include "win32/windows_include.h"

namespace platform {

Status GetLastError() { return ::GetLastError(); }
void SetLastError(Status status) { ::SetLastError(status); }

}  // namespace platform
