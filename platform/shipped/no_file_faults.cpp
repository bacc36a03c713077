// In a shipped library no file operation is made to fail on purpose.
#include "file_fault_check.h"

namespace platform {

bool FileOperationFaulted(std::u16string_view, std::u16string_view) { return false; }

}  // namespace platform
