// The fault hook of the file operations (FileFaultOverride).
#pragma once

#include <string_view>

#include "platform/files.h"

namespace platform::posix {

// True, with the hook's status as the last error, when a test has made this
// operation on this path fail.
inline bool Faulted(std::u16string_view operation, std::u16string_view path) {
  const FileFault& fault = FileFaultOverride();
  if (!fault) return false;
  if (auto status = fault(operation, path)) {
    SetLastError(*status);
    return true;
  }
  return false;
}

}  // namespace platform::posix
