// RegSaveKey and RegRestoreKey on the machine's registry: every value type
// round trips, the privileges gate both calls, and a restore replaces.
#include <gtest/gtest.h>

#include "machine_admin/registry_tree.h"
#include "platform/privilege.h"
#include "platform/registry.h"
#include "platform/unique_handle.h"
#include "support/registry_helpers.h"
#include "support/temp_machine.h"

namespace platform {
namespace {

using zentris::test::TempMachine;

void Enable(std::u16string_view name) {
  UniqueToken token;
  Luid luid;
  ASSERT_TRUE(OpenProcessToken(kTokenAdjustPrivileges, token.Receive()));
  ASSERT_TRUE(LookupPrivilegeValue(u"", name, &luid));
  LuidAndAttributes enable{luid, kSePrivilegeEnabled};
  ASSERT_TRUE(AdjustTokenPrivileges(token.Get(), false, {&enable, 1}));
  ASSERT_EQ(GetLastError(), kSuccess);
}

posix::RegistryTree Contents(KeyHandle key) {
  posix::RegistryTree tree;
  EXPECT_EQ(posix::ReadRegistryTree(key, &tree), kSuccess);
  tree.name.clear();
  return tree;
}

class HiveSeam : public ::testing::Test {
 protected:
  HiveSeam() : source_(CreateTestKey(u"Software\\Source")), target_(CreateTestKey(u"Software\\Target")) {
    const std::vector<std::uint8_t> text = {'h', 0, 'i', 0, 0, 0};
    SetTestValue(source_.Get(), u"", kRegSz, text);
    SetTestValue(source_.Get(), u"Sz", kRegSz, text);
    SetTestValue(source_.Get(), u"Expand", kRegExpandSz, {'%', 0, 'X', 0, '%', 0, 0, 0});
    SetTestValue(source_.Get(), u"Binary", kRegBinary, {0, 0xFF, 0x80});
    SetTestValue(source_.Get(), u"Dword", kRegDword, {1, 2, 3, 4});
    SetTestValue(source_.Get(), u"BigEndian", kRegDwordBigEndian, {1, 2, 3, 4});
    SetTestValue(source_.Get(), u"Link", kRegLink, {'\\', 0, 'R', 0});
    SetTestValue(source_.Get(), u"Multi", kRegMultiSz, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0});
    SetTestValue(source_.Get(), u"Qword", kRegQword, {1, 2, 3, 4, 5, 6, 7, 8});
    SetTestValue(source_.Get(), u"None", kRegNone, {});
    SetTestValue(source_.Get(), u"Resources", kRegResourceList, {7, 7, 7, 7, 7});
    SetTestValue(source_.Get(), u"Odd", 0x80000001, {5});
    SetTestValue(source_.Get(), u"Big", kRegBinary, std::vector<std::uint8_t>(70000, 0xA5));
    SetTestValue(CreateTestKey(u"Software\\Source\\Rules\\R\u00E8gle 1").Get(), u"Mask", kRegDword, {0x10, 0, 0, 0});
    CreateTestKey(u"Software\\Source\\Empty");

    SetTestValue(CreateTestKey(u"Software\\Target\\Stale").Get(), u"Old", kRegSz, text);
    SetTestValue(target_.Get(), u"Old", kRegDword, {9, 9, 9, 9});
  }

  TempMachine machine_;
  UniqueKey source_;
  UniqueKey target_;
};

TEST_F(HiveSeam, SaveThenRestoreReplacesWithEveryValueKept) {
  Enable(u"SeBackupPrivilege");
  Enable(u"SeRestorePrivilege");
  ASSERT_EQ(RegSaveKey(source_.Get(), u"C:\\Temp\\source.hiv"), kSuccess);
  ASSERT_EQ(RegRestoreKey(target_.Get(), u"c:\\temp\\SOURCE.HIV", 0), kSuccess);
  EXPECT_EQ(Contents(target_.Get()), Contents(source_.Get()));

  // The target's handle still works, and its own name and place stay.
  UniqueKey reopened;
  ASSERT_EQ(RegOpenKeyEx(HkeyLocalMachine(), u"Software\\Target\\Rules\\R\u00C8GLE 1", 0, kKeyRead, reopened.Receive()),
            kSuccess);
  EXPECT_EQ(RegOpenKeyEx(HkeyLocalMachine(), u"Software\\Target\\Stale", 0, kKeyRead, reopened.Receive()),
            kFileNotFound);
}

TEST_F(HiveSeam, EachCallNeedsItsPrivilegeEnabled) {
  ASSERT_EQ(RegSaveKey(source_.Get(), u"C:\\Temp\\source.hiv"), kPrivilegeNotHeld);
  EXPECT_EQ(TempMachine::ReadFile(machine_.Host(u"C:\\Temp\\source.hiv")), "");
  Enable(u"SeBackupPrivilege");
  ASSERT_EQ(RegSaveKey(source_.Get(), u"C:\\Temp\\source.hiv"), kSuccess);

  const posix::RegistryTree before = Contents(target_.Get());
  EXPECT_EQ(RegRestoreKey(target_.Get(), u"C:\\Temp\\source.hiv", 0), kPrivilegeNotHeld);
  EXPECT_EQ(Contents(target_.Get()), before);

  // Held by the account no more: enabling it now is not possible.
  Enable(u"SeRestorePrivilege");
  machine_.SetPrivileges("SeBackupPrivilege");
  EXPECT_EQ(RegRestoreKey(target_.Get(), u"C:\\Temp\\source.hiv", 0), kPrivilegeNotHeld);
  EXPECT_EQ(Contents(target_.Get()), before);
}

TEST_F(HiveSeam, SaveAndRestoreRefusals) {
  Enable(u"SeBackupPrivilege");
  Enable(u"SeRestorePrivilege");
  ASSERT_EQ(RegSaveKey(source_.Get(), u"C:\\Temp\\source.hiv"), kSuccess);
  EXPECT_EQ(RegSaveKey(target_.Get(), u"C:\\Temp\\source.hiv"), kAlreadyExists);
  EXPECT_EQ(RegSaveKey(source_.Get(), u"C:\\Missing\\source.hiv"), kPathNotFound);

  UniqueKey readOnly;
  ASSERT_EQ(RegOpenKeyEx(HkeyLocalMachine(), u"Software\\Target", 0, kKeyRead, readOnly.Receive()), kSuccess);
  EXPECT_EQ(RegRestoreKey(readOnly.Get(), u"C:\\Temp\\source.hiv", 0), kAccessDenied);
  readOnly.Reset();
  EXPECT_EQ(RegRestoreKey(HkeyLocalMachine(), u"C:\\Temp\\source.hiv", 0), kAccessDenied);
  EXPECT_EQ(RegRestoreKey(target_.Get(), u"C:\\Temp\\source.hiv", kRegWholeHiveVolatile), kInvalidParameter);
  EXPECT_EQ(RegRestoreKey(target_.Get(), u"C:\\Temp\\source.hiv", kRegForceRestore), kSuccess);

  KeyHandle closed = CreateTestKey(u"Software\\Closed").Get();  // closed with its owner
  EXPECT_EQ(RegRestoreKey(closed, u"C:\\Temp\\source.hiv", 0), kInvalidHandle);
  EXPECT_EQ(RegSaveKey(closed, u"C:\\Temp\\other.hiv"), kInvalidHandle);
}

}  // namespace
}  // namespace platform
