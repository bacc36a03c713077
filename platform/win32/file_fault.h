// The test hook of the file operations (FileFaultOverride) on Win32, and the
// paths that open file handles were opened with, which the hook is shown for
// calls on a handle.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform::win32 {

// True, with the hook's status as the last error, when a test has made this
// operation on this path fail.
bool Faulted(std::u16string_view operation, std::u16string_view path);
// The same for a call on an open file.
bool FaultedOnHandle(std::u16string_view operation, Handle file);

// Remembered from CreateFile to CloseHandle while a hook is installed.
void RememberOpenPath(Handle file, std::u16string_view path);
void ForgetOpenPath(Handle file);

}  // namespace platform::win32
