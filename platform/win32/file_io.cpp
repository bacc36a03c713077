// Open files through kernel32: CreateFileW and the calls on its handles.
#include "file_fault.h"
#include "platform/files.h"
#include "win32/windows_include.h"

namespace platform {

using win32::FaultedOnHandle;

Handle CreateFile(std::u16string_view fileName, std::uint32_t desiredAccess, std::uint32_t shareMode,
                  std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
  if (FileOperationFaulted(u"CreateFile", fileName)) return kInvalidHandleValue;
  HANDLE file = ::CreateFileW(win32::WideZ(fileName), desiredAccess, shareMode, nullptr,
                              creationDisposition, flagsAndAttributes, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD status = ::GetLastError();  // 183 when OPEN_ALWAYS or CREATE_ALWAYS found the file
    win32::RememberOpenPath(file, fileName);
    ::SetLastError(status);
  }
  return file;
}

bool ReadFile(Handle file, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead) {
  if (FaultedOnHandle(u"ReadFile", file)) return false;
  DWORD done = 0;
  BOOL ok = ::ReadFile(file, buffer, bytesToRead, &done, nullptr);
  if (bytesRead) *bytesRead = done;
  return ok != FALSE;
}

bool WriteFile(Handle file, const void* buffer, std::uint32_t bytesToWrite,
               std::uint32_t* bytesWritten) {
  if (FaultedOnHandle(u"WriteFile", file)) return false;
  DWORD done = 0;
  BOOL ok = ::WriteFile(file, buffer, bytesToWrite, &done, nullptr);
  if (bytesWritten) *bytesWritten = done;
  return ok != FALSE;
}

std::uint32_t SetFilePointer(Handle file, std::int32_t distance, std::int32_t* distanceHigh,
                             std::uint32_t moveMethod) {
  LONG high = distanceHigh ? *distanceHigh : 0;
  DWORD low = ::SetFilePointer(file, distance, distanceHigh ? &high : nullptr, moveMethod);
  if (distanceHigh) *distanceHigh = high;
  return low;
}

bool SetEndOfFile(Handle file) {
  if (FaultedOnHandle(u"SetEndOfFile", file)) return false;
  return ::SetEndOfFile(file) != FALSE;
}

bool FlushFileBuffers(Handle file) {
  if (FaultedOnHandle(u"FlushFileBuffers", file)) return false;
  return ::FlushFileBuffers(file) != FALSE;
}

std::uint32_t GetFileSize(Handle file, std::uint32_t* fileSizeHigh) {
  DWORD high = 0;
  DWORD low = ::GetFileSize(file, &high);
  if (fileSizeHigh) *fileSizeHigh = high;
  return low;
}

bool CloseHandle(Handle handle) {
  win32::ForgetOpenPath(handle);
  return ::CloseHandle(handle) != FALSE;
}

}  // namespace platform
