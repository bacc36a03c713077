// LZ expansion through lz32.dll.
#include <windows.h>
#include <lzexpand.h>

#include <string>

#include "platform/lz.h"
#include "platform/status.h"

namespace platform {
namespace {

LzHandle RealOpen(std::u16string_view fileName, std::uint16_t style) {
  std::wstring name(fileName.begin(), fileName.end());
  OFSTRUCT reopen{};
  INT handle = ::LZOpenFileW(name.data(), &reopen, style);
  if (handle < 0) SetLastError(::GetLastError());
  return handle;
}

std::int32_t RealCopy(LzHandle source, LzHandle destination) { return ::LZCopy(source, destination); }

void RealClose(LzHandle handle) { ::LZClose(handle); }

}  // namespace

LzOperations RealLz() { return {&RealOpen, &RealCopy, &RealClose}; }

}  // namespace platform
