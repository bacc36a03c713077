#include "file_fault_check.h"
#include "platform/files.h"

namespace platform {

FileFault& FileFaultOverride() {
  static FileFault fault;
  return fault;
}

bool FileOperationFaulted(std::u16string_view operation, std::u16string_view path) {
  const FileFault& fault = FileFaultOverride();
  if (!fault) return false;
  if (auto status = fault(operation, path)) {
    SetLastError(*status);
    return true;
  }
  return false;
}

}  // namespace platform
