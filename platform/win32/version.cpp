// Version information through version.dll.
#include <windows.h>

#include <string>

#include "platform/version.h"

namespace platform {
namespace {

// A NUL-terminated copy of a name for the W calls.
std::wstring Terminated(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::uint32_t RealGetFileVersionInfoSize(std::u16string_view fileName, std::uint32_t* handle) {
  DWORD unused = 0;
  DWORD size = ::GetFileVersionInfoSizeW(Terminated(fileName).c_str(), &unused);
  if (handle) *handle = unused;
  if (size == 0) SetLastError(::GetLastError());
  return size;
}

bool RealGetFileVersionInfo(std::u16string_view fileName, std::uint32_t handle, std::uint32_t length,
                            void* data) {
  if (::GetFileVersionInfoW(Terminated(fileName).c_str(), handle, length, data)) return true;
  SetLastError(::GetLastError());
  return false;
}

}  // namespace

VersionOperations RealVersion() { return {&RealGetFileVersionInfoSize, &RealGetFileVersionInfo}; }

bool VerQueryValue(const void* block, std::u16string_view subBlock, const void** buffer,
                   std::uint32_t* length) {
  void* found = nullptr;
  UINT size = 0;
  if (!::VerQueryValueW(block, Terminated(subBlock).c_str(), &found, &size)) {
    SetLastError(::GetLastError());
    return false;
  }
  *buffer = found;
  if (length) *length = size;
  return true;
}

}  // namespace platform
