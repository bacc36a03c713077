// The test hook of the file operations (FileFaultOverride) on Win32, and the
// paths that open file handles were opened with, which the hook is shown for
// calls on a handle.
#pragma once

#include <string>
#include <string_view>

#include "../common/file_fault_check.h"
#include "platform/files.h"

namespace platform::win32 {

// FileOperationFaulted for a call on an open file: the hook sees the path
// the file was opened with.
bool FaultedOnHandle(std::u16string_view operation, Handle file);

// Remembered from CreateFile to CloseHandle while a hook is installed.
void RememberOpenPath(Handle file, std::u16string_view path);
void ForgetOpenPath(Handle file);

}  // namespace platform::win32
