// LZ expansion through lz32.dll.
#include "platform/lz.h"
#include "win32/windows_include.h"
// After <windows.h>: the LZ calls.
#include <lzexpand.h>

namespace platform {
namespace {

LzHandle RealOpen(std::u16string_view fileName, std::uint16_t style) {
  win32::WideZ name(fileName);
  OFSTRUCT reopen{};
  return ::LZOpenFileW(name.Mutable(), &reopen, style);
}

std::int32_t RealCopy(LzHandle source, LzHandle destination) { return ::LZCopy(source, destination); }

void RealClose(LzHandle handle) { ::LZClose(handle); }

}  // namespace

LzOperations RealLz() { return {&RealOpen, &RealCopy, &RealClose}; }

}  // namespace platform
