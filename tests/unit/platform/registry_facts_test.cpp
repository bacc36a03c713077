// The registry calls as Win32 answers them, on both backends: the emulated
// machine must give what Windows (and Wine) give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"
#include "support/wine_shortfall.h"

namespace {

using platform::HkeyLocalMachine;
using platform::KeyHandle;
using platform::Status;

class RegistryFacts : public ::testing::Test {
 protected:
  KeyHandle Create(std::u16string_view path, std::uint32_t* disposition = nullptr) {
    KeyHandle key = nullptr;
    EXPECT_EQ(platform::RegCreateKeyEx(HkeyLocalMachine(), path, u"", platform::kRegOptionNonVolatile,
                                       platform::kKeyAllAccess, &key, disposition),
              platform::kSuccess);
    opened_.emplace_back(key);
    return key;
  }
  Status SetText(KeyHandle key, std::u16string_view name, std::u16string_view text,
                 std::uint32_t type = platform::kRegSz) {
    std::u16string data(text);
    return platform::RegSetValueEx(key, name, type, reinterpret_cast<const std::uint8_t*>(data.c_str()),
                                   static_cast<std::uint32_t>((data.size() + 1) * 2));
  }
  zentris::test::TempMachine machine_;
  std::vector<platform::UniqueKey> opened_;  // closed as the test ends, however it ends
};

TEST_F(RegistryFacts, KeysOpenAndCreateWithoutRegardToCase) {
  KeyHandle missing = nullptr;
  EXPECT_EQ(platform::RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\None", 0,
                                   platform::kKeyRead, &missing),
            platform::kFileNotFound);
  std::uint32_t disposition = 0;
  Create(u"SOFTWARE\\ZentrisFacts\\Parent\\Child", &disposition);
  EXPECT_EQ(disposition, platform::kRegCreatedNewKey);
  Create(u"software\\zentrisfacts\\PARENT\\child", &disposition);
  EXPECT_EQ(disposition, platform::kRegOpenedExistingKey);
  KeyHandle other = nullptr;
  ASSERT_EQ(platform::RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\ZENTRISFACTS\\parent", 0,
                                   platform::kKeyRead, &other),
            platform::kSuccess);
  opened_.emplace_back(other);

  EXPECT_EQ(platform::RegDeleteKey(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\Parent"),
            platform::kAccessDenied);  // it has a subkey
  EXPECT_EQ(platform::RegDeleteKey(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\None"),
            platform::kFileNotFound);
}

TEST_F(RegistryFacts, DeleteTreeTakesTheKeyWithEverythingBelowIt) {
  SetText(Create(u"SOFTWARE\\ZentrisFacts\\Tree\\A\\Deep"), u"V", u"1");
  SetText(Create(u"SOFTWARE\\ZentrisFacts\\Tree\\B"), u"V", u"2");
  KeyHandle tree = Create(u"SOFTWARE\\ZentrisFacts\\Tree");
  SetText(tree, u"Own", u"3");
  Create(u"SOFTWARE\\ZentrisFacts\\Kept");
  // Without a subkey: what is below the key goes, the key stays.
  EXPECT_EQ(platform::RegDeleteTree(tree, u""), platform::kSuccess);
  std::u16string name;
  EXPECT_EQ(platform::RegEnumKeyEx(tree, 0, &name), platform::kNoMoreItems);
  EXPECT_EQ(platform::RegEnumValue(tree, 0, &name, nullptr, nullptr, nullptr), platform::kNoMoreItems);
  Create(u"SOFTWARE\\ZentrisFacts\\Tree\\C\\D");
  EXPECT_EQ(platform::RegDeleteTree(HkeyLocalMachine(), u"software\\zentrisfacts\\TREE"), platform::kSuccess);
  KeyHandle gone = nullptr;
  EXPECT_EQ(platform::RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\Tree", 0, platform::kKeyRead, &gone),
            platform::kFileNotFound);
  KeyHandle kept = nullptr;
  ASSERT_EQ(platform::RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\Kept", 0, platform::kKeyRead, &kept),
            platform::kSuccess);
  opened_.emplace_back(kept);
  EXPECT_EQ(platform::RegDeleteTree(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\Tree"), platform::kFileNotFound);
}

TEST_F(RegistryFacts, PathsMayNotBeginWithABackslash) {
  Create(u"SOFTWARE\\ZentrisFacts\\Parent");
  KeyHandle key = nullptr;
  EXPECT_EQ(platform::RegCreateKeyEx(HkeyLocalMachine(), u"\\SOFTWARE\\ZentrisFacts\\Lead", u"",
                                     platform::kRegOptionNonVolatile, platform::kKeyAllAccess, &key, nullptr),
            platform::kBadPathName);
  EXPECT_EQ(
      platform::RegOpenKeyEx(HkeyLocalMachine(), u"\\SOFTWARE\\ZentrisFacts\\Parent", 0, platform::kKeyRead, &key),
      platform::kBadPathName);
  // The deletes open the key as RegOpenKeyEx does, and so leave it.
  EXPECT_EQ(platform::RegDeleteKey(HkeyLocalMachine(), u"\\SOFTWARE\\ZentrisFacts\\Parent"), platform::kBadPathName);
  EXPECT_EQ(platform::RegDeleteTree(HkeyLocalMachine(), u"\\SOFTWARE\\ZentrisFacts\\Parent"), platform::kBadPathName);
  ASSERT_EQ(platform::RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\Parent", 0, platform::kKeyRead, &key),
            platform::kSuccess);
  opened_.emplace_back(key);
}

// A doubled backslash stands for a key with an empty name, which no key has:
// "doubled backslashes are not legal in registry key paths".
TEST_F(RegistryFacts, ADoubledBackslashNamesNoKey) {
  Create(u"SOFTWARE\\ZentrisFacts\\Parent\\Child");
  KeyHandle key = nullptr;
  Status open =
      platform::RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\\\Parent", 0, platform::kKeyRead, &key);
  if (open == platform::kSuccess) opened_.emplace_back(key);
  Status create = platform::RegCreateKeyEx(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\\\Made", u"",
                                           platform::kRegOptionNonVolatile, platform::kKeyAllAccess, &key, nullptr);
  if (create == platform::kSuccess) opened_.emplace_back(key);
  Status remove = platform::RegDeleteKey(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\Parent\\\\Child");
  if (zentris::test::RunningOnWine()) {
    zentris::test::NoteWineShortfall("a doubled backslash in a registry path is taken as a single one");
    EXPECT_EQ(open, platform::kSuccess);
    EXPECT_EQ(create, platform::kSuccess);
    EXPECT_EQ(remove, platform::kSuccess);
    platform::RegDeleteKey(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\Made");
    return;
  }
  EXPECT_EQ(open, platform::kFileNotFound);
  EXPECT_EQ(create, platform::kBadPathName);
  EXPECT_EQ(remove, platform::kFileNotFound);
  ASSERT_EQ(
      platform::RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\Parent\\Child", 0, platform::kKeyRead, &key),
      platform::kSuccess);
  opened_.emplace_back(key);
  EXPECT_EQ(platform::RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts\\Made", 0, platform::kKeyRead, &key),
            platform::kFileNotFound);
}

// "Even if hKey was opened with a samDesired of KEY_READ, it can be used in
// operations that create keys if allowed by its security descriptor."
TEST_F(RegistryFacts, KeysAreCreatedThroughAHandleOpenedForReading) {
  Create(u"SOFTWARE\\ZentrisFacts");
  KeyHandle reader = nullptr;
  ASSERT_EQ(platform::RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\ZentrisFacts", 0, platform::kKeyRead, &reader),
            platform::kSuccess);
  opened_.emplace_back(reader);
  KeyHandle child = nullptr;
  std::uint32_t disposition = 0;
  ASSERT_EQ(platform::RegCreateKeyEx(reader, u"Child", u"", platform::kRegOptionNonVolatile, platform::kKeyAllAccess,
                                     &child, &disposition),
            platform::kSuccess);
  opened_.emplace_back(child);
  EXPECT_EQ(disposition, platform::kRegCreatedNewKey);
}

TEST_F(RegistryFacts, ValuesReadByNameWithoutRegardToCase) {
  KeyHandle key = Create(u"SOFTWARE\\ZentrisFacts");
  ASSERT_EQ(SetText(key, u"Path Name", u"C:\\Gateway"), platform::kSuccess);
  ASSERT_EQ(SetText(key, u"Expanded", u"%SystemRoot%\\x.exe", platform::kRegExpandSz), platform::kSuccess);
  std::uint32_t type = 0;
  std::uint8_t data[64] = {};
  std::uint32_t size = sizeof data;
  EXPECT_EQ(platform::RegQueryValueEx(key, u"Missing", &type, data, &size), platform::kFileNotFound);
  size = sizeof data;
  EXPECT_EQ(platform::RegQueryValueEx(key, u"PATH NAME", &type, data, &size), platform::kSuccess);
  EXPECT_EQ(type, platform::kRegSz);
  size = sizeof data;
  ASSERT_EQ(platform::RegQueryValueEx(key, u"expanded", &type, data, &size), platform::kSuccess);
  EXPECT_EQ(type, platform::kRegExpandSz);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"%SystemRoot%\\x.exe");
}

TEST_F(RegistryFacts, TextThatDoesNotFitLeavesTheBufferAndTellsTheSize) {
  KeyHandle key = Create(u"SOFTWARE\\ZentrisFacts");
  ASSERT_EQ(SetText(key, u"Fits", std::u16string(511, u'a')), platform::kSuccess);
  ASSERT_EQ(SetText(key, u"Long", std::u16string(512, u'b')), platform::kSuccess);
  std::vector<std::uint8_t> buffer(1024, 0xEE);
  std::uint32_t size = 1024;
  EXPECT_EQ(platform::RegQueryValueEx(key, u"Fits", nullptr, buffer.data(), &size), platform::kSuccess);
  EXPECT_EQ(size, 1024u);
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  size = 1024;
  EXPECT_EQ(platform::RegQueryValueEx(key, u"Long", nullptr, buffer.data(), &size), platform::kMoreData);
  EXPECT_EQ(size, 1026u);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), 1024);
}

TEST_F(RegistryFacts, FlushingAKeyTakesAnOpenHandleOnly) {
  KeyHandle key = Create(u"Software\\Flushed");
  ASSERT_EQ(SetText(key, u"Value", u"text"), platform::kSuccess);
  EXPECT_EQ(platform::RegFlushKey(key), platform::kSuccess);
  EXPECT_EQ(platform::RegFlushKey(HkeyLocalMachine()), platform::kSuccess);
  KeyHandle closed = nullptr;
  ASSERT_EQ(platform::RegOpenKeyEx(HkeyLocalMachine(), u"Software\\Flushed", 0, platform::kKeyRead, &closed),
            platform::kSuccess);
  platform::RegCloseKey(closed);
  EXPECT_EQ(platform::RegFlushKey(closed), platform::kInvalidHandle);
}

}  // namespace
