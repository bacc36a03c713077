// zentris-machine reg save and reg restore as a user runs them: every value
// type survives the round trip, hivex's own tools read the saved file, and
// bad hives and missing privileges give reg.exe's messages.
#include <gtest/gtest.h>

#include "machine_admin/registry_tree.h"
#include "platform/registry.h"
#include "support/registry_helpers.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace platform {
namespace {

using zentris::test::ProgramResult;
using zentris::test::RunProgram;
using zentris::test::TempMachine;

ProgramResult Reg(const TempMachine& machine, std::vector<std::string> args, const std::string& input = {}) {
  std::vector<std::string> argv = {"zentris-machine", "--machine", machine.Root(), "reg"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, input);
}

posix::RegistryTree Contents(std::u16string_view path) {
  UniqueKey key;
  posix::RegistryTree tree;
  EXPECT_EQ(RegOpenKeyEx(HkeyLocalMachine(), path, 0, kKeyRead, key.Receive()), kSuccess);
  EXPECT_EQ(posix::ReadRegistryTree(key.Get(), &tree), kSuccess);
  tree.name.clear();
  return tree;
}

// Rules with a value of every type, odd types among them.
void FillRules() {
  UniqueKey rules = CreateTestKey(u"Software\\KELDRIM\\Rules");
  SetTestValue(rules.Get(), u"Name", kRegSz, {'T', 0, 'o', 0, 0, 0});
  SetTestValue(rules.Get(), u"Path", kRegExpandSz, {'%', 0, 'T', 0, '%', 0, 0, 0});
  SetTestValue(rules.Get(), u"Blob", kRegBinary, {0, 1, 0xFE, 0xFF});
  SetTestValue(rules.Get(), u"Count", kRegDword, {42, 0, 0, 0});
  SetTestValue(rules.Get(), u"Network", kRegDwordBigEndian, {0, 0, 0, 42});
  SetTestValue(rules.Get(), u"Target", kRegLink, {'\\', 0, 'M', 0});
  SetTestValue(rules.Get(), u"List", kRegMultiSz, {'x', 0, 0, 0, 'y', 0, 0, 0, 0, 0});
  SetTestValue(rules.Get(), u"Big", kRegQword, {1, 0, 0, 0, 0, 0, 0, 0x80});
  SetTestValue(rules.Get(), u"Nothing", kRegNone, {});
  SetTestValue(rules.Get(), u"Odd", 0x7FFF0000, {1, 2});
  UniqueKey rule = CreateTestKey(u"Software\\KELDRIM\\Rules\\To X.400\\Rule 1");
  SetTestValue(rule.Get(), u"", kRegSz, {'d', 0, 0, 0});
}

TEST(RegHive, SaveThenRestoreRoundTripsAndHivexReadsTheFile) {
  TempMachine machine;
  FillRules();
  CreateTestKey(u"Software\\Copy\\Old");

  auto saved = Reg(machine, {"save", "HKLM\\Software\\KELDRIM\\Rules", "C:\\Temp\\rules.hiv"});
  EXPECT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_EQ(saved.out, "The operation completed successfully.\n");

  std::string host = machine.Host(u"C:\\Temp\\rules.hiv");
  auto listed = RunProgram({"/usr/bin/hivexsh", host}, "ls\ncd To X.400\\Rule 1\nlsval\n");
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "To X.400\n\"@\"=\"d\"\n");
  auto xml = RunProgram({"/usr/bin/hivexml", host});
  EXPECT_EQ(xml.exitCode, 0) << xml.err;
  EXPECT_NE(xml.out.find("type=\"int32\" key=\"Count\" value=\"42\""), std::string::npos) << xml.out;

  auto restored = Reg(machine, {"restore", "HKEY_LOCAL_MACHINE\\Software\\Copy", "C:\\Temp\\rules.hiv"});
  EXPECT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(restored.out, "The operation completed successfully.\n");
  EXPECT_EQ(Contents(u"Software\\Copy"), Contents(u"Software\\KELDRIM\\Rules"));
}

TEST(RegHive, SaveOverAnExistingFileAsks) {
  TempMachine machine;
  FillRules();
  std::string host = machine.Host(u"C:\\Temp\\rules.hiv");
  TempMachine::WriteFile(host, "keep");
  std::vector<std::string> save = {"save", "HKLM\\Software\\KELDRIM\\Rules", "C:\\Temp\\rules.hiv"};

  auto declined = Reg(machine, save, "no\n");
  EXPECT_EQ(declined.exitCode, 1);
  EXPECT_EQ(declined.out,
            "File C:\\Temp\\rules.hiv already exists. Overwrite (Yes/No)? The operation was canceled by the user.\n");
  EXPECT_EQ(TempMachine::ReadFile(host), "keep");

  save.push_back("/y");
  auto forced = Reg(machine, save);
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(TempMachine::ReadFile(host).substr(0, 4), "regf");
}

TEST(RegHive, FailuresGiveTheSystemsText) {
  TempMachine machine;
  FillRules();
  const posix::RegistryTree before = Contents(u"Software\\KELDRIM\\Rules");
  TempMachine::WriteFile(machine.Host(u"C:\\Temp\\text.hiv"), "REGEDIT4\r\n");
  TempMachine::WriteFile(machine.Host(u"C:\\Temp\\cut.hiv"), "regf" + std::string(100, '\0'));
  const std::string key = "HKLM\\Software\\KELDRIM\\Rules";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"restore", key, "C:\\Temp\\none.hiv"}, "ERROR: The system cannot find the file specified.\n"},
      {{"restore", key, "C:\\Temp\\text.hiv"},
       "ERROR: The system has attempted to load or restore a file into the registry, but the specified "
       "file is not in a registry file format.\n"},
      {{"restore", key, "C:\\Temp\\cut.hiv"},
       "ERROR: The registry is corrupted. The structure of one of the files containing registry data is "
       "corrupted, or the system's memory image of the file is corrupted, or the file could not be "
       "recovered because the alternate copy or log was absent or corrupted.\n"},
      {{"restore", "HKLM\\Software\\Missing", "C:\\Temp\\text.hiv"},
       "ERROR: The system was unable to find the specified registry key or value.\n"},
      {{"save", key, "C:\\NoSuchDir\\x.hiv"}, "ERROR: The system cannot find the path specified.\n"},
      {{"save", key}, "ERROR: Invalid syntax.\nType \"REG SAVE /?\" for usage.\n"},
      {{"restore", key, "C:\\Temp\\none.hiv", "/y"}, "ERROR: Invalid syntax.\nType \"REG RESTORE /?\" for usage.\n"},
  };
  for (const auto& c : cases) {
    auto result = Reg(machine, c.args);
    EXPECT_EQ(result.exitCode, 1) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(result.err, c.error);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(Contents(u"Software\\KELDRIM\\Rules"), before);
}

TEST(RegHive, WithoutThePrivilegesNothingHappens) {
  TempMachine machine;
  FillRules();
  const std::string key = "HKLM\\Software\\KELDRIM\\Rules";
  ASSERT_EQ(Reg(machine, {"save", key, "C:\\Temp\\rules.hiv"}).exitCode, 0);
  const posix::RegistryTree before = Contents(u"Software\\KELDRIM\\Rules");
  machine.SetPrivileges("");
  for (auto [verb, file] : {std::pair{"save", "C:\\Temp\\other.hiv"}, {"restore", "C:\\Temp\\rules.hiv"}}) {
    auto result = Reg(machine, {verb, key, file});
    EXPECT_EQ(result.exitCode, 1) << verb;
    EXPECT_EQ(result.err, "ERROR: A required privilege is not held by the client.\n") << verb;
  }
  EXPECT_EQ(TempMachine::ReadFile(machine.Host(u"C:\\Temp\\other.hiv")), "");
  EXPECT_EQ(Contents(u"Software\\KELDRIM\\Rules"), before);
}

}  // namespace
}  // namespace platform
