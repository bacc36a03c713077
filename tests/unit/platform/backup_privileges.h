// Enables SeBackupPrivilege and SeRestorePrivilege in the test's own token
// (granted first to the account of the emulated machine), as RegSaveKey and
// RegRestoreKey need them.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include "platform/privilege.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"

namespace zentris::test {

inline void EnableBackupPrivileges([[maybe_unused]] const TempMachine& machine) {
#ifndef _WIN32
  machine.SetPrivileges("SeBackupPrivilege,SeRestorePrivilege");
#endif
  platform::UniqueToken token;
  ASSERT_TRUE(platform::OpenProcessToken(platform::kTokenAdjustPrivileges | platform::kTokenQuery, token.Receive()));
  for (const char16_t* name : {u"SeBackupPrivilege", u"SeRestorePrivilege"}) {
    platform::Luid luid;
    ASSERT_TRUE(platform::LookupPrivilegeValue(u"", name, &luid));
    std::array<platform::LuidAndAttributes, 1> state{{{luid, platform::kSePrivilegeEnabled}}};
    ASSERT_TRUE(platform::AdjustTokenPrivileges(token.Get(), false, state));
    ASSERT_EQ(platform::GetLastError(), platform::kSuccess);
  }
}

}  // namespace zentris::test
