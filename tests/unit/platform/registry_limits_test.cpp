// The registry's size limits, on both backends, as measured under Wine: a key
// name of 256 characters is taken and one of 257 fails with 87 wherever a
// call walks to it (creating, opening, deleting), the keys before it in a
// path being made first; a value name of 16,383 characters is taken and one
// of 16,384 fails with 87, and reading or deleting it finds nothing (2).
// Windows allows keys 512 levels deep; Wine has no such limit (it made 1,200
// levels), the emulated machine refuses the 513th level with 87. A tree at
// every limit saves and restores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup_privileges.h"
#include "platform/registry.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"

namespace {

using platform::KeyHandle;
using platform::Status;
using zentris::test::NoteWineShortfall;
using zentris::test::RunningOnWine;

constexpr Status kOk = platform::kSuccess;
constexpr Status kBadParameter = platform::kInvalidParameter;
constexpr Status kMissing = platform::kFileNotFound;

// `levels` names "d" below one another.
std::u16string Chain(int levels) {
  std::u16string path;
  for (int i = 0; i < levels; ++i) path += i ? u"\\d" : u"d";
  return path;
}

class RegistryLimits : public ::testing::Test {
 protected:
  // HKLM\SOFTWARE\ZentrisLimits: two levels below HKEY_LOCAL_MACHINE.
  static constexpr int kBaseDepth = 2;

  RegistryLimits() { base_ = Create(platform::HkeyLocalMachine(), u"SOFTWARE\\ZentrisLimits"); }
  Status TryCreate(KeyHandle parent, std::u16string_view path) {
    KeyHandle key = nullptr;
    Status status = platform::RegCreateKeyEx(parent, path, u"", platform::kRegOptionNonVolatile,
                                             platform::kKeyAllAccess, &key, nullptr);
    if (status == kOk) opened_.emplace_back(key);
    return status;
  }
  KeyHandle Create(KeyHandle parent, std::u16string_view path) {
    EXPECT_EQ(TryCreate(parent, path), kOk);
    return opened_.empty() ? nullptr : opened_.back().Get();
  }
  Status TryOpen(KeyHandle parent, std::u16string_view path, KeyHandle* key = nullptr) {
    KeyHandle opened = nullptr;
    Status status = platform::RegOpenKeyEx(parent, path, 0, platform::kKeyAllAccess, &opened);
    if (status == kOk) opened_.emplace_back(opened);
    if (key) *key = opened;
    return status;
  }
  Status SetBytes(KeyHandle key, std::u16string_view name, std::uint8_t byte = 7) {
    return platform::RegSetValueEx(key, name, platform::kRegBinary, &byte, 1);
  }
  Status QueryByte(KeyHandle key, std::u16string_view name, std::uint8_t* byte) {
    std::uint32_t size = 1;
    return platform::RegQueryValueEx(key, name, nullptr, byte, &size);
  }

  zentris::test::TempMachine machine_;
  std::vector<platform::UniqueKey> opened_;  // closed as the test ends, however it ends
  KeyHandle base_ = nullptr;
};

TEST_F(RegistryLimits, KeyNamesTakeUpTo256Characters) {
  const struct {
    std::size_t length;
    Status status;  // of creating, opening and deleting it
  } cases[] = {{255, kOk}, {256, kOk}, {257, kBadParameter}, {300, kBadParameter}, {40000, kBadParameter}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::u16string name(c.length, u'k');
    EXPECT_EQ(TryCreate(base_, name), c.status);
    EXPECT_EQ(TryOpen(base_, name), c.status);
    // A key the registry took is listed under its full name.
    std::u16string listed;
    EXPECT_EQ(platform::RegEnumKeyEx(base_, 0, &listed), c.status == kOk ? kOk : platform::kNoMoreItems);
    if (c.status == kOk) {
      EXPECT_EQ(listed, name);
    }
    EXPECT_EQ(platform::RegDeleteKey(base_, name), c.status);
  }
  const std::u16string tooLong(257, u'x');
  // The walk fails where it meets the name: a missing key before it is just missing...
  EXPECT_EQ(TryOpen(base_, u"Missing\\" + tooLong), kMissing);
  EXPECT_EQ(TryOpen(base_, tooLong + u"\\Missing"), kBadParameter);
  // ... and one to create is made before the call fails.
  EXPECT_EQ(TryCreate(base_, u"Made\\" + std::u16string(256, u'y') + u"\\" + tooLong), kBadParameter);
  EXPECT_EQ(TryOpen(base_, u"Made\\" + std::u16string(256, u'y')), kOk);
}

TEST_F(RegistryLimits, ValueNamesTakeUpTo16383Characters) {
  const struct {
    std::size_t length;
    Status set;
    Status read;  // and deleted
  } cases[] = {{16383, kOk, kOk}, {16384, kBadParameter, kMissing}, {20000, kBadParameter, kMissing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::u16string name(c.length, u'v');
    EXPECT_EQ(SetBytes(base_, name), c.set);
    std::uint8_t byte = 0;
    EXPECT_EQ(QueryByte(base_, name, &byte), c.read);
    EXPECT_EQ(platform::RegDeleteValue(base_, name), c.read);
  }
}

TEST_F(RegistryLimits, KeysLieAtMost512LevelsBelowTheRoot) {
  const int allowed = 512 - kBaseDepth;
  KeyHandle deepest = Create(base_, Chain(allowed));
  ASSERT_NE(deepest, nullptr);
  ASSERT_EQ(SetBytes(deepest, u"Deepest"), kOk);
  Status below = TryCreate(deepest, u"d");
  // In one call from above: the levels up to the limit are there, the call fails.
  Status across = TryCreate(base_, u"Other\\" + Chain(allowed + 4));
  if (RunningOnWine()) {
    NoteWineShortfall("RegCreateKeyEx makes keys deeper than the 512 levels Windows allows");
    EXPECT_EQ(below, kOk);
    EXPECT_EQ(across, kOk);
    return;
  }
  EXPECT_EQ(below, kBadParameter);
  EXPECT_EQ(TryOpen(deepest, u"d"), kMissing);
  EXPECT_EQ(across, kBadParameter);
  EXPECT_EQ(TryOpen(base_, u"Other\\" + Chain(allowed - 1)), kOk);
  EXPECT_EQ(TryOpen(base_, u"Other\\" + Chain(allowed)), kMissing);
}

TEST_F(RegistryLimits, ATreeAtEveryLimitSavesAndRestores) {
  zentris::test::EnableBackupPrivileges(machine_);
  const std::u16string longKey(256, u'K');
  const std::u16string longValue(16383, u'V');
  KeyHandle saved = Create(base_, u"Saved");
  KeyHandle named = Create(saved, longKey);
  ASSERT_EQ(SetBytes(named, longValue, 42), kOk);
  KeyHandle deepest = Create(saved, Chain(512 - kBaseDepth - 1));
  ASSERT_EQ(SetBytes(deepest, u"Deepest", 43), kOk);

  std::u16string hive = machine_.TempDir() + u"\\limits.hiv";
  ASSERT_EQ(platform::RegSaveKey(saved, hive), kOk);
  KeyHandle restored = Create(base_, u"Restored");
  ASSERT_EQ(platform::RegRestoreKey(restored, hive, 0), kOk);
  if (RunningOnWine()) {
    NoteWineShortfall("RegRestoreKey reports success and restores nothing");
    return;
  }
  KeyHandle key = nullptr;
  std::uint8_t byte = 0;
  ASSERT_EQ(TryOpen(restored, longKey, &key), kOk);
  EXPECT_EQ(QueryByte(key, longValue, &byte), kOk);
  EXPECT_EQ(byte, 42);
  ASSERT_EQ(TryOpen(restored, Chain(512 - kBaseDepth - 1), &key), kOk);
  EXPECT_EQ(QueryByte(key, u"Deepest", &byte), kOk);
  EXPECT_EQ(byte, 43);

  // One level lower, the same tree would reach past the limit: nothing changes.
  KeyHandle lower = Create(restored, u"Lower");
  ASSERT_EQ(SetBytes(lower, u"Kept", 44), kOk);
  EXPECT_EQ(platform::RegRestoreKey(lower, hive, 0), kBadParameter);
  EXPECT_EQ(QueryByte(lower, u"Kept", &byte), kOk);
  EXPECT_EQ(TryOpen(lower, longKey), kMissing);
}

}  // namespace
