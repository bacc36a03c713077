// Hive files at the file level: our empty hive, writing a tree with hivex and
// reading it back, and what independent readers (hivexml, hivexsh) see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_admin/empty_hive.h"
#include "machine_admin/hive_reader.h"
#include "machine_admin/hive_writer.h"
#include "support/hive_files.h"
#include "support/registry_helpers.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace platform::posix {
namespace {

using zentris::test::RunProgram;
using zentris::test::TempDirectory;
using zentris::test::TempMachine;


std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> Utf16(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

// A tree with every value type, odd types, empty and large data, a default
// value, names beyond ASCII and a few levels of keys.
RegistryTree EveryKindOfValue() {
  RegistryTree root;
  root.name = u"$$$PROTO.HIV";
  root.values = {
      {u"", 1, Utf16(std::u16string(u"default\0", 8))},
      {u"Text", 1, Utf16(std::u16string(u"hello\0", 6))},
      {u"Expand", 2, Utf16(std::u16string(u"%SystemRoot%\\x\0", 15))},
      {u"Binary", 3, {0x00, 0xFF, 0x10, 0x80, 0x7F}},
      {u"Dword", 4, {0x78, 0x56, 0x34, 0x12}},
      {u"BigEndian", 5, {0x12, 0x34, 0x56, 0x78}},
      {u"Link", 6, Utf16(u"\\Registry\\Machine\\Software")},
      {u"Multi", 7, Utf16(std::u16string(u"one\0two\0\0", 9))},
      {u"Qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"None", 0, {}},
      {u"NoneWithData", 0, {0xAB, 0xCD}},
      {u"Odd", 0x12345678, {9, 8, 7}},
      {u"OddHigh", 0xFFFF0001, Bytes("hi there")},
      {u"ShortSz", 1, {0x41}},  // not terminated, odd length: kept as given
      {u"Large", 3, std::vector<std::uint8_t>(100000, 0x5A)},
      {u"Gr\u00FC\u00DFe \u65E5\u672C", 1, Utf16(std::u16string(u"\u00E9t\u00E9\0", 4))},
  };
  RegistryTree child{u"Rules To X.400", {{u"Rule1", 1, Utf16(std::u16string(u"a\0", 2))}}, {}};
  child.subkeys.push_back({u"Deeper", {}, {{u"Deepest", {{u"n", 4, {1, 0, 0, 0}}}, {}}}});
  // Subkeys in the registry's order, by their upper-cased names.
  root.subkeys.push_back({u"Empty", {}, {}});
  root.subkeys.push_back(child);
  root.subkeys.push_back({u"\u00C4rger \u4E2D\u6587", {}, {}});
  return root;
}

TEST(HiveFile, EmptyHiveIsAcceptedByHivex) {
  TempDirectory dir;
  std::string path = dir.Path() + "/empty.hiv";
  auto bytes = EmptyHive(FiletimeNow());
  TempMachine::WriteFile(path, std::string(bytes.begin(), bytes.end()));

  auto xml = RunProgram({"/usr/bin/hivexml", path});
  ASSERT_EQ(xml.exitCode, 0) << xml.err;  // hivex checks the base block checksum
  EXPECT_NE(xml.out.find("name=\"$$$PROTO.HIV\" root=\"1\""), std::string::npos) << xml.out;

  RegistryTree read;
  ASSERT_EQ(ReadHiveFile(path, &read), kSuccess);
  EXPECT_EQ(read, (RegistryTree{u"$$$PROTO.HIV", {}, {}}));
}

TEST(HiveFile, WrittenTreeReadsBackByteForByte) {
  TempDirectory dir;
  std::string path = dir.Path() + "/all.hiv";
  const RegistryTree tree = EveryKindOfValue();
  ASSERT_EQ(WriteHiveFile(path, tree), kSuccess);
  RegistryTree read;
  ASSERT_EQ(ReadHiveFile(path, &read), kSuccess);
  EXPECT_EQ(read, tree);
}

TEST(HiveFile, IndependentReadersSeeWhatWasWritten) {
  TempDirectory dir;
  std::string path = dir.Path() + "/all.hiv";
  ASSERT_EQ(WriteHiveFile(path, EveryKindOfValue()), kSuccess);

  auto xml = RunProgram({"/usr/bin/hivexml", path});
  ASSERT_EQ(xml.exitCode, 0) << xml.err;
  for (const char* expected :
       {"<node name=\"Rules To X.400\">", "<node name=\"Deepest\">",
        "<node name=\"\xC3\x84rger \xE4\xB8\xAD\xE6\x96\x87\">", "type=\"string\" key=\"Text\" value=\"hello\"",
        "type=\"expand\" key=\"Expand\" value=\"%SystemRoot%\\x\"", "type=\"int32\" key=\"Dword\" value=\"305419896\"",
        "type=\"int64\" key=\"Qword\" value=\"578437695752307201\"",
        "key=\"Gr\xC3\xBC\xC3\x9F\x65 \xE6\x97\xA5\xE6\x9C\xAC\""}) {
    EXPECT_NE(xml.out.find(expected), std::string::npos) << expected;
  }

  auto shell = RunProgram({"/usr/bin/hivexsh", path}, "cd Rules To X.400\\Deeper\\Deepest\nlsval\n");
  ASSERT_EQ(shell.exitCode, 0) << shell.err;
  EXPECT_EQ(shell.out, "\"n\"=dword:00000001\n");
}

TEST(HiveFile, HivesMadeByHivexshAreRead) {
  TempDirectory dir;
  std::string path = dir.Path() + "/made.hiv";
  zentris::test::MakeHiveFile(path,
                              "add Rule A\ncd Rule A\nsetval 2\nName\nstring:first\n"
                              "Mask\ndword:0x00000010\nadd Inner\n");
  RegistryTree read;
  ASSERT_EQ(ReadHiveFile(path, &read), kSuccess);
  ASSERT_EQ(read.subkeys.size(), 1u);
  const RegistryTree& rule = read.subkeys[0];
  EXPECT_EQ(rule.name, u"Rule A");
  EXPECT_EQ(rule.values, (std::vector<RegistryValue>{{u"Name", 1, Utf16(std::u16string(u"first\0", 6))},
                                                 {u"Mask", 4, {0x10, 0, 0, 0}}}));
  EXPECT_EQ(rule.subkeys, (std::vector<RegistryTree>{{u"Inner", {}, {}}}));
}

TEST(HiveFile, WritingNeverReplacesAFile) {
  TempDirectory dir;
  std::string path = dir.Path() + "/taken.hiv";
  TempMachine::WriteFile(path, "keep me");
  EXPECT_EQ(WriteHiveFile(path, EveryKindOfValue()), kAlreadyExists);
  EXPECT_EQ(TempMachine::ReadFile(path), "keep me");
  EXPECT_EQ(WriteHiveFile(dir.Path() + "/missing/x.hiv", {}), kPathNotFound);
  EXPECT_EQ(WriteHiveFile(dir.Path() + "/nul.hiv", {u"r", {{std::u16string(u"a\0b", 3), 4, {}}}, {}}),
            kInvalidData);
  // Hive format 1.3 keeps a value in one cell, which hivex bounds near 1 MB.
  RegistryTree huge{u"r", {{u"v", 3, std::vector<std::uint8_t>(1100000, 1)}}, {}};
  EXPECT_EQ(WriteHiveFile(dir.Path() + "/huge.hiv", huge), kRegistryIoFailed);
  // Nothing is left behind by the failures: only the file that was there.
  auto listing = RunProgram({"/bin/ls", "-A", dir.Path()});
  EXPECT_EQ(listing.out, "taken.hiv\n");
}

}  // namespace
}  // namespace platform::posix
