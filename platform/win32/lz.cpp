// LZ expansion through lz32.dll.
#include "real_calls.h"
#include "win32/windows_include.h"
// After <windows.h>: the LZ calls.
#include <lzexpand.h>
#undef LZOpenFile

namespace platform::real {

LzHandle LZOpenFile(std::u16string_view fileName, std::uint16_t style) {
  win32::WideZ name(fileName);
  OFSTRUCT reopen{};
  return ::LZOpenFileW(name.Mutable(), &reopen, style);
}

std::int32_t LZCopy(LzHandle source, LzHandle destination) { return ::LZCopy(source, destination); }

void LZClose(LzHandle handle) { ::LZClose(handle); }

// LZ32 expands files alone.
std::int32_t LZCopyFromStream(szdd::ByteReader&, Handle) { return kLzErrorBadInHandle; }

}  // namespace platform::real

namespace platform {

bool LzExpandsInProcess() { return false; }

}  // namespace platform
