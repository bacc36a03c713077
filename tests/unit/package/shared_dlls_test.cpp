#include "toolkit/package/shared_dlls.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/captured_messages.h"
#include "support/temp_machine.h"
#include "toolkit/registry/registry_key.h"

namespace package {
namespace {

const std::u16string kKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

class SharedDlls : public ::testing::Test {
 protected:
  std::optional<std::uint32_t> Count(std::u16string_view path) {
    setup::RegistryKey key(platform::HkeyLocalMachine(), kKey);
    std::uint32_t value = 0;
    if (!key.ReadDword(path, value)) return std::nullopt;
    return value;
  }
  void SetCount(std::u16string_view path, std::uint32_t value) {
    setup::RegistryKey key(platform::HkeyLocalMachine(), kKey);
    ASSERT_EQ(key.WriteDword(path, value), 1);
  }

  zentris::test::TempMachine machine;
};

TEST_F(SharedDlls, IncrementStartsAtTwoForAnExistingFileAndRises) {
  machine.WriteFile(machine.Host(u"C:\\windows\\system32\\kzlib.dll"), "MZ");
  zentris::test::CapturedMessages messages;
  EXPECT_EQ(IncrementReferenceCount(u"C:\\windows\\system32\\kzlib.dll"), 2);
  EXPECT_EQ(IncrementReferenceCount(u"C:\\windows\\system32\\kzlib.dll"), 3);
  EXPECT_EQ(messages.Texts().back(), "IncrementReferenceCount(C:\\windows\\system32\\kzlib.dll)=3");
  EXPECT_EQ(Count(u"C:\\windows\\system32\\kzlib.dll"), 3u);
  // A missing file with no count starts at 1; letter case names the same value.
  EXPECT_EQ(IncrementReferenceCount(u"C:\\absent.dll"), 1);
  EXPECT_EQ(IncrementReferenceCount(u"c:\\ABSENT.DLL"), 2);
}

TEST_F(SharedDlls, IncrementReplacesAValueOfAnotherType) {
  SetCount(u"C:\\x.dll", 0);
  platform::KeyHandle key = nullptr;
  ASSERT_EQ(platform::RegOpenKeyEx(platform::HkeyLocalMachine(), kKey, 0, platform::kKeyAllAccess, &key), 0u);
  const char16_t text[] = u"7";
  ASSERT_EQ(platform::RegSetValueEx(key, u"C:\\x.dll", platform::kRegSz,
                                    reinterpret_cast<const std::uint8_t*>(text), sizeof text),
            0u);
  platform::RegCloseKey(key);
  EXPECT_EQ(DecrementReferenceCount(u"C:\\x.dll"), -1);  // not a count: left as it is
  EXPECT_EQ(IncrementReferenceCount(u"C:\\x.dll"), 1);
  EXPECT_EQ(Count(u"C:\\x.dll"), 1u);
}

TEST_F(SharedDlls, DecrementStopsAtZeroAndNeverCreates) {
  zentris::test::CapturedMessages messages;
  EXPECT_EQ(DecrementReferenceCount(u"C:\\none.dll"), -1);
  EXPECT_EQ(messages.Texts().back(), "DecrementReferenceCount(C:\\none.dll)=-1");
  EXPECT_FALSE(Count(u"C:\\none.dll").has_value());

  SetCount(u"C:\\two.dll", 2);
  EXPECT_EQ(DecrementReferenceCount(u"C:\\two.dll"), 1);
  EXPECT_EQ(DecrementReferenceCount(u"C:\\two.dll"), 0);
  EXPECT_EQ(DecrementReferenceCount(u"C:\\two.dll"), 0);
  EXPECT_EQ(Count(u"C:\\two.dll"), 0u);
  SetCount(u"C:\\negative.dll", static_cast<std::uint32_t>(-3));
  EXPECT_EQ(DecrementReferenceCount(u"C:\\negative.dll"), 0);
  EXPECT_EQ(Count(u"C:\\negative.dll"), 0u);
}

}  // namespace
}  // namespace package
