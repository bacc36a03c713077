// Version information through version.dll.
#include "platform/version.h"
#include "real_calls.h"
#include "win32/windows_include.h"

namespace platform {

using win32::WideZ;

namespace real {

std::uint32_t GetFileVersionInfoSize(std::u16string_view fileName, std::uint32_t* handle) {
  DWORD zero = 0;
  DWORD size = ::GetFileVersionInfoSizeW(WideZ(fileName), &zero);
  if (handle) *handle = zero;
  return size;
}

bool GetFileVersionInfo(std::u16string_view fileName, std::uint32_t handle, std::uint32_t length, void* data) {
  return ::GetFileVersionInfoW(WideZ(fileName), handle, length, data) != FALSE;
}

}  // namespace real

bool VerQueryValue(const void* block, std::u16string_view subBlock, const void** buffer,
                   std::uint32_t* length) {
  void* found = nullptr;
  UINT size = 0;
  if (!::VerQueryValueW(block, WideZ(subBlock), &found, &size)) return false;
  *buffer = found;
  if (length) *length = size;
  return true;
}

}  // namespace platform
