#include "toolkit/package/shared_dlls.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/unique_handle.h"
#include "support/captured_messages.h"
#include "support/shared_dll_counts.h"
#include "support/temp_machine.h"

namespace package {
namespace {

using zentris::test::kSharedDllsKey;
using zentris::test::SetSharedDllCount;
using zentris::test::SharedDllCount;

class SharedDlls : public ::testing::Test {
 protected:
  zentris::test::TempMachine machine;
};

TEST_F(SharedDlls, IncrementStartsAtTwoForAnExistingFileAndRises) {
  machine.WriteFile(machine.Host(u"C:\\windows\\system32\\kzlib.dll"), "MZ");
  zentris::test::CapturedMessages messages;
  EXPECT_EQ(IncrementReferenceCount(u"C:\\windows\\system32\\kzlib.dll"), 2);
  EXPECT_EQ(IncrementReferenceCount(u"C:\\windows\\system32\\kzlib.dll"), 3);
  EXPECT_EQ(messages.Texts().back(), "IncrementReferenceCount(C:\\windows\\system32\\kzlib.dll)=3");
  EXPECT_EQ(SharedDllCount(u"C:\\windows\\system32\\kzlib.dll"), 3u);
  // A missing file with no count starts at 1; letter case names the same value.
  EXPECT_EQ(IncrementReferenceCount(u"C:\\absent.dll"), 1);
  EXPECT_EQ(IncrementReferenceCount(u"c:\\ABSENT.DLL"), 2);
}

TEST_F(SharedDlls, IncrementReplacesAValueOfAnotherType) {
  SetSharedDllCount(u"C:\\x.dll", 0);
  platform::UniqueKey key;
  ASSERT_EQ(
      platform::RegOpenKeyEx(platform::HkeyLocalMachine(), kSharedDllsKey, 0, platform::kKeyAllAccess, key.Receive()),
      0u);
  const char16_t text[] = u"7";
  ASSERT_EQ(platform::RegSetValueEx(key.Get(), u"C:\\x.dll", platform::kRegSz,
                                    reinterpret_cast<const std::uint8_t*>(text), sizeof text),
            0u);
  EXPECT_EQ(DecrementReferenceCount(u"C:\\x.dll"), -1);  // not a count: left as it is
  EXPECT_EQ(IncrementReferenceCount(u"C:\\x.dll"), 1);
  EXPECT_EQ(SharedDllCount(u"C:\\x.dll"), 1u);
}

TEST_F(SharedDlls, DecrementStopsAtZeroAndNeverCreates) {
  zentris::test::CapturedMessages messages;
  EXPECT_EQ(DecrementReferenceCount(u"C:\\none.dll"), -1);
  EXPECT_EQ(messages.Texts().back(), "DecrementReferenceCount(C:\\none.dll)=-1");
  EXPECT_FALSE(SharedDllCount(u"C:\\none.dll").has_value());

  SetSharedDllCount(u"C:\\two.dll", 2);
  EXPECT_EQ(DecrementReferenceCount(u"C:\\two.dll"), 1);
  EXPECT_EQ(DecrementReferenceCount(u"C:\\two.dll"), 0);
  EXPECT_EQ(DecrementReferenceCount(u"C:\\two.dll"), 0);
  EXPECT_EQ(SharedDllCount(u"C:\\two.dll"), 0u);
  SetSharedDllCount(u"C:\\negative.dll", static_cast<std::uint32_t>(-3));
  EXPECT_EQ(DecrementReferenceCount(u"C:\\negative.dll"), 0);
  EXPECT_EQ(SharedDllCount(u"C:\\negative.dll"), 0u);
}

}  // namespace
}  // namespace package
