// In a shipped library no call on a file handle is made to fail on purpose,
// so the paths handles were opened with are not kept.
#include "file_fault.h"

namespace platform::win32 {

bool FaultedOnHandle(std::u16string_view, Handle) { return false; }
void RememberOpenPath(Handle, std::u16string_view) {}
void ForgetOpenPath(Handle) {}

}  // namespace platform::win32
