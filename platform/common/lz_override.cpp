#include "platform/lz.h"

namespace platform {

LzOperations& LzOverride() {
  static LzOperations operations = RealLz();
  return operations;
}

LzHandle LZOpenFile(std::u16string_view fileName, std::uint16_t style) {
  return LzOverride().open(fileName, style);
}

std::int32_t LZCopy(LzHandle source, LzHandle destination) { return LzOverride().copy(source, destination); }

void LZClose(LzHandle handle) { LzOverride().close(handle); }

}  // namespace platform
