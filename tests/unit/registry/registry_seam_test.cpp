#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine_admin/registry_transaction.h"
#include "machine_admin/registry_tree.h"
#include "platform/registry.h"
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
  KeyHandle Create(std::u16string_view path, std::uint32_t* disposition = nullptr,
                   std::uint32_t access = kKeyAllAccess) {
    KeyHandle key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HkeyLocalMachine(), path, u"", kRegOptionNonVolatile, access, &key,
                             disposition),
              kSuccess);
    return key;
  }
  Status Open(std::u16string_view path, KeyHandle* key, std::uint32_t access = kKeyAllAccess) {
    return RegOpenKeyEx(HkeyLocalMachine(), path, 0, access, key);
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
  KeyHandle key = Create(u"Software\\KELDRIM\\Services\\Quillex", &disposition);
  EXPECT_EQ(disposition, kRegCreatedNewKey);
  EXPECT_EQ(RegCloseKey(key), kSuccess);

  key = Create(u"SOFTWARE\\keldrim\\services\\QUILLEX\\", &disposition);
  EXPECT_EQ(disposition, kRegOpenedExistingKey);
  EXPECT_EQ(RegCloseKey(key), kSuccess);

  KeyHandle services = nullptr;
  ASSERT_EQ(Open(u"software\\Keldrim\\SERVICES", &services), kSuccess);
  std::u16string name;
  ASSERT_EQ(RegEnumKeyEx(services, 0, &name), kSuccess);
  EXPECT_EQ(name, u"Quillex");
  EXPECT_EQ(RegEnumKeyEx(services, 1, &name), kNoMoreItems);
  RegCloseKey(services);

  KeyHandle missing = nullptr;
  EXPECT_EQ(Open(u"Software\\KELDRIM\\Nothing", &missing), kFileNotFound);
  EXPECT_EQ(Open(u"Software\\\\KELDRIM", &missing), kFileNotFound);
  EXPECT_EQ(RegCreateKeyEx(HkeyLocalMachine(), u"\\Software", u"", 0, kKeyAllAccess, &missing, nullptr),
            kBadPathName);
}

TEST_F(RegistrySeam, QueryFollowsTheBufferRules) {
  KeyHandle key = Create(u"Software\\Test");
  Set(key, u"Fits", std::u16string(511, u'a'));
  Set(key, u"TooLong", std::u16string(512, u'b'));

  std::vector<std::uint8_t> buffer(1024, 0xEE);
  std::uint32_t type = 0;
  std::uint32_t size = 1024;
  EXPECT_EQ(RegQueryValueEx(key, u"fits", &type, buffer.data(), &size), kSuccess);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 1024u);
  EXPECT_EQ(buffer[1022], 0);

  std::fill(buffer.begin(), buffer.end(), 0xEE);
  size = 1024;
  EXPECT_EQ(RegQueryValueEx(key, u"TooLong", &type, buffer.data(), &size), kMoreData);
  EXPECT_EQ(size, 1026u);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(1024, 0xEE));

  size = 0;
  EXPECT_EQ(RegQueryValueEx(key, u"TooLong", nullptr, nullptr, &size), kSuccess);
  EXPECT_EQ(size, 1026u);
  EXPECT_EQ(RegQueryValueEx(key, u"TooLong", nullptr, buffer.data(), nullptr), kInvalidParameter);
  EXPECT_EQ(RegQueryValueEx(key, u"Absent", &type, buffer.data(), &size), kFileNotFound);
  RegCloseKey(key);
}

TEST_F(RegistrySeam, ValuesKeepTheirPlaceAndFirstSpellingWhenRewritten) {
  KeyHandle key = Create(u"Software\\Order");
  Set(key, u"First", u"1");
  Set(key, u"Second", u"2");
  const std::uint32_t number = 7;
  ASSERT_EQ(RegSetValueEx(key, u"FIRST", kRegDword, reinterpret_cast<const std::uint8_t*>(&number), 4),
            kSuccess);
  ASSERT_EQ(RegSetValueEx(key, u"", kRegBinary, nullptr, 0), kSuccess);

  std::vector<std::pair<std::u16string, std::uint32_t>> seen;
  std::u16string name;
  std::uint32_t type = 0;
  for (std::uint32_t i = 0; RegEnumValue(key, i, &name, &type, nullptr, nullptr) == kSuccess; ++i) {
    seen.emplace_back(name, type);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::u16string, std::uint32_t>>{
                      {u"First", kRegDword}, {u"Second", kRegSz}, {u"", kRegBinary}}));

  RegKeyInfo info;
  ASSERT_EQ(RegQueryInfoKey(key, &info), kSuccess);
  EXPECT_EQ(info.values, 3u);
  EXPECT_EQ(info.maxValueNameLength, 6u);
  EXPECT_EQ(info.maxValueDataLength, 4u);

  EXPECT_EQ(RegDeleteValue(key, u"second"), kSuccess);
  EXPECT_EQ(RegDeleteValue(key, u"second"), kFileNotFound);
  RegCloseKey(key);
}

TEST_F(RegistrySeam, DeletingAKeyRefusesSubkeysAndInvalidatesItsHandles) {
  KeyHandle parent = Create(u"Software\\Parent\\Child");
  RegCloseKey(parent);
  EXPECT_EQ(RegDeleteKey(HkeyLocalMachine(), u"Software\\Parent"), kAccessDenied);
  EXPECT_EQ(RegDeleteKey(HkeyLocalMachine(), u"Software\\Missing"), kFileNotFound);

  KeyHandle child = nullptr;
  ASSERT_EQ(Open(u"Software\\Parent\\Child", &child), kSuccess);
  Set(child, u"Value", u"x");
  EXPECT_EQ(RegDeleteKey(HkeyLocalMachine(), u"software\\parent\\child"), kSuccess);
  EXPECT_EQ(RegDeleteKey(HkeyLocalMachine(), u"Software\\Parent"), kSuccess);

  // A key made again under the same name is a new key: the old handle stays dead.
  RegCloseKey(Create(u"Software\\Parent\\Child"));
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(child, u"Value", nullptr, nullptr, &size), kKeyDeleted);
  EXPECT_EQ(RegSetValueEx(child, u"Value", kRegSz, nullptr, 0), kKeyDeleted);
  KeyHandle below = nullptr;
  EXPECT_EQ(RegCreateKeyEx(child, u"Below", u"", 0, kKeyAllAccess, &below, nullptr), kKeyDeleted);
  EXPECT_EQ(RegCloseKey(child), kSuccess);
  EXPECT_EQ(RegCloseKey(child), kInvalidHandle);
  EXPECT_EQ(RegCloseKey(HkeyLocalMachine()), kSuccess);
}

TEST_F(RegistrySeam, HandlesHoldOnlyTheRightsAskedFor) {
  RegCloseKey(Create(u"Software\\Rights"));
  KeyHandle reader = nullptr;
  ASSERT_EQ(Open(u"Software\\Rights", &reader, kKeyRead), kSuccess);
  EXPECT_EQ(RegSetValueEx(reader, u"v", kRegNone, nullptr, 0), kAccessDenied);
  KeyHandle sub = nullptr;
  EXPECT_EQ(RegCreateKeyEx(reader, u"Sub", u"", 0, kKeyAllAccess, &sub, nullptr), kAccessDenied);
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(reader, u"v", nullptr, nullptr, &size), kFileNotFound);
  RegCloseKey(reader);
}

TEST_F(RegistrySeam, NewMachineKnowsItsProgramFolders) {
  KeyHandle key = nullptr;
  ASSERT_EQ(Open(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", &key, kKeyRead), kSuccess);
  std::vector<std::uint8_t> data(200);
  std::uint32_t size = 200;
  ASSERT_EQ(RegQueryValueEx(key, u"CommonFilesDir", nullptr, data.data(), &size), kSuccess);
  data.resize(size);
  EXPECT_EQ(data, Sz(u"C:\\Program Files\\Common Files"));
  RegCloseKey(key);
  ASSERT_EQ(Open(u"SYSTEM\\CurrentControlSet\\Services", &key, kKeyRead), kSuccess);
  RegCloseKey(key);
}

TEST_F(RegistrySeam, TreeReplaceSwapsTheWholeSubtree) {
  KeyHandle key = Create(u"Software\\Rules");
  Set(key, u"Old", u"gone");
  RegCloseKey(Create(u"Software\\Rules\\OldChild\\Deep"));

  posix::RegistryTree tree;
  tree.values.push_back({u"New", kRegSz, Sz(u"here")});
  posix::RegistryTree child{u"Set 1", {{u"Count", kRegDword, {1, 0, 0, 0}}}, {{u"Inner", {}, {}}}};
  tree.subkeys.push_back(child);
  child.name = u"SET 1";  // the same key again: merged
  child.values = {{u"Extra", kRegBinary, {9}}};
  tree.subkeys.push_back(child);
  ASSERT_EQ(posix::ReplaceRegistryTree(key, tree), kSuccess);

  posix::RegistryTree read;
  ASSERT_EQ(posix::ReadRegistryTree(key, &read), kSuccess);
  EXPECT_EQ(read.name, u"Rules");
  ASSERT_EQ(read.values.size(), 1u);
  EXPECT_EQ(read.values[0].name, u"New");
  ASSERT_EQ(read.subkeys.size(), 1u);
  EXPECT_EQ(read.subkeys[0].name, u"Set 1");
  EXPECT_EQ(read.subkeys[0].values.size(), 2u);
  ASSERT_EQ(read.subkeys[0].subkeys.size(), 1u);
  EXPECT_EQ(read.subkeys[0].subkeys[0].name, u"Inner");

  KeyHandle old = nullptr;
  EXPECT_EQ(Open(u"Software\\Rules\\OldChild\\Deep", &old), kFileNotFound);

  for (const char16_t* bad : {u"", u"a\\b"}) {
    posix::RegistryTree unusable;
    unusable.subkeys.push_back({u"Fine", {}, {{bad, {}, {}}}});
    EXPECT_EQ(posix::ReplaceRegistryTree(key, unusable), kInvalidParameter);
  }
  ASSERT_EQ(posix::ReadRegistryTree(key, &read), kSuccess);
  EXPECT_EQ(read.subkeys[0].name, u"Set 1");
  RegCloseKey(key);
}

TEST_F(RegistrySeam, CallsGroupedInOneWriteAreUndoneTogether) {
  Status status = posix::InRegistryTransaction([&] {
    RegCloseKey(Create(u"Software\\Group\\First"));
    KeyHandle second = Create(u"Software\\Group\\Second");
    Set(second, u"v", u"x");
    RegCloseKey(second);
    return Status{kAccessDenied};
  });
  EXPECT_EQ(status, kAccessDenied);
  KeyHandle key = nullptr;
  EXPECT_EQ(Open(u"Software\\Group", &key), kFileNotFound);
}

}  // namespace
}  // namespace platform
