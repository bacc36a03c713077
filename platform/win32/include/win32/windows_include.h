// <windows.h> for the win32 backend. The seam names its operations after the
// Win32 calls they stand for; <windows.h> defines many of those names as
// macros (RegOpenKeyEx -> RegOpenKeyExW, ...), which would rename the seam's
// own functions. They are undefined here; the backend calls the W functions
// by their full names.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

// Registry
#undef RegCreateKeyEx
#undef RegOpenKeyEx
#undef RegQueryValueEx
#undef RegSetValueEx
#undef RegDeleteKey
#undef RegDeleteTree
#undef RegDeleteValue
#undef RegEnumKeyEx
#undef RegEnumValue
#undef RegQueryInfoKey
#undef RegRestoreKey
#undef RegSaveKey
#undef RegLoadKey
#undef RegUnLoadKey
// Services
#undef OpenSCManager
#undef OpenService
#undef CreateService
#undef StartService
#undef QueryServiceConfig
#undef ChangeServiceConfig
#undef GetServiceDisplayName
#undef GetServiceKeyName
#undef StartServiceCtrlDispatcher
#undef RegisterServiceCtrlHandler
#undef RegisterServiceCtrlHandlerEx
#undef QueryServiceStatusEx
#undef ControlService
#undef DeleteService
#undef CloseServiceHandle
#undef SetServiceStatus
// Privileges
#undef LookupPrivilegeValue
#undef OpenProcessToken
// Files
#undef CreateDirectory
#undef RemoveDirectory
#undef CreateFile
#undef DeleteFile
#undef CopyFile
#undef MoveFile
#undef MoveFileEx
#undef GetFileAttributes
#undef SetFileAttributes
#undef FindFirstFile
#undef FindNextFile
#undef GetDriveType
#undef GetFullPathName
#undef GetTempPath
#undef GetTempFileName
#undef SearchPath
#undef GetSystemDirectory
#undef GetWindowsDirectory
#undef GetCurrentDirectory
#undef SetCurrentDirectory
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#undef GetPrivateProfileInt
#undef GetEnvironmentVariable
#undef SetEnvironmentVariable
#undef GetModuleFileName
// Processes
#undef CreateProcess
#undef GetCommandLine
#undef STARTUPINFO
// Synchronization
#undef CreateMutex
// Version resources
#undef GetFileVersionInfoSize
#undef GetFileVersionInfo
#undef VerQueryValue
// LZ expansion
#undef LZOpenFile
#undef GetExpandedName

namespace platform::win32 {

// UTF-16 text is the wide text of Win32: wchar_t is 16 bits with mingw-w64.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// A zero-terminated copy of the text, for the W calls.
class WideZ {
 public:
  explicit WideZ(std::u16string_view text) : text_(text) {}
  operator LPCWSTR() const { return reinterpret_cast<LPCWSTR>(text_.c_str()); }
  LPWSTR Mutable() { return reinterpret_cast<LPWSTR>(text_.data()); }

 private:
  std::u16string text_;
};

inline std::u16string FromWide(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}
inline std::u16string FromWide(const wchar_t* text, std::size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace platform::win32
