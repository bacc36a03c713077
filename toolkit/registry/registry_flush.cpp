#include "toolkit/registry/registry_flush.h"

#include "platform/registry.h"

namespace setup {

void FlushRegistry() {
  for (const char16_t* hive : {u"SOFTWARE", u"SYSTEM"}) {
    platform::KeyHandle key = nullptr;
    if (platform::RegOpenKeyEx(platform::HkeyLocalMachine(), hive, 0, platform::kKeyRead, &key) != platform::kSuccess)
      continue;
    platform::RegFlushKey(key);
    platform::RegCloseKey(key);
  }
}

}  // namespace setup
