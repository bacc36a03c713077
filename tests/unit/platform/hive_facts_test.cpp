// Saving a key as a hive file and restoring it, on both backends. Wine's
// RegRestoreKey is a stub that reports success and restores nothing; under
// Wine the test checks exactly that and says so.
#include <gtest/gtest.h>

#include <string>

#include "backup_privileges.h"
#include "platform/registry.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"

namespace {

platform::Status SetText(platform::KeyHandle key, std::u16string_view name, std::u16string_view text) {
  std::u16string data(text);
  return platform::RegSetValueEx(key, name, platform::kRegSz, reinterpret_cast<const std::uint8_t*>(data.c_str()),
                                 static_cast<std::uint32_t>((data.size() + 1) * 2));
}

std::u16string Text(platform::KeyHandle key, std::u16string_view name) {
  char16_t data[64] = {};
  std::uint32_t size = sizeof data - 2;
  if (platform::RegQueryValueEx(key, name, nullptr, reinterpret_cast<std::uint8_t*>(data), &size) != 0) {
    return u"(missing)";
  }
  return data;
}

TEST(HiveFacts, ASavedKeyRestoresOverLaterChanges) {
  zentris::test::TempMachine machine;
  zentris::test::EnableBackupPrivileges(machine);
  platform::UniqueKey owner;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HkeyLocalMachine(), u"SOFTWARE\\ZentrisHive", u"", 0,
                                     platform::kKeyAllAccess, owner.Receive(), nullptr),
            platform::kSuccess);
  platform::KeyHandle key = owner.Get();
  ASSERT_EQ(SetText(key, u"Rule", u"saved"), platform::kSuccess);
  std::u16string hive = machine.TempDir() + u"\\rules.hiv";
  ASSERT_EQ(platform::RegSaveKey(key, hive), platform::kSuccess);
  bool wine = zentris::test::RunningOnWine();
  if (wine) zentris::test::NoteWineShortfall("RegSaveKey writes over an existing file");
  EXPECT_EQ(platform::RegSaveKey(key, hive), wine ? platform::kSuccess : platform::kAlreadyExists);
  ASSERT_EQ(SetText(key, u"Rule", u"changed"), platform::kSuccess);
  ASSERT_EQ(SetText(key, u"Later", u"added"), platform::kSuccess);

  EXPECT_EQ(platform::RegRestoreKey(key, hive, platform::kRegForceRestore), platform::kSuccess);
  std::u16string missing = machine.TempDir() + u"\\missing.hiv";
  if (wine) {
    zentris::test::NoteWineShortfall("RegRestoreKey reports success and restores nothing");
    EXPECT_EQ(Text(key, u"Rule"), u"changed");
    EXPECT_EQ(Text(key, u"Later"), u"added");
    EXPECT_EQ(platform::RegRestoreKey(key, missing, 0), platform::kSuccess);
  } else {
    EXPECT_EQ(Text(key, u"Rule"), u"saved");
    EXPECT_EQ(Text(key, u"Later"), u"(missing)");
    EXPECT_EQ(platform::RegRestoreKey(key, missing, 0), platform::kFileNotFound);
  }
}

}  // namespace
