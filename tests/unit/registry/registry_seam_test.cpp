#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine_admin/registry_transaction.h"
#include "machine_admin/registry_tree.h"
#include "platform/registry.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"

namespace platform {
namespace {

using zentris::test::TempMachine;

std::vector<std::uint8_t> Sz(std::u16string_view text) {
  std::vector<std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                  reinterpret_cast<const std::uint8_t*>(text.data() + text.size()));
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

class RegistrySeam : public ::testing::Test {
 protected:
  UniqueKey Create(std::u16string_view path, std::uint32_t* disposition = nullptr,
                   std::uint32_t access = kKeyAllAccess) {
    UniqueKey key;
    EXPECT_EQ(RegCreateKeyEx(HkeyLocalMachine(), path, u"", kRegOptionNonVolatile, access, key.Receive(), disposition),
              kSuccess);
    return key;
  }
  Status Open(std::u16string_view path, UniqueKey& key, std::uint32_t access = kKeyAllAccess) {
    return RegOpenKeyEx(HkeyLocalMachine(), path, 0, access, key.Receive());
  }
  void Set(KeyHandle key, std::u16string_view name, std::u16string_view text) {
    auto data = Sz(text);
    ASSERT_EQ(RegSetValueEx(key, name, kRegSz, data.data(), static_cast<std::uint32_t>(data.size())),
              kSuccess);
  }
  TempMachine machine_;
};

TEST_F(RegistrySeam, CreateMakesParentsAndNamesCompareWithoutCaseButKeepIt) {
  std::uint32_t disposition = 0;
  UniqueKey key = Create(u"Software\\KELDRIM\\Services\\Quillex", &disposition);
  EXPECT_EQ(disposition, kRegCreatedNewKey);
  EXPECT_EQ(RegCloseKey(key.Release()), kSuccess);

  key = Create(u"SOFTWARE\\keldrim\\services\\QUILLEX\\", &disposition);
  EXPECT_EQ(disposition, kRegOpenedExistingKey);
  EXPECT_EQ(RegCloseKey(key.Release()), kSuccess);

  UniqueKey services;
  ASSERT_EQ(Open(u"software\\Keldrim\\SERVICES", services), kSuccess);
  std::u16string name;
  ASSERT_EQ(RegEnumKeyEx(services.Get(), 0, &name), kSuccess);
  EXPECT_EQ(name, u"Quillex");
  EXPECT_EQ(RegEnumKeyEx(services.Get(), 1, &name), kNoMoreItems);

  UniqueKey missing;
  EXPECT_EQ(Open(u"Software\\KELDRIM\\Nothing", missing), kFileNotFound);
  EXPECT_EQ(Open(u"Software\\\\KELDRIM", missing), kFileNotFound);
  EXPECT_EQ(RegCreateKeyEx(HkeyLocalMachine(), u"\\Software", u"", 0, kKeyAllAccess, missing.Receive(), nullptr),
            kBadPathName);
}

TEST_F(RegistrySeam, QueryFollowsTheBufferRules) {
  UniqueKey key = Create(u"Software\\Test");
  Set(key.Get(), u"Fits", std::u16string(511, u'a'));
  Set(key.Get(), u"TooLong", std::u16string(512, u'b'));

  std::vector<std::uint8_t> buffer(1024, 0xEE);
  std::uint32_t type = 0;
  std::uint32_t size = 1024;
  EXPECT_EQ(RegQueryValueEx(key.Get(), u"fits", &type, buffer.data(), &size), kSuccess);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 1024u);
  EXPECT_EQ(buffer[1022], 0);

  std::fill(buffer.begin(), buffer.end(), 0xEE);
  size = 1024;
  EXPECT_EQ(RegQueryValueEx(key.Get(), u"TooLong", &type, buffer.data(), &size), kMoreData);
  EXPECT_EQ(size, 1026u);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(1024, 0xEE));

  size = 0;
  EXPECT_EQ(RegQueryValueEx(key.Get(), u"TooLong", nullptr, nullptr, &size), kSuccess);
  EXPECT_EQ(size, 1026u);
  EXPECT_EQ(RegQueryValueEx(key.Get(), u"TooLong", nullptr, buffer.data(), nullptr), kInvalidParameter);
  EXPECT_EQ(RegQueryValueEx(key.Get(), u"Absent", &type, buffer.data(), &size), kFileNotFound);
}

TEST_F(RegistrySeam, ValuesKeepTheirPlaceAndFirstSpellingWhenRewritten) {
  UniqueKey key = Create(u"Software\\Order");
  Set(key.Get(), u"First", u"1");
  Set(key.Get(), u"Second", u"2");
  const std::uint32_t number = 7;
  ASSERT_EQ(RegSetValueEx(key.Get(), u"FIRST", kRegDword, reinterpret_cast<const std::uint8_t*>(&number), 4), kSuccess);
  ASSERT_EQ(RegSetValueEx(key.Get(), u"", kRegBinary, nullptr, 0), kSuccess);

  std::vector<std::pair<std::u16string, std::uint32_t>> seen;
  std::u16string name;
  std::uint32_t type = 0;
  for (std::uint32_t i = 0; RegEnumValue(key.Get(), i, &name, &type, nullptr, nullptr) == kSuccess; ++i) {
    seen.emplace_back(name, type);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::u16string, std::uint32_t>>{
                      {u"First", kRegDword}, {u"Second", kRegSz}, {u"", kRegBinary}}));

  RegKeyInfo info;
  ASSERT_EQ(RegQueryInfoKey(key.Get(), &info), kSuccess);
  EXPECT_EQ(info.values, 3u);
  EXPECT_EQ(info.maxValueNameLength, 6u);
  EXPECT_EQ(info.maxValueDataLength, 4u);

  EXPECT_EQ(RegDeleteValue(key.Get(), u"second"), kSuccess);
  EXPECT_EQ(RegDeleteValue(key.Get(), u"second"), kFileNotFound);
}

TEST_F(RegistrySeam, DeletingAKeyRefusesSubkeysAndInvalidatesItsHandles) {
  Create(u"Software\\Parent\\Child");
  EXPECT_EQ(RegDeleteKey(HkeyLocalMachine(), u"Software\\Parent"), kAccessDenied);
  EXPECT_EQ(RegDeleteKey(HkeyLocalMachine(), u"Software\\Missing"), kFileNotFound);

  UniqueKey child;
  ASSERT_EQ(Open(u"Software\\Parent\\Child", child), kSuccess);
  Set(child.Get(), u"Value", u"x");
  EXPECT_EQ(RegDeleteKey(HkeyLocalMachine(), u"software\\parent\\child"), kSuccess);
  EXPECT_EQ(RegDeleteKey(HkeyLocalMachine(), u"Software\\Parent"), kSuccess);

  // A key made again under the same name is a new key: the old handle stays dead.
  Create(u"Software\\Parent\\Child");
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(child.Get(), u"Value", nullptr, nullptr, &size), kKeyDeleted);
  EXPECT_EQ(RegSetValueEx(child.Get(), u"Value", kRegSz, nullptr, 0), kKeyDeleted);
  UniqueKey below;
  EXPECT_EQ(RegCreateKeyEx(child.Get(), u"Below", u"", 0, kKeyAllAccess, below.Receive(), nullptr), kKeyDeleted);
  KeyHandle closed = child.Release();
  EXPECT_EQ(RegCloseKey(closed), kSuccess);
  EXPECT_EQ(RegCloseKey(closed), kInvalidHandle);
  EXPECT_EQ(RegCloseKey(HkeyLocalMachine()), kSuccess);
}

TEST_F(RegistrySeam, HandlesHoldOnlyTheRightsAskedFor) {
  Create(u"Software\\Rights");
  UniqueKey reader;
  ASSERT_EQ(Open(u"Software\\Rights", reader, kKeyRead), kSuccess);
  EXPECT_EQ(RegSetValueEx(reader.Get(), u"v", kRegNone, nullptr, 0), kAccessDenied);
  // Creating below it is checked against the key's security, not the handle's rights.
  UniqueKey sub;
  EXPECT_EQ(RegCreateKeyEx(reader.Get(), u"Sub", u"", 0, kKeyAllAccess, sub.Receive(), nullptr), kSuccess);
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(reader.Get(), u"v", nullptr, nullptr, &size), kFileNotFound);
}

TEST_F(RegistrySeam, NewMachineKnowsItsProgramFolders) {
  UniqueKey key;
  ASSERT_EQ(Open(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", key, kKeyRead), kSuccess);
  std::vector<std::uint8_t> data(200);
  std::uint32_t size = 200;
  ASSERT_EQ(RegQueryValueEx(key.Get(), u"CommonFilesDir", nullptr, data.data(), &size), kSuccess);
  data.resize(size);
  EXPECT_EQ(data, Sz(u"C:\\Program Files\\Common Files"));
  ASSERT_EQ(Open(u"SYSTEM\\CurrentControlSet\\Services", key, kKeyRead), kSuccess);
}

TEST_F(RegistrySeam, TreeReplaceSwapsTheWholeSubtree) {
  UniqueKey key = Create(u"Software\\Rules");
  Set(key.Get(), u"Old", u"gone");
  Create(u"Software\\Rules\\OldChild\\Deep");

  posix::RegistryTree tree;
  tree.values.push_back({u"New", kRegSz, Sz(u"here")});
  posix::RegistryTree child{u"Set 1", {{u"Count", kRegDword, {1, 0, 0, 0}}}, {{u"Inner", {}, {}}}};
  tree.subkeys.push_back(child);
  child.name = u"SET 1";  // the same key again: merged
  child.values = {{u"Extra", kRegBinary, {9}}};
  tree.subkeys.push_back(child);
  ASSERT_EQ(posix::ReplaceRegistryTree(key.Get(), tree), kSuccess);

  posix::RegistryTree read;
  ASSERT_EQ(posix::ReadRegistryTree(key.Get(), &read), kSuccess);
  EXPECT_EQ(read.name, u"Rules");
  ASSERT_EQ(read.values.size(), 1u);
  EXPECT_EQ(read.values[0].name, u"New");
  ASSERT_EQ(read.subkeys.size(), 1u);
  EXPECT_EQ(read.subkeys[0].name, u"Set 1");
  EXPECT_EQ(read.subkeys[0].values.size(), 2u);
  ASSERT_EQ(read.subkeys[0].subkeys.size(), 1u);
  EXPECT_EQ(read.subkeys[0].subkeys[0].name, u"Inner");

  UniqueKey old;
  EXPECT_EQ(Open(u"Software\\Rules\\OldChild\\Deep", old), kFileNotFound);

  for (const char16_t* bad : {u"", u"a\\b"}) {
    posix::RegistryTree unusable;
    unusable.subkeys.push_back({u"Fine", {}, {{bad, {}, {}}}});
    EXPECT_EQ(posix::ReplaceRegistryTree(key.Get(), unusable), kInvalidParameter);
  }
  ASSERT_EQ(posix::ReadRegistryTree(key.Get(), &read), kSuccess);
  EXPECT_EQ(read.subkeys[0].name, u"Set 1");
}

TEST_F(RegistrySeam, CallsGroupedInOneWriteAreUndoneTogether) {
  Status status = posix::InRegistryTransaction([&] {
    Create(u"Software\\Group\\First");
    UniqueKey second = Create(u"Software\\Group\\Second");
    Set(second.Get(), u"v", u"x");
    return Status{kAccessDenied};
  });
  EXPECT_EQ(status, kAccessDenied);
  UniqueKey key;
  EXPECT_EQ(Open(u"Software\\Group", key), kFileNotFound);
}

}  // namespace
}  // namespace platform
