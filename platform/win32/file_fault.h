// The test hook of the file operations on Win32 for calls on a handle: the
// hook is shown the path the file was opened with. Test programs link the
// working hook (seams/win32), shipped libraries one that fails nothing.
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
