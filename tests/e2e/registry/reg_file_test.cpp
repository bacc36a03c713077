// reg export and reg import: .reg files on fresh machines, files written by
// another implementation (Wine's regedit), and files with bad lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine_tool.h"
#include "platform/registry.h"
#include "support/registry_helpers.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace {

using zentris::test::Lines;
using zentris::test::Tool;
using zentris::test::TempDirectory;
using zentris::test::TempMachine;


// UTF-16LE of ASCII text, without a byte order mark.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}
const std::string kBom = "\xFF\xFE";

const char kKey[] = "HKLM\\Software\\KELDRIM";

TEST(RegFile, ExportThenImportOnAFreshMachineGivesTheSameTree) {
  TempMachine machine;
  TempDirectory files;
  const std::vector<std::vector<std::string>> adds = {
      {"\\Services\\Quillex\\CurrentVersion", "/v", "Version", "/d", "2.50"},
      {"\\Services\\Quillex\\CurrentVersion", "/v", "Quote \"and\" \\slash", "/d", "say \"hi\" \\"},
      {"\\Services\\Quillex\\CurrentVersion", "/ve", "/d", "default"},
      {"\\Services\\Quillex\\CurrentVersion\\Settings", "/v", "LogLevel", "/t", "REG_DWORD", "/d", "0"},
      {"\\Services\\Quillex\\CurrentVersion\\Settings", "/v", "Image", "/t", "REG_EXPAND_SZ", "/d", "%SystemRoot%\\gw.exe"},
      {"\\Services\\Quillex\\CurrentVersion\\Settings", "/v", "Hosts", "/t", "REG_MULTI_SZ", "/d", "one\\0two"},
      {"\\Services\\Quillex\\CurrentVersion\\Settings", "/v", "Blob", "/t", "REG_BINARY", "/d", std::string(200, 'a')},
      {"\\Services\\Quillex\\CurrentVersion\\Settings", "/v", "Huge", "/t", "REG_QWORD", "/d", "0x123456789"},
      {"\\Services\\Quillex\\CurrentVersion\\Settings", "/v", "Empty", "/t", "REG_NONE"},
      {"\\Services\\Quillex\\CurrentVersion\\Settings", "/v", "Order", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "0x01020304"},
      {"\\Services\\Quillex\\CurrentVersion\\Settings", "/v", "Lone", "/t", "REG_MULTI_SZ", "/d", "\\0"},
      {"\\Managed Applications\\Quillex"},
  };
  for (const auto& add : adds) {
    std::vector<std::string> args = {"reg", "add", kKey + add[0]};
    args.insert(args.end(), add.begin() + 1, add.end());
    ASSERT_EQ(Tool(machine.Root(), args).exitCode, 0) << add[1];
  }
  // A string with a line break cannot be written as text; it must still come back.
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", std::string(kKey) + "\\Services", "/v", "Lines", "/d", "a\nb"}).exitCode, 0);

  const std::string file = files.Path() + "/keldrim.reg";
  auto exported = Tool(machine.Root(), {"reg", "export", kKey, file});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  std::string bytes = TempMachine::ReadFile(file);
  ASSERT_EQ(bytes.rfind(kBom + Utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KELDRIM]\r\n")), 0u);
  EXPECT_NE(bytes.find(Utf16("\"LogLevel\"=dword:00000000\r\n")), std::string::npos);
  EXPECT_NE(bytes.find(Utf16("\"Quote \\\"and\\\" \\\\slash\"=\"say \\\"hi\\\" \\\\\"\r\n")), std::string::npos);
  EXPECT_NE(bytes.find(Utf16("\"Huge\"=hex(b):89,67,45,23,01,00,00,00\r\n")), std::string::npos);
  // As Wine's reg.exe stores them: REG_NONE without data holds an empty
  // text, the number of REG_DWORD_BIG_ENDIAN its bytes as REG_DWORD, "\0" a
  // list of one empty string.
  EXPECT_NE(bytes.find(Utf16("\"Empty\"=hex(0):00,00\r\n")), std::string::npos);
  EXPECT_NE(bytes.find(Utf16("\"Order\"=hex(5):04,03,02,01\r\n")), std::string::npos);
  EXPECT_NE(bytes.find(Utf16("\"Lone\"=hex(7):00,00,00,00\r\n")), std::string::npos);
  EXPECT_NE(bytes.find(Utf16("aa,aa,\\\r\n  aa,")), std::string::npos);

  TempDirectory fresh;
  auto imported = Tool(fresh.Path(), {"reg", "import", file});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.out, "The operation completed successfully.\n");
  auto before = Tool(machine.Root(), {"reg", "query", kKey, "/s"});
  auto after = Tool(fresh.Path(), {"reg", "query", kKey, "/s"});
  EXPECT_EQ(after.out, before.out);
  EXPECT_NE(after.out.find("Lines    REG_SZ    a\nb"), std::string::npos);
  const std::string again = files.Path() + "/again.reg";
  ASSERT_EQ(Tool(fresh.Path(), {"reg", "export", kKey, again}).exitCode, 0);
  EXPECT_EQ(TempMachine::ReadFile(again), bytes);
}

using namespace std::string_literals;

// A key below HKLM with odd names and every kind of data, set through the
// registry calls (the command line cannot carry a NUL).
void SetOddTree(const std::u16string& root) {
  const std::u16string keys[] = {
      u"", u"line\nbreak", u"line\nbreak\\\nbegins with one", u"ends with CR\r", u"\r\n", u"\r\n\\n",
      u"tab\there", u"nul\0inside"s, u"]bracket]", u"-dash", u" spaced ", u"quote\"", u"semi;colon", u"caf\u00e9 \u4e2d",
  };
  auto bytes = [](std::string text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  struct Value {
    std::u16string name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
  };
  const std::vector<Value> values = {
      {u"", platform::kRegSz, bytes("d\0e\0f\0\0\0"s)},
      {u"a\nb", platform::kRegSz, bytes("x\0\0\0"s)},
      {u"\r", platform::kRegSz, bytes("a\0\r\0\n\0b\0\0\0"s)},
      {u"\ttab and \"quotes\" \\ slash", platform::kRegSz, bytes("a\0\0\0b\0\0\0"s)},  // a NUL inside
      {u"nul\0name"s, platform::kRegSz, bytes("odd")},
      {u"@", platform::kRegSz, bytes("n\0o\0 \0e\0n\0d\0"s)},
      {u"[x]", platform::kRegExpandSz, bytes("%\0P\0%\0\0\0"s)},
      {u"multi", platform::kRegMultiSz, bytes("a\0\0\0b\0\0\0\0\0"s)},
      {u"dword", platform::kRegDword, bytes("\x01\x02\x03\x04")},
      {u"short dword", platform::kRegDword, bytes("\x01\x02\x03")},
      {u"qword", platform::kRegQword, bytes("\x01\x02\x03\x04\x05\x06\x07\x08")},
      {u"none", platform::kRegNone, {}},
      {u"highest type", 0xFFFFFFFFu, bytes("\xFF")},
      {u"long binary", platform::kRegBinary, std::vector<std::uint8_t>(300, 0xAB)},
  };
  for (const auto& key : keys) {
    platform::UniqueKey handle = platform::CreateTestKey(key.empty() ? root : root + u"\\" + key);
    for (const auto& v : values) platform::SetTestValue(handle.Get(), v.name, v.type, v.data);
  }
}

platform::posix::RegistryTree ReadTree(const std::u16string& path) {
  platform::posix::RegistryTree tree;
  platform::UniqueKey handle;
  EXPECT_EQ(platform::RegOpenKeyEx(platform::HkeyLocalMachine(), path, 0, platform::kKeyRead, handle.Receive()), 0u);
  EXPECT_EQ(platform::posix::ReadRegistryTree(handle.Get(), &tree), 0u);
  return tree;
}

TEST(RegFile, WhateverTheRegistryHoldsComesBackFromItsExport) {
  TempMachine machine;
  TempDirectory files;
  SetOddTree(u"Software\\Odd");
  const auto tree = ReadTree(u"Software\\Odd");
  ASSERT_EQ(tree.subkeys.size(), 11u);  // two of the keys are below others

  const std::string first = files.Path() + "/first.reg", second = files.Path() + "/second.reg";
  ASSERT_EQ(Tool(machine.Root(), {"reg", "export", "HKLM\\Software\\Odd", first}).exitCode, 0);
  ASSERT_EQ(Tool(machine.Root(), {"reg", "delete", "HKLM\\Software\\Odd", "/f"}).exitCode, 0);
  auto imported = Tool(machine.Root(), {"reg", "import", first});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(ReadTree(u"Software\\Odd"), tree);
  ASSERT_EQ(Tool(machine.Root(), {"reg", "export", "HKLM\\Software\\Odd", second}).exitCode, 0);
  EXPECT_EQ(TempMachine::ReadFile(second), TempMachine::ReadFile(first));
  // Line breaks in names are escaped, so every line of the file is one line of the format.
  EXPECT_NE(TempMachine::ReadFile(first).find(Utf16("[HKEY_LOCAL_MACHINE\\Software\\Odd\\line\\\\nbreak\\\\\\nbegins with one]\r\n")),
            std::string::npos);
  EXPECT_NE(TempMachine::ReadFile(first).find(Utf16("\"a\\nb\"=\"x\"\r\n")), std::string::npos);
}

TEST(RegFile, ReadsWhatWineRegeditWrites) {
  TempMachine machine;
  auto imported =
      Tool(machine.Root(), {"reg", "import", std::string(ZENTRIS_SOURCE_DIR) + "/tests/e2e/registry/wine_regedit_export.reg"});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  const std::string k = "HKEY_LOCAL_MACHINE\\Software\\ZTest";
  EXPECT_EQ(Lines(Tool(machine.Root(), {"reg", "query", "HKLM\\Software\\ZTest", "/s"}).out),
            (std::vector<std::string>{
                "", k, "    B    REG_BINARY    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F",
                "    Café    REG_SZ    Grüße", "    E    REG_EXPAND_SZ    %SystemRoot%\\x",
                "    Multi    REG_MULTI_SZ    a\\0b", "    Name    REG_SZ    he said \"hi\" \\ ok",
                "    Num    REG_DWORD    0x6e", "    Q    REG_QWORD    0x100000000", "", k + "\\Sub",
                "    (Default)    REG_SZ    def", "    Empty    REG_BINARY    ", "    Zero    REG_DWORD    0x0", "",
                k + "\\Sub2"}));
}

TEST(RegFile, ReadsRegedit4FilesInTheAnsiCodePageAndDeletes) {
  TempMachine machine;
  TempDirectory files;
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", std::string(kKey) + "\\Old\\Below", "/v", "x", "/d", "1"}).exitCode, 0);
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", std::string(kKey) + "\\Keep", "/v", "gone", "/d", "1"}).exitCode, 0);
  const std::string file = files.Path() + "/old.reg";
  TempMachine::WriteFile(file,
                         "REGEDIT4\r\n\r\n"
                         "; written by hand\r\n"
                         "[-HKEY_LOCAL_MACHINE\\Software\\KELDRIM\\Old]\r\n"
                         "[HKEY_LOCAL_MACHINE\\Software\\KELDRIM\\Keep]\r\n"
                         "\"gone\"=-\r\n"
                         "\"Caf\xE9\"=\"na\xEFve\"\r\n"
                         "\"Exp\"=hex(2):25,50,25,5c,\\\r\n"
                         "  e9,00\r\n"
                         "\"Word\"=dword:0000ABCD\r\n");
  auto imported = Tool(machine.Root(), {"reg", "import", file});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(Tool(machine.Root(), {"reg", "query", std::string(kKey) + "\\Old"}).exitCode, 1);
  EXPECT_EQ(Lines(Tool(machine.Root(), {"reg", "query", std::string(kKey) + "\\Keep"}).out),
            (std::vector<std::string>{"", "HKEY_LOCAL_MACHINE\\Software\\KELDRIM\\Keep", "    Café    REG_SZ    naïve",
                                      "    Exp    REG_EXPAND_SZ    %P%\\é", "    Word    REG_DWORD    0xabcd", ""}));
}

TEST(RegFile, BadLinesAreNamedAndNothingIsImported) {
  TempMachine machine;
  TempDirectory files;
  const std::string good = "[HKEY_LOCAL_MACHINE\\Software\\KELDRIM\\New]\r\n\"a\"=\"1\"\r\n";
  struct Case {
    std::string text;  // after the header and the good lines
    std::string error;
  };
  const std::vector<Case> cases = {
      {"\"b\"=dword:123456789\r\n", "line 5: a dword needs 1 to 8 hex digits"},
      {"\"b\"=dword:xyz\r\n", "line 5: a dword needs 1 to 8 hex digits"},
      {"\"b\"=\"open\r\n", "line 5: a quoted text has no closing '\"'"},
      {"\"b\"=\"x\" y\r\n", "line 5: unexpected text after the closing '\"'"},
      {"\"b\"=\"bad \\q\"\r\n", "line 5: unknown escape '\\q' in a quoted text"},
      {"\"b\"=hex:01,zz\r\n", "line 5: bad hex byte 'zz'"},
      {"\"b\"=hex:01,\\\r\n  02,\r\n", "line 6: hex bytes end with ','"},
      {"\"b\"=hex:01,\\\r\n", "line 5: the file ends inside a continued value"},
      {"\"b\"=hex(zz):01\r\n", "line 5: bad value type in hex(N):"},
      {"\"b\"=text\r\n", "line 5: unrecognized value data (expected \"text\", dword:, hex: or hex(N):)"},
      {"\"b\"\r\n", "line 5: expected '=' after the value name"},
      {"b=1\r\n", "line 5: expected a key in [brackets], or a value: \"name\"=data or @=data"},
      {"[HKEY_LOCAL_MACHINE\\Software\r\n", "line 5: a key name must end with ']'"},
      {"[HKEY_LOCAL_MACHINE\\Software\\\\x]\r\n", "line 5: a key name with an empty part ('\\\\')"},
      {"[-HKEY_LOCAL_MACHINE]\r\n", "line 5: HKEY_LOCAL_MACHINE itself cannot be deleted"},
      {"[HKEY_CURRENT_USER\\Software]\r\n",
       "line 5: The machine has no HKEY_CURRENT_USER: its registry holds HKEY_LOCAL_MACHINE alone."},
      {"[HKEY_ELSEWHERE\\Software]\r\n", "line 5: the key 'HKEY_ELSEWHERE\\Software' is not below HKEY_LOCAL_MACHINE"},
      {"[-HKEY_LOCAL_MACHINE\\Software\\KELDRIM\\New]\r\n\"c\"=\"1\"\r\n", "line 6: a value below a key that is being deleted"},
  };
  for (const auto& c : cases) {
    const std::string file = files.Path() + "/bad.reg";
    TempMachine::WriteFile(file, "Windows Registry Editor Version 5.00\r\n\r\n" + good + c.text);
    auto result = Tool(machine.Root(), {"reg", "import", file});
    EXPECT_EQ(result.exitCode, 1) << c.error;
    EXPECT_EQ(result.err, "ERROR: " + file + " " + c.error + "\n");
  }
  for (const std::string& text : {std::string("\"a\"=\"1\"\r\n"), std::string("REGEDIT5\r\n"), kBom + Utf16("[x]\r\n")}) {
    const std::string file = files.Path() + "/foreign.reg";
    TempMachine::WriteFile(file, text);
    auto result = Tool(machine.Root(), {"reg", "import", file});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(file + " line 1: not a registry file"), std::string::npos) << result.err;
  }
  EXPECT_EQ(Tool(machine.Root(), {"reg", "import", files.Path() + "/missing.reg"}).exitCode, 1);
  EXPECT_EQ(Tool(machine.Root(), {"reg", "query", "HKLM\\Software\\KELDRIM"}).exitCode, 1);
}

TEST(RegFile, TheFourFileVerbsTakePathsOnTheMachineAndHostPaths) {
  TempMachine machine;
  TempDirectory files;
  const std::string key = std::string(kKey) + "\\Files";
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", key, "/v", "kept", "/d", "1"}).exitCode, 0);
  std::filesystem::create_directories(machine.Host(u"C:\\Backup"));
  auto query = [&] { return Tool(machine.Root(), {"reg", "query", key}).out; };
  const std::string before = query();

  // Each verb with a path on the machine (letter case aside) and with a host
  // path; a name without a drive letter is the host's (file_argument_test).
  const std::string host = files.Path() + "/files.hiv";
  const struct {
    std::vector<std::string> args;
    std::string hostFile;  // what the verb wrote or read
  } steps[] = {
      {{"export", key, "C:\\Backup\\files.reg"}, machine.Host(u"C:\\Backup\\files.reg")},
      {{"import", "c:\\BACKUP\\Files.REG"}, machine.Host(u"C:\\Backup\\files.reg")},
      {{"save", key, "C:\\files.hiv"}, machine.Host(u"C:\\files.hiv")},
      {{"restore", key, machine.Host(u"C:\\files.hiv")}, machine.Host(u"C:\\files.hiv")},
      {{"save", key, host}, host},
      {{"restore", key, "c:\\FILES.hiv"}, machine.Host(u"C:\\files.hiv")},
  };
  for (const auto& step : steps) {
    std::vector<std::string> args = {"reg"};
    args.insert(args.end(), step.args.begin(), step.args.end());
    auto run = Tool(machine.Root(), args);
    EXPECT_EQ(run.exitCode, 0) << args[1] << " " << args.back() << run.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(step.hostFile)) << args[1] << " " << step.hostFile;
    EXPECT_EQ(query(), before) << args[1];
  }

  ASSERT_EQ(Tool(machine.Root(), {"attrib", "+R", "C:\\Backup\\files.reg"}).exitCode, 0);
  const std::string noPath = "ERROR: The system cannot find the path specified.\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refusals[] = {
      {{"reg", "export", key, "Q:\\files.reg", "/y"}, noPath},
      {{"reg", "import", "Q:\\files.reg"}, noPath},
      {{"reg", "save", key, "Q:\\files.hiv"}, noPath},
      {{"reg", "restore", key, "Q:\\files.hiv"}, noPath},
      {{"reg", "export", key, "C:\\Backup\\files.reg", "/y"}, "ERROR: Access is denied.\n"},
      {{"reg", "import", "C:\\Backup"},  // a directory
       "ERROR: Error opening the file C:\\Backup. There may be a disk or file system error.\n"},
  };
  for (const auto& refusal : refusals) {
    auto run = Tool(machine.Root(), refusal.args);
    EXPECT_EQ(run.exitCode, 1) << refusal.args[1];
    EXPECT_EQ(run.err, refusal.err) << refusal.args[1];
  }
}

}  // namespace
