// SearchPath's default order and GetPrivateProfileString's rules.
#include <gtest/gtest.h>

#include "machine_admin/machine.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
using zentris::test::TempMachine;

class SearchAndProfile : public ::testing::Test {
 protected:
  void Write(const std::u16string& path, const std::string& bytes = "x") {
    TempMachine::WriteFile(machine_.Host(path), bytes);
  }
  // GetPrivateProfileString into a buffer of `size`, as text of the result's length.
  std::u16string Profile(std::optional<std::u16string_view> section, std::optional<std::u16string_view> key,
                         std::u16string_view fallback, std::uint32_t size, std::uint32_t* result = nullptr) {
    std::u16string buffer(size + 4, u'#');
    std::uint32_t n = GetPrivateProfileString(section, key, fallback, buffer.data(), size, u"C:\\notes.ini");
    if (result) *result = n;
    EXPECT_EQ(buffer[n], u'\0');
    return buffer.substr(0, n);
  }

  TempMachine machine_;
};

TEST_F(SearchAndProfile, SearchPathFollowsTheDefaultOrder) {
  std::string conf = TempMachine::ReadFile(machine_.Root() + "/machine.conf");
  std::string::size_type at = conf.find("path=");
  conf.insert(conf.find('\n', at), ";C:\\Lotus\\Notes");
  conf.replace(conf.find("current=C:\\"), 11, "current=C:\\Work");
  TempMachine::WriteFile(machine_.Root() + "/machine.conf", conf);
  posix::ResetCurrentMachine();

  Write(u"C:\\Lotus\\Notes\\nnotes.dll");
  EXPECT_EQ(SearchPath(u"", u"nnotes.dll", u"").value_or(u"none"), u"C:\\Lotus\\Notes\\nnotes.dll");
  Write(u"C:\\windows\\nnotes.dll");
  EXPECT_EQ(SearchPath(u"", u"NNOTES.DLL", u"").value_or(u"none"), u"C:\\windows\\NNOTES.DLL");
  Write(u"C:\\windows\\system\\nnotes.dll");
  EXPECT_EQ(SearchPath(u"", u"nnotes.dll", u"").value_or(u"none"), u"C:\\windows\\system\\nnotes.dll");
  Write(u"C:\\windows\\system32\\nnotes.dll");
  EXPECT_EQ(SearchPath(u"", u"nnotes.dll", u"").value_or(u"none"), u"C:\\windows\\system32\\nnotes.dll");
  Write(u"C:\\Work\\nnotes.dll");
  EXPECT_EQ(SearchPath(u"", u"nnotes", u".dll").value_or(u"none"), u"C:\\Work\\nnotes.dll");

  SetLastError(0);
  EXPECT_FALSE(SearchPath(u"", u"absent.dll", u"").has_value());
  EXPECT_EQ(GetLastError(), kFileNotFound);
  EXPECT_EQ(SearchPath(u"C:\\Lotus\\Notes;C:\\windows", u"nnotes.dll", u"").value_or(u"none"),
            u"C:\\Lotus\\Notes\\nnotes.dll");
  EXPECT_EQ(SearchPath(u"", u"C:\\Lotus\\Notes\\nnotes.dll", u"").value_or(u"none"),
            u"C:\\Lotus\\Notes\\nnotes.dll");
}

TEST_F(SearchAndProfile, ProfileStringRules) {
  Write(u"C:\\notes.ini",
        "; settings of the server\r\n"
        "[Notes]\r\n"
        "Directory=C:\\Lotus\\Notes\\Data\r\n"
        "  Spaced  =   padded value   \r\n"
        "Quoted=\"in quotes\"\r\n"
        "Directory=second one is ignored\r\n"
        "[Other]\r\n"
        "Key=other\r\n");
  EXPECT_EQ(Profile(u"Notes", u"Directory", u"dflt", 1024), u"C:\\Lotus\\Notes\\Data");
  EXPECT_EQ(Profile(u"NOTES", u"directory", u"dflt", 1024), u"C:\\Lotus\\Notes\\Data");
  EXPECT_EQ(Profile(u"Notes", u"Spaced", u"", 1024), u"padded value");
  EXPECT_EQ(Profile(u"Notes", u"Quoted", u"", 1024), u"in quotes");
  SetLastError(0);
  EXPECT_EQ(Profile(u"Notes", u"Missing", u"the default  ", 1024), u"the default");
  EXPECT_EQ(GetLastError(), kFileNotFound);
  EXPECT_EQ(Profile(u"Absent", u"Key", u"dflt", 1024), u"dflt");

  std::uint32_t n = 0;
  EXPECT_EQ(Profile(u"Notes", u"Directory", u"", 5, &n), u"C:\\L");  // size - 1 characters
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Profile(u"Notes", std::nullopt, u"", 1024), std::u16string(u"Directory\0Spaced\0Quoted\0Directory\0", 34));
  EXPECT_EQ(Profile(std::nullopt, std::nullopt, u"", 1024), std::u16string(u"Notes\0Other\0", 12));
  EXPECT_EQ(Profile(std::nullopt, std::nullopt, u"", 8, &n), std::u16string(u"Notes\0", 6));
  EXPECT_EQ(n, 6u);  // size - 2 when the list is cut
}

TEST_F(SearchAndProfile, ProfileFilesMissingOrInOtherEncodings) {
  char16_t buffer[64];
  EXPECT_EQ(GetPrivateProfileString(u"Notes", u"Directory", u"C:\\Notes", buffer, 64, u"C:\\absent.ini"), 8u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Notes");
  // A bare file name lives in the Windows directory.
  Write(u"C:\\windows\\win.ini", "[Mail]\nMAPI=1\n");
  EXPECT_EQ(GetPrivateProfileString(u"mail", u"mapi", u"", buffer, 64, u"win.ini"), 1u);
  EXPECT_EQ(std::u16string(buffer), u"1");
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[S]\r\nk=\xE9t\xE9\r\n")) {
    utf16.push_back(c == '\xE9' ? '\xE9' : c);
    utf16.push_back('\0');
  }
  Write(u"C:\\wide.ini", utf16);
  EXPECT_EQ(GetPrivateProfileString(u"S", u"K", u"", buffer, 64, u"C:\\wide.ini"), 3u);
  EXPECT_EQ(std::u16string(buffer), u"\u00e9t\u00e9");
  Write(u"C:\\ansi.ini", "[S]\nk=\x80uro\n");
  EXPECT_EQ(GetPrivateProfileString(u"S", u"K", u"", buffer, 64, u"C:\\ansi.ini"), 4u);
  EXPECT_EQ(std::u16string(buffer), u"\u20acuro");
  EXPECT_EQ(GetPrivateProfileString(u"S", u"K", u"", buffer, 0, u"C:\\ansi.ini"), 0u);
}

}  // namespace
