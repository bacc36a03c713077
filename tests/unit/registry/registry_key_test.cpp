#include "toolkit/registry/registry_key.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/unique_handle.h"
#include "support/captured_messages.h"
#include "support/temp_machine.h"
#include "toolkit/setup/message_sink.h"

namespace setup {
namespace {

using Logged = std::vector<std::pair<int, std::string>>;

class RegistryKeyTest : public ::testing::Test {
 protected:
  Logged Recorded() const {
    Logged logged;
    for (const auto& message : messages_.All()) logged.emplace_back(message.level, message.text);
    return logged;
  }

  static bool KeyExists(std::u16string_view path) {
    platform::UniqueKey key;
    return platform::RegOpenKeyEx(platform::HkeyLocalMachine(), path, 0, platform::kKeyRead, key.Receive()) ==
           platform::kSuccess;
  }
  static void SetRaw(std::u16string_view path, std::u16string_view name, std::uint32_t type,
                     const std::vector<std::uint8_t>& data) {
    platform::UniqueKey key;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HkeyLocalMachine(), path, u"", 0, platform::kKeyAllAccess,
                                       key.Receive(), nullptr),
              platform::kSuccess);
    ASSERT_EQ(platform::RegSetValueEx(key.Get(), name, type, data.data(), static_cast<std::uint32_t>(data.size())),
              platform::kSuccess);
  }
  static std::vector<std::uint8_t> Utf16(std::u16string_view text) {
    std::vector<std::uint8_t> out;
    for (char16_t c : text) {
      out.push_back(static_cast<std::uint8_t>(c));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.insert(out.end(), {0, 0});
    return out;
  }

  zentris::test::TempMachine machine_;
  zentris::test::CapturedMessages messages_;
};

const std::u16string kPath = u"Software\\KELDRIM\\Services\\Quillex\\CurrentVersion\\Settings";
const std::string kShown = "Software\\KELDRIM\\Services\\Quillex\\CurrentVersion\\Settings";

TEST_F(RegistryKeyTest, ReadOfAMissingKeyLogsTheFailedOpenAndCreatesNothing) {
  RegistryKey key(platform::HkeyLocalMachine(), kPath);
  std::uint32_t value = 99;
  EXPECT_EQ(key.ReadDword(u"LogLevel", value), 0);
  EXPECT_EQ(value, 99u);
  EXPECT_EQ(Recorded(), (Logged{{0, "Registry - AutoOpen '" + kShown + "'"},
                                {5, "Registry - Unable to open registry key '" + kShown + "' - 2"}}));
  EXPECT_FALSE(KeyExists(u"Software\\KELDRIM"));

  // A failed open is not remembered: the next read tries and logs again.
  std::u16string text;
  EXPECT_EQ(key.ReadString(u"LogLevel", text), 0);
  EXPECT_EQ(Recorded().size(), 4u);
}

TEST_F(RegistryKeyTest, WriteCreatesTheKeyWithItsParentsOnceAndThenIsQuiet) {
  RegistryKey key(platform::HkeyLocalMachine(), kPath);
  EXPECT_EQ(key.WriteString(u"LogPrefix", u"gn"), 1);
  EXPECT_EQ(Recorded(), (Logged{{0, "Registry - AutoCreate '" + kShown + "'"},
                                {5, "Registry - Unable to open registry key '" + kShown + "' - 2"},
                                {5, "Registry - Created registry key '" + kShown + "'"}}));
  messages_.Clear();
  EXPECT_EQ(key.WriteDword(u"AppType", 110), 1);
  EXPECT_TRUE(Recorded().empty());

  // A second object on the existing key logs nothing above level 0.
  RegistryKey again(platform::HkeyLocalMachine(), kPath);
  std::u16string prefix;
  EXPECT_EQ(again.ReadString(u"logprefix", prefix), 1);
  EXPECT_EQ(prefix, u"gn");
  std::uint32_t number = 0;
  EXPECT_EQ(again.ReadDword(u"AppType", number), 1);
  EXPECT_EQ(number, 110u);
  for (const auto& [level, text] : Recorded()) EXPECT_EQ(level, 0) << text;
}

TEST_F(RegistryKeyTest, CreateLogsEvenForAnExistingKeyAndOpenFailsPlainly) {
  RegistryKey created(platform::HkeyLocalMachine());
  EXPECT_EQ(created.Create(u"Software\\Existing"), 1);
  RegistryKey again(platform::HkeyLocalMachine());
  EXPECT_EQ(again.Create(u"SOFTWARE\\existing"), 1);
  RegistryKey missing(platform::HkeyLocalMachine());
  EXPECT_EQ(missing.Open(u"Software\\Missing"), 0);
  EXPECT_EQ(Recorded(), (Logged{{5, "Registry - Created registry key 'Software\\Existing'"},
                                {5, "Registry - Created registry key 'SOFTWARE\\existing'"},
                                {5, "Registry - Unable to open registry key 'Software\\Missing' - 2"}}));

  RegistryKey bad(platform::HkeyLocalMachine());
  EXPECT_EQ(bad.Create(u"\\Software"), 0);
  EXPECT_EQ(Recorded().back(), (std::pair<int, std::string>{5, "Registry - unable to create registry key '\\Software' - 161"}));
}

TEST_F(RegistryKeyTest, UnnamedKeyFailsSilently) {
  RegistryKey key(platform::HkeyLocalMachine());
  std::u16string text = u"kept";
  std::uint32_t number = 0;
  EXPECT_EQ(key.ReadString(u"x", text), 0);
  EXPECT_EQ(key.ReadDword(u"x", number), 0);
  EXPECT_EQ(key.WriteString(u"x", u"y"), 0);
  EXPECT_EQ(key.WriteDword(u"x", 1), 0);
  EXPECT_EQ(text, u"kept");
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(RegistryKeyTest, TypesAreChecked) {
  SetRaw(kPath, u"Binary4", platform::kRegBinary, {1, 0, 0, 0});
  SetRaw(kPath, u"Qword", platform::kRegQword, {1, 0, 0, 0, 0, 0, 0, 0});
  SetRaw(kPath, u"ImagePath", platform::kRegExpandSz, Utf16(u"%SystemRoot%\\gw.exe"));
  SetRaw(kPath, u"Count", platform::kRegDword, {0xfe, 0xff, 0xff, 0xff});
  RegistryKey key(platform::HkeyLocalMachine(), kPath);

  std::uint32_t number = 5;
  EXPECT_EQ(key.ReadDword(u"Binary4", number), 0);
  EXPECT_EQ(key.ReadDword(u"Qword", number), 0);
  EXPECT_EQ(key.ReadDword(u"ImagePath", number), 0);
  EXPECT_EQ(key.ReadDword(u"Count", number), 1);
  EXPECT_EQ(static_cast<std::int32_t>(number), -2);

  // An expandable string is delivered unexpanded, though the read fails.
  std::u16string text = u"before";
  EXPECT_EQ(key.ReadString(u"ImagePath", text), 0);
  EXPECT_EQ(text, u"%SystemRoot%\\gw.exe");
  text = u"before";
  EXPECT_EQ(key.ReadString(u"Count", text), 0);
  EXPECT_NE(text, u"before");
}

TEST_F(RegistryKeyTest, StringsUpTo511CharactersReadWholeAndLongerOnesFail) {
  RegistryKey key(platform::HkeyLocalMachine(), kPath);
  const std::u16string fits(511, u'x');
  const std::u16string tooLong = std::u16string(511, u'y') + u"z";
  ASSERT_EQ(key.WriteString(u"Fits", fits), 1);
  ASSERT_EQ(key.WriteString(u"TooLong", tooLong), 1);
  ASSERT_EQ(key.WriteString(u"Empty", u""), 1);

  std::u16string text;
  EXPECT_EQ(key.ReadString(u"Fits", text), 1);
  EXPECT_EQ(text, fits);
  text = u"default";
  EXPECT_EQ(key.ReadString(u"TooLong", text), 0);
  EXPECT_EQ(text, u"default");
  EXPECT_EQ(key.ReadString(u"Empty", text), 1);
  EXPECT_EQ(text, u"");

  // The empty string is stored as its terminator alone.
  platform::UniqueKey raw;
  ASSERT_EQ(platform::RegOpenKeyEx(platform::HkeyLocalMachine(), kPath, 0, platform::kKeyRead, raw.Receive()),
            platform::kSuccess);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  EXPECT_EQ(platform::RegQueryValueEx(raw.Get(), u"Empty", &type, nullptr, &size), platform::kSuccess);
  EXPECT_EQ(type, platform::kRegSz);
  EXPECT_EQ(size, 2u);
}

TEST_F(RegistryKeyTest, AbsentValueLeavesTheEarlierTextInPlace) {
  RegistryKey key(platform::HkeyLocalMachine(), kPath);
  ASSERT_EQ(key.WriteString(u"Other", u"x"), 1);
  for (const std::u16string& before : {std::u16string(u"Gateway Server"), std::u16string(600, u'q')}) {
    std::u16string text = before;
    EXPECT_EQ(key.ReadString(u"Gateway Server Name", text), 0);
    EXPECT_EQ(text, before);
  }
}

}  // namespace
}  // namespace setup
