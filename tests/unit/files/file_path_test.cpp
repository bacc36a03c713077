#include "toolkit/files/file_path.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_machine.h"

namespace files {
namespace {

std::string Narrow(const std::u16string& text) { return platform::WideToUtf8(text); }

TEST(FilePath, AppendTable) {
  struct Case {
    PathStyle style;
    std::u16string text, component, expected;
  } cases[] = {
      {kStyleDrivePath, u"C:\\Gateway", u"nzentris.exe", u"C:\\Gateway\\nzentris.exe"},
      {kStyleDrivePath, u"C:\\", u"Tmp", u"C:\\Tmp"},
      {kStyleDrivePath, u"", u"x", u"\\x"},
      {kStyleDrivePath, u"C:\\dir", u"", u"C:\\dir\\"},
      {kStyleDrivePath, u"C:\\dir/", u"x", u"C:\\dir/\\x"},      // a slash is no separator here
      {kStyleDrivePath, u"C:\\dir", u"\\x", u"C:\\dir\\\\x"},    // the component is not trimmed
      {kStyleSpace, u"prog", u"-install", u"prog -install"},
      {kStyleSlash, u"a/", u"b", u"a/b"},
      {kStyleBackslash, u"a", u"b", u"a\\b"},
  };
  for (const auto& c : cases) {
    FilePath path(c.text, c.style);
    EXPECT_EQ(Narrow(path.Append(c.component).Text()), Narrow(c.expected)) << Narrow(c.text);
  }
  FilePath chained(kStyleDrivePath);
  EXPECT_EQ(Narrow(chained.SetText(u"C:\\a").Append(u"b").Append(u"c").Text()), "C:\\a\\b\\c");
}

TEST(FilePath, RemoveLastComponentTable) {
  struct Case {
    PathStyle style;
    std::u16string text, expected;
  } cases[] = {
      {kStyleDrivePath, u"C:\\Gateway\\nzentris.exe", u"C:\\Gateway"},
      {kStyleDrivePath, u"C:\\Gateway\\", u"C:\\Gateway"},
      {kStyleDrivePath, u"C:\\x", u"C:"},
      {kStyleDrivePath, u"nzentris.exe", u"nzentris.exe"},
      {kStyleDrivePath, u"", u""},
      {kStyleSlash, u"a/b\\c", u"a"},
      {kStyleSpace, u"prog -install NAME", u"prog -install"},
  };
  for (const auto& c : cases) {
    FilePath path(c.text, c.style);
    EXPECT_EQ(Narrow(path.RemoveLastComponent().Text()), Narrow(c.expected)) << Narrow(c.text);
  }
}

TEST(FilePath, IsValidTable) {
  struct Case {
    std::u16string text;
    int valid;
  } cases[] = {
      {u"C:\\Program Files\\Gateway", 1}, {u"C:\\a?b", 0},         {u"C:\\dir\\file:stream", 0},
      {u"C:\\AUX\\", 0},                  {u"C:\\CON", 0},         {u"C:\\Prn\\", 0},
      {u"C:\\con\\logs", 1},              {u"C:\\nul", 1},         {u"C:\\com1", 1},
      {u"C:", 1},                         {u"", 1},                {u"C:\\a=b", 1},
      {u"C:\\a<b", 0},                    {u"C:\\a>b", 0},         {u"C:\\a|b", 0},
      {u"C:\\a\"b", 0},                   {u"C:\\a*b", 0},         {u"??\\fine", 1},  // the root is not looked at
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilePath(c.text, kStyleDrivePath).IsValid(), c.valid) << Narrow(c.text);
  }
  for (PathStyle style : {kStyleSpace, kStyleBackslash, kStyleSlash}) {
    EXPECT_EQ(FilePath(u"C:\\a?b", style).IsValid(), 1);
  }
}

TEST(FilePath, TextIsKeptAsSupplied) {
  FilePath path(u"c:/Mixed\\Case/", kStyleDrivePath);
  EXPECT_EQ(Narrow(path.Text()), "c:/Mixed\\Case/");
  EXPECT_EQ(path.Style(), kStyleDrivePath);
}

TEST(FileAndDirectoryExists, TellFilesFromDirectories) {
  zentris::test::TempMachine machine;
  zentris::test::TempMachine::WriteFile(machine.Host(u"C:\\dir\\file.txt"), "x");
  EXPECT_EQ(FileExists(u"C:\\dir\\file.txt"), 1);
  EXPECT_EQ(FileExists(u"C:\\DIR\\FILE.TXT"), 1);
  EXPECT_EQ(FileExists(u"C:\\dir"), 0);
  EXPECT_EQ(DirectoryExists(u"C:\\dir"), 1);
  EXPECT_EQ(DirectoryExists(u"C:\\dir\\file.txt"), 0);
  EXPECT_EQ(FileExists(u"C:\\none"), 0);
  EXPECT_EQ(DirectoryExists(u"C:\\none"), 0);
}

}  // namespace
}  // namespace files
