// The fault hook of the file operations (platform/test_seams.h).
#pragma once

#include <string_view>

#include "../../common/file_fault_check.h"
#include "platform/files.h"

namespace platform::posix {

// True, with the hook's status as the last error, when a test has made this
// operation on this path fail.
inline bool Faulted(std::u16string_view operation, std::u16string_view path) {
  return FileOperationFaulted(operation, path);
}

}  // namespace platform::posix
