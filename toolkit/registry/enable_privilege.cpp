#include "toolkit/registry/enable_privilege.h"

#include "platform/privilege.h"
#include "platform/unique_handle.h"

namespace setup {

int EnablePrivilege(std::u16string_view name) {
  platform::UniqueToken process;
  if (!platform::OpenProcessToken(platform::kTokenAdjustPrivileges, process.Receive())) {
    process.Release();  // a failed call leaves no token to close
    return 1;
  }
  platform::Luid luid;
  if (!platform::LookupPrivilegeValue(u"", name, &luid)) return 1;
  const platform::LuidAndAttributes enabled{luid, platform::kSePrivilegeEnabled};
  platform::AdjustTokenPrivileges(process.Get(), false, {&enabled, 1});
  // The adjustment succeeds even when the account lacks the privilege; only
  // the last status tells.
  if (platform::GetLastError() != platform::kSuccess) return 1;
  return 0;
}

}  // namespace setup
