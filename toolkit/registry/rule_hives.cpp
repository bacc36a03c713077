#include "toolkit/registry/rule_hives.h"

#include <string>

#include "platform/registry.h"
#include "toolkit/registry/enable_privilege.h"
#include "toolkit/setup/setup_status.h"

namespace setup {
namespace {

struct RuleHive {
  std::u16string_view key;
  std::u16string_view file;
};

constexpr RuleHive kRuleHives[] = {
    {u"\\Rule Sets To Other", u"\\RSTOPROP.key"},
    {u"\\Rule Sets To X.400", u"\\RSTOX400.key"},
    {u"\\Rules To Other", u"\\RUTOPROP.key"},
    {u"\\Rules To X.400", u"\\RUTOX400.key"},
};

}  // namespace

void RestoreHive(std::u16string_view keyPath, std::u16string_view file) {
  platform::KeyHandle key = nullptr;
  std::uint32_t disposition = 0;
  platform::Status status =
      platform::RegCreateKeyEx(platform::HkeyLocalMachine(), keyPath, u"", platform::kRegOptionNonVolatile,
                               platform::kKeyAllAccess, &key, &disposition);
  if (status != platform::kSuccess) {
    Report(kLevelProgress, u"Unable to create registry key - %s", keyPath);
    Fail(kSetupWriteFailed);
  }
  if (disposition == platform::kRegCreatedNewKey) {
    status = platform::RegRestoreKey(key, file, 0);
    if (status != platform::kSuccess) {
      platform::RegCloseKey(key);
      // Left empty, the key would count as restored rules at every later install.
      platform::RegDeleteKey(platform::HkeyLocalMachine(), keyPath);
      Report(kLevelProgress, u"Unable to restore registry key - %s", keyPath);
      Fail(kSetupWriteFailed);
    }
  }
  platform::RegCloseKey(key);
}

void RestoreRuleHives(std::u16string_view serviceKey, std::u16string_view directory,
                      int privilegeFailureLevel) {
  Report(kLevelProgress, u"Setting Rules in Registry");
  if (EnablePrivilege(u"SeRestorePrivilege") != 0) {
    Report(privilegeFailureLevel, u"Unable to set privilege to restore registry keys");
    Fail(kSetupWriteFailed);
  }
  for (const auto& hive : kRuleHives) {
    std::u16string keyPath = std::u16string(serviceKey) + u"\\CurrentVersion" + std::u16string(hive.key);
    std::u16string file = std::u16string(directory) + std::u16string(hive.file);
    RestoreHive(keyPath, file);
  }
}

}  // namespace setup
