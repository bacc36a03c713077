#include "toolkit/registry/enable_privilege.h"

#include "platform/privilege.h"

namespace setup {
namespace {

class OpenToken {
 public:
  OpenToken() = default;
  ~OpenToken() {
    if (token) platform::CloseHandle(token);
  }
  OpenToken(const OpenToken&) = delete;
  OpenToken& operator=(const OpenToken&) = delete;

  platform::TokenHandle token = nullptr;
};

}  // namespace

int EnablePrivilege(std::u16string_view name) {
  OpenToken process;
  if (!platform::OpenProcessToken(platform::kTokenAdjustPrivileges, &process.token)) {
    process.token = nullptr;
    return 1;
  }
  platform::Luid luid;
  if (!platform::LookupPrivilegeValue(u"", name, &luid)) return 1;
  const platform::LuidAndAttributes enabled{luid, platform::kSePrivilegeEnabled};
  platform::AdjustTokenPrivileges(process.token, false, {&enabled, 1});
  // The adjustment succeeds even when the account lacks the privilege; only
  // the last status tells.
  if (platform::GetLastError() != platform::kSuccess) return 1;
  return 0;
}

}  // namespace setup
