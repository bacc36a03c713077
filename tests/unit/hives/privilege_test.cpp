// Token privileges over what machine.conf grants, and EnablePrivilege on top.
#include <gtest/gtest.h>

#include "machine_admin/process_token.h"
#include "platform/privilege.h"
#include "support/temp_machine.h"
#include "toolkit/registry/enable_privilege.h"

namespace platform {
namespace {

using zentris::test::TempMachine;

Luid Lookup(std::u16string_view name) {
  Luid luid;
  EXPECT_TRUE(LookupPrivilegeValue(u"", name, &luid)) << GetLastError();
  return luid;
}

using Outcome = std::pair<bool, Status>;
constexpr Outcome Done(Status status) { return {true, status}; }
constexpr Outcome Refused(Status status) { return {false, status}; }

// Adjusts with a fresh token opened for `access`; the result and last status.
Outcome Adjust(std::initializer_list<LuidAndAttributes> state,
                               std::uint32_t access = kTokenAdjustPrivileges | kTokenQuery) {
  TokenHandle token = nullptr;
  EXPECT_TRUE(OpenProcessToken(access, &token));
  std::vector<LuidAndAttributes> list(state);
  bool ok = AdjustTokenPrivileges(token, false, list);
  Status status = GetLastError();
  EXPECT_TRUE(CloseHandle(token));
  return {ok, status};
}

TEST(Privileges, NamesLookUpWithoutRegardToCase) {
  TempMachine machine;
  EXPECT_EQ(Lookup(u"SeRestorePrivilege"), (Luid{18, 0}));
  EXPECT_EQ(Lookup(u"sebackupprivilege"), (Luid{17, 0}));
  Luid luid;
  EXPECT_FALSE(LookupPrivilegeValue(u"", u"SeNoSuchPrivilege", &luid));
  EXPECT_EQ(GetLastError(), kNoSuchPrivilege);
  EXPECT_FALSE(LookupPrivilegeValue(u"\\\\elsewhere", u"SeRestorePrivilege", &luid));
}

TEST(Privileges, HeldOnesEnableAndOthersAreNotAssigned) {
  TempMachine machine;
  machine.SetPrivileges("SeRestorePrivilege");
  const Luid restore = Lookup(u"SeRestorePrivilege");
  const Luid backup = Lookup(u"SeBackupPrivilege");
  EXPECT_FALSE(posix::PrivilegeEnabled(u"SeRestorePrivilege"));  // held, but starts disabled

  EXPECT_EQ(Adjust({{restore, kSePrivilegeEnabled}}), Done(kSuccess));
  EXPECT_TRUE(posix::PrivilegeEnabled(u"SeRestorePrivilege"));

  // Not held: the call succeeds, and only the last status says so; the held
  // one in the same list is still adjusted.
  EXPECT_EQ(Adjust({{backup, kSePrivilegeEnabled}, {restore, 0}}), Done(kNotAllAssigned));
  EXPECT_FALSE(posix::PrivilegeEnabled(u"SeBackupPrivilege"));
  EXPECT_FALSE(posix::PrivilegeEnabled(u"SeRestorePrivilege"));

  // Removed privileges cannot come back for the life of the process.
  EXPECT_EQ(Adjust({{restore, kSePrivilegeRemoved}}), Done(kSuccess));
  EXPECT_EQ(Adjust({{restore, kSePrivilegeEnabled}}), Done(kNotAllAssigned));
  EXPECT_FALSE(posix::PrivilegeEnabled(u"SeRestorePrivilege"));
}

TEST(Privileges, TokenHandlesAreChecked) {
  TempMachine machine;
  const Luid restore = Lookup(u"SeRestorePrivilege");
  EXPECT_EQ(Adjust({{restore, kSePrivilegeEnabled}}, kTokenQuery), Refused(kAccessDenied));
  TokenHandle token = nullptr;
  ASSERT_TRUE(OpenProcessToken(kTokenAdjustPrivileges, &token));
  ASSERT_TRUE(CloseHandle(token));
  LuidAndAttributes enable{restore, kSePrivilegeEnabled};
  EXPECT_FALSE(AdjustTokenPrivileges(token, false, {&enable, 1}));
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  EXPECT_FALSE(CloseHandle(token));
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  EXPECT_FALSE(OpenProcessToken(kTokenQuery, nullptr));
}

TEST(EnablePrivilege, ZeroMeansEnabled) {
  struct Case {
    const char* granted;
    std::u16string_view name;
    int result;
  } cases[] = {
      {"SeRestorePrivilege,SeBackupPrivilege", u"SeRestorePrivilege", 0},
      {"SeBackupPrivilege", u"SeRestorePrivilege", 1},
      {"", u"SeRestorePrivilege", 1},
      {"SeRestorePrivilege", u"SeNoSuchPrivilege", 1},
  };
  for (const auto& c : cases) {
    TempMachine machine;
    machine.SetPrivileges(c.granted);
    EXPECT_EQ(setup::EnablePrivilege(c.name), c.result) << c.granted;
    EXPECT_EQ(posix::PrivilegeEnabled(c.name), c.result == 0) << c.granted;
  }
}

}  // namespace
}  // namespace platform
