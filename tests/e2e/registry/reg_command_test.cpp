// zentris-machine reg, drive and hostpath as a user runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_tool.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace {

using zentris::test::Lines;
using zentris::test::Tool;
using zentris::test::TempDirectory;
using zentris::test::TempMachine;


const char kKey[] = "HKLM\\Software\\KELDRIM\\Test";

TEST(RegCommand, AddThenQueryRoundTripsEveryType) {
  TempMachine machine;
  struct Case {
    std::vector<std::string> add;  // after the key
    std::string line;              // as reg query prints it
  };
  const std::vector<Case> cases = {
      {{"/v", "Text", "/d", "C:\\Gateway \"x\""}, "    Text    REG_SZ    C:\\Gateway \"x\""},
      {{"/v", "Plain"}, "    Plain    REG_SZ    "},
      {{"/ve", "/d", "default"}, "    (Default)    REG_SZ    default"},
      {{"/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "%SystemRoot%\\x"}, "    Path    REG_EXPAND_SZ    %SystemRoot%\\x"},
      {{"/v", "Count", "/t", "REG_DWORD", "/d", "110"}, "    Count    REG_DWORD    0x6e"},
      {{"/v", "Max", "/t", "reg_dword", "/d", "0xFFFFFFFF"}, "    Max    REG_DWORD    0xffffffff"},
      {{"/v", "Big", "/t", "REG_QWORD", "/d", "0x100000000"}, "    Big    REG_QWORD    0x100000000"},
      // Measured against Wine's reg.exe: the number's bytes as for REG_DWORD.
      {{"/v", "Order", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "0x01020304"},
       "    Order    REG_DWORD_BIG_ENDIAN    0x1020304"},
      {{"/v", "Little", "/t", "REG_DWORD_LITTLE_ENDIAN", "/d", "7"}, "    Little    REG_DWORD    0x7"},
      {{"/v", "Bytes", "/t", "REG_BINARY", "/d", "00ff10"}, "    Bytes    REG_BINARY    00FF10"},
      {{"/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0b c"}, "    List    REG_MULTI_SZ    a\\0b c"},
      {{"/v", "Split", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "x#y#"}, "    Split    REG_MULTI_SZ    x\\0y"},
      {{"/v", "Ended", "/t", "REG_MULTI_SZ", "/d", "a\\0"}, "    Ended    REG_MULTI_SZ    a"},
      // REG_NONE given data holds it as text, as REG_SZ would.
      {{"/v", "Nothing", "/t", "REG_NONE", "/d", "01"}, "    Nothing    REG_NONE    300031000000"},
      {{"/v", "Blank", "/t", "REG_NONE"}, "    Blank    REG_NONE    0000"},
      {{"/v", "Separated", "/s", ",", "/d", "a,b"}, "    Separated    REG_SZ    a,b"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"reg", "add", kKey};
    args.insert(args.end(), c.add.begin(), c.add.end());
    auto added = Tool(machine.Root(), args);
    ASSERT_EQ(added.exitCode, 0) << c.line << added.err;
    EXPECT_EQ(added.out, "The operation completed successfully.\n");
  }
  auto query = Tool(machine.Root(), {"reg", "query", "hklm\\software\\keldrim\\test"});
  ASSERT_EQ(query.exitCode, 0) << query.err;
  std::vector<std::string> expected = {"", "HKEY_LOCAL_MACHINE\\software\\keldrim\\test"};
  for (const auto& c : cases) expected.push_back(c.line);
  expected.push_back("");
  EXPECT_EQ(Lines(query.out), expected);

  auto one = Tool(machine.Root(), {"reg", "query", kKey, "/v", "COUNT"});
  EXPECT_EQ(Lines(one.out), (std::vector<std::string>{"", "HKEY_LOCAL_MACHINE\\Software\\KELDRIM\\Test",
                                                      "    Count    REG_DWORD    0x6e", ""}));
}

TEST(RegCommand, ErrorsAreReportedAsRegExeDoes) {
  TempMachine machine;
  const std::string missing = "ERROR: The system was unable to find the specified registry key or value.\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"reg", "query", "HKLM\\Software\\Missing"}, missing},
      {{"reg", "query", "HKLM\\Software", "/v", "Missing"}, missing},
      {{"reg", "delete", "HKLM\\Software\\Missing", "/f"}, missing},
      // The roots of Windows that this machine lacks are named; others are no key names.
      {{"reg", "query", "HKCU\\Software"},
       "ERROR: The machine has no HKEY_CURRENT_USER: its registry holds HKEY_LOCAL_MACHINE alone.\n"},
      {{"reg", "add", "hkey_users\\.DEFAULT", "/f"},
       "ERROR: The machine has no HKEY_USERS: its registry holds HKEY_LOCAL_MACHINE alone.\n"},
      {{"reg", "delete", "HKCR\\.txt", "/f"},
       "ERROR: The machine has no HKEY_CLASSES_ROOT: its registry holds HKEY_LOCAL_MACHINE alone.\n"},
      {{"reg", "query", "HKXX\\Software"}, "ERROR: Invalid key name.\nType \"REG QUERY /?\" for usage.\n"},
      {{"reg", "query", "HKLM\\Software", "/v", "a", "/ve"}, "ERROR: Invalid syntax.\nType \"REG QUERY /?\" for usage.\n"},
      {{"reg", "add", kKey, "/v", "n", "/t", "REG_DWORD", "/d", "12x"}, "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {{"reg", "add", kKey, "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"}, "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {{"reg", "add", kKey, "/v", "n", "/t", "REG_BINARY", "/d", "0g"}, "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {{"reg", "add", kKey, "/v", "n", "/t", "REG_WHATEVER"}, "ERROR: Unsupported registry data type [REG_WHATEVER]\n"},
      {{"reg", "add", kKey, "/v", "n", "/t", "REG_LINK", "/d", "x"}, "ERROR: Unsupported registry data type [REG_LINK]\n"},
      {{"reg", "add", kKey, "/v", "n", "/t", "reg_resource_list", "/d", "00"},
       "ERROR: Unsupported registry data type [reg_resource_list]\n"},
      {{"reg", "add", kKey, "/v", "n", "/t", "REG_QWORD_LITTLE_ENDIAN", "/d", "1"},
       "ERROR: Unsupported registry data type [REG_QWORD_LITTLE_ENDIAN]\n"},
      {{"reg", "add", kKey, "/v", "n", "/t", "REG_MULTI_SZ", "/s", "##", "/d", "a##b"},
       "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {{"reg", "add", kKey, "/v", "n", "/s", "", "/d", "a"}, "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      // An empty string among others would end the list.
      {{"reg", "add", kKey, "/v", "n", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"},
       "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {{"reg", "add", kKey, "/v", "n", "/t", "REG_MULTI_SZ", "/d", "\\0a"},
       "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {{"reg", "add", kKey, "/v"}, "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
  };
  for (const auto& c : cases) {
    auto result = Tool(machine.Root(), c.args);
    EXPECT_EQ(result.exitCode, 1) << c.args[1] << " " << c.args[2];
    EXPECT_EQ(result.err, c.err) << c.args[1] << " " << c.args[2];
  }
  // None of the refused adds made the key.
  EXPECT_EQ(Tool(machine.Root(), {"reg", "query", kKey}).exitCode, 1);
}

// A question answered no, answered with nonsense and then nothing, or met
// by the end of standard input: nothing changes, the tool says so and
// exits 1 (a script piping no answer sees a failure, not a success).
TEST(RegCommand, AQuestionNotAnsweredYesChangesNothingAndExitsOne) {
  TempMachine machine;
  TempDirectory files;
  const std::string sub = std::string(kKey) + "\\Sub";
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", sub, "/v", "v", "/d", "1"}).exitCode, 0);
  const std::string reg = files.Path() + "/old.reg", hive = files.Path() + "/old.hiv";
  TempMachine::WriteFile(reg, "keep");
  TempMachine::WriteFile(hive, "keep");
  const std::vector<std::vector<std::string>> questions = {
      {"reg", "add", sub, "/v", "v", "/d", "2"},
      {"reg", "delete", sub, "/v", "v"},
      {"reg", "delete", kKey},
      {"reg", "export", kKey, reg},
      {"reg", "save", kKey, hive},
  };
  const struct {
    std::string input;
    bool endOfInput;
  } answers[] = {{"n\n", false}, {"NO\n", false}, {"", true}, {"maybe\n", true}};
  for (const auto& command : questions) {
    for (const auto& answer : answers) {
      SCOPED_TRACE(command[1] + " " + command.back() + " answered '" + answer.input + "'");
      auto run = Tool(machine.Root(), command, answer.input);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_NE(run.out.find("(Yes/No)? "), std::string::npos) << run.out;
      EXPECT_TRUE(run.out.ends_with("The operation was canceled by the user.\n")) << run.out;
      EXPECT_EQ(run.err, answer.endOfInput ? "reg: no answer on standard input (/f or /y answers yes)\n" : "");
      EXPECT_NE(Tool(machine.Root(), {"reg", "query", sub, "/v", "v"}).out.find("REG_SZ    1"), std::string::npos);
      EXPECT_EQ(TempMachine::ReadFile(reg), "keep");
      EXPECT_EQ(TempMachine::ReadFile(hive), "keep");
    }
  }
}

TEST(RegCommand, DeleteAsksUnlessForcedAndTakesTheWholeTree) {
  TempMachine machine;
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", std::string(kKey) + "\\Deep\\Er", "/v", "x", "/d", "1"}).exitCode, 0);
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", kKey, "/v", "keep", "/d", "1"}).exitCode, 0);

  auto declined = Tool(machine.Root(), {"reg", "delete", kKey}, "n\n");
  EXPECT_EQ(declined.exitCode, 1);
  EXPECT_EQ(declined.out,
            "Permanently delete the registry key HKEY_LOCAL_MACHINE\\Software\\KELDRIM\\Test (Yes/No)? "
            "The operation was canceled by the user.\n");
  EXPECT_EQ(Tool(machine.Root(), {"reg", "query", std::string(kKey) + "\\Deep\\Er"}).exitCode, 0);

  // Answering again without /f: the value prompt of add.
  auto kept = Tool(machine.Root(), {"reg", "add", kKey, "/v", "KEEP", "/d", "2"}, "no\n");
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_EQ(kept.out, "Value KEEP exists, overwrite(Yes/No)? The operation was canceled by the user.\n");
  EXPECT_NE(Tool(machine.Root(), {"reg", "query", kKey, "/v", "keep"}).out.find("REG_SZ    1"), std::string::npos);

  EXPECT_EQ(Tool(machine.Root(), {"reg", "delete", kKey, "/v", "keep", "/f"}).exitCode, 0);
  EXPECT_EQ(Tool(machine.Root(), {"reg", "query", kKey, "/v", "keep"}).exitCode, 1);
  auto removed = Tool(machine.Root(), {"reg", "delete", kKey}, "yes\n");
  EXPECT_EQ(removed.exitCode, 0);
  EXPECT_EQ(Tool(machine.Root(), {"reg", "query", kKey}).exitCode, 1);
  EXPECT_EQ(Tool(machine.Root(), {"reg", "query", "HKLM\\Software\\KELDRIM"}).exitCode, 0);
}

TEST(RegCommand, QueryOfATreeListsEveryKeyWithItsValues) {
  TempMachine machine;
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", std::string(kKey) + "\\B", "/v", "b", "/d", "2"}).exitCode, 0);
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", std::string(kKey) + "\\a\\Empty"}).exitCode, 0);
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", kKey, "/v", "top", "/d", "1"}).exitCode, 0);
  const std::string k = "HKEY_LOCAL_MACHINE\\Software\\KELDRIM\\Test";
  EXPECT_EQ(Lines(Tool(machine.Root(), {"reg", "query", kKey}).out),
            (std::vector<std::string>{"", k, "    top    REG_SZ    1", "", k + "\\a", k + "\\B"}));
  EXPECT_EQ(Lines(Tool(machine.Root(), {"reg", "query", kKey, "/s"}).out),
            (std::vector<std::string>{"", k, "    top    REG_SZ    1", "", k + "\\a", k + "\\a\\Empty", k + "\\B",
                                      "    b    REG_SZ    2", ""}));
  EXPECT_EQ(Lines(Tool(machine.Root(), {"reg", "query", kKey, "/v", "B", "/s"}).out),
            (std::vector<std::string>{"", k + "\\B", "    b    REG_SZ    2", "", "End of search: 1 match(es) found."}));
}

TEST(DriveCommand, AddsDrivesToMachineConfAndMapsPaths) {
  TempMachine machine;
  TempDirectory share;
  EXPECT_EQ(Tool(machine.Root(), {"drive", "add", "d:", "cdrom"}).exitCode, 0);
  EXPECT_EQ(Tool(machine.Root(), {"drive", "add", "N", "remote", share.Path()}).exitCode, 0);
  auto twice = Tool(machine.Root(), {"drive", "add", "n", "fixed"});
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_EQ(twice.err, "zentris-machine drive: N: is already a drive of this machine\n");
  EXPECT_EQ(Tool(machine.Root(), {"drive", "add", "X", "floppy"}).exitCode, 1);
  EXPECT_EQ(Lines(Tool(machine.Root(), {"drive", "list"}).out),
            (std::vector<std::string>{"C:  fixed  " + machine.Root() + "/drives/c",
                                      "D:  cdrom  " + machine.Root() + "/drives/d", "N:  remote  " + share.Path()}));
  EXPECT_EQ(Tool(machine.Root(), {"hostpath", "n:\\Mapping\\ab_no.db"}).out, share.Path() + "/Mapping/ab_no.db\n");
  EXPECT_EQ(Tool(machine.Root(), {"hostpath", "C:\\WINDOWS\\system32"}).out,
            machine.Root() + "/drives/c/windows/system32\n");
  EXPECT_EQ(Tool(machine.Root(), {"hostpath", "Q:\\x"}).exitCode, 1);
}

TEST(MachineFiles, BadMachineConfAndDatabaseAreNamedWithTheirPlace) {
  TempMachine machine;
  ASSERT_EQ(Tool(machine.Root(), {"reg", "add", kKey, "/v", "x", "/d", "1"}).exitCode, 0);

  const std::string conf = machine.Root() + "/machine.conf";
  std::string good = TempMachine::ReadFile(conf);
  TempMachine::WriteFile(conf, good + "Z=floppy\n");
  auto badConf = Tool(machine.Root(), {"reg", "query", kKey});
  EXPECT_NE(badConf.exitCode, 0);
  EXPECT_NE(badConf.err.find(conf + " line " + std::to_string(Lines(good).size() + 1)), std::string::npos)
      << badConf.err;
  TempMachine::WriteFile(conf, good);

  const std::string db = machine.Root() + "/system.db";
  for (const char* wal : {"-wal", "-shm"}) std::remove((db + wal).c_str());
  TempMachine::WriteFile(db, "this is no database, but it is long enough to look like a file" + std::string(600, '!'));
  auto badDb = Tool(machine.Root(), {"reg", "query", kKey});
  EXPECT_EQ(badDb.exitCode, 1);
  EXPECT_EQ(badDb.err.rfind("ERROR: " + db + ": file is not a database", 0), 0u) << badDb.err;
  EXPECT_EQ(TempMachine::ReadFile(db).substr(0, 10), "this is no");
}

}  // namespace
