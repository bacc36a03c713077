// The .reg format itself, without a machine: the layout regedit writes
// (UTF-16LE with a byte order mark, CRLF lines, hex data wrapped within 80
// columns), and the sections the reader makes of a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "reg_format/reg_file.h"

namespace zentris::reg {
namespace {

using platform::posix::RegistryTree;
using platform::posix::RegistryValue;

std::vector<std::uint8_t> Utf16z(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// The text of a file as regedit 5 writes it: its bytes after the byte order mark.
std::string Utf16File(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

TEST(RegFileFormat, WritesRegeditsLayout) {
  std::vector<std::uint8_t> blob;
  for (std::uint8_t i = 0; i < 30; ++i) blob.push_back(i);
  RegistryTree tree{u"ignored",
                    {{u"", platform::kRegSz, Utf16z(u"default")},
                     {u"say \"hi\" \\", platform::kRegSz, Utf16z(u"C:\\x")},
                     {u"Count", platform::kRegDword, {0x34, 0x12, 0, 0}},
                     {u"Blob", platform::kRegBinary, blob}},
                    {{u"Sub", {{u"Lines", platform::kRegSz, Utf16z(u"a\nb")}}, {}}}};
  EXPECT_EQ(WriteRegFile(u"HKEY_LOCAL_MACHINE\\Software\\K", tree),
            Utf16File("Windows Registry Editor Version 5.00\r\n"
                      "\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\K]\r\n"
                      "@=\"default\"\r\n"
                      "\"say \\\"hi\\\" \\\\\"=\"C:\\\\x\"\r\n"
                      "\"Count\"=dword:00001234\r\n"
                      "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
                      "  16,17,18,19,1a,1b,1c,1d\r\n"
                      "\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\K\\Sub]\r\n"
                      // A text with a line break is no plain string: its bytes keep it.
                      "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\r\n"
                      "\r\n"));
}

TEST(RegFileFormat, ReadsSectionsDeletionsAndContinuedLines) {
  std::vector<RegFileSection> sections;
  auto error = ReadRegFile(
      "REGEDIT4\r\n\r\n"
      "; a comment\r\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Old]\r\n"
      "[HKLM\\Software\\Kept\\]\r\n"
      "\"gone\"=-\r\n"
      "@=\"d\"\r\n"
      // REGEDIT4 holds texts in the ANSI code page: "a", then the list's end.
      "\"Multi\"=hex(7):61,00,\\\r\n"
      "  00\r\n",
      sections);
  ASSERT_FALSE(error) << *error;
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_TRUE(sections[0].remove);
  EXPECT_EQ(sections[0].key, u"Software\\Old");
  EXPECT_FALSE(sections[1].remove);
  EXPECT_EQ(sections[1].key, u"Software\\Kept");
  ASSERT_EQ(sections[1].values.size(), 3u);
  EXPECT_TRUE(sections[1].values[0].remove);
  EXPECT_EQ(sections[1].values[0].value.name, u"gone");
  EXPECT_EQ(sections[1].values[1].value.data, Utf16z(u"d"));
  EXPECT_EQ(sections[1].values[2].value.type, platform::kRegMultiSz);
  EXPECT_EQ(sections[1].values[2].value.data, (std::vector<std::uint8_t>{0x61, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace zentris::reg
