// zentris-machine attrib, run as a user runs it.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace {

using zentris::test::RunProgram;
using zentris::test::TempMachine;

class AttribCommand : public ::testing::Test {
 protected:
  zentris::test::ProgramResult Attrib(std::vector<std::string> args) {
    args.insert(args.begin(), {"zentris-machine", "--machine", machine_.Root(), "attrib"});
    return RunProgram(args);
  }
  TempMachine machine_;
};

TEST_F(AttribCommand, ShowsAndChangesAttributes) {
  TempMachine::WriteFile(machine_.Host(u"C:\\Gateway\\nzentris.exe"), "x");
  TempMachine::WriteFile(machine_.Host(u"C:\\Gateway\\a.dll"), "x");
  auto shown = Attrib({"C:\\gateway\\NZENTRIS.EXE"});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(shown.out, "A          C:\\gateway\\nzentris.exe\n");

  EXPECT_EQ(Attrib({"+R", "+s", "+H", "C:\\Gateway\\nzentris.exe"}).exitCode, 0);
  EXPECT_EQ(platform::GetFileAttributes(u"C:\\Gateway\\nzentris.exe"), 0x27u);
  EXPECT_EQ(Attrib({"C:\\Gateway\\*"}).out,
            "A          C:\\Gateway\\a.dll\n"
            "A  SHR     C:\\Gateway\\nzentris.exe\n");

  // A system or hidden file keeps its attributes unless the change names them.
  auto refused = Attrib({"-R", "C:\\Gateway\\nzentris.exe"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "Not resetting system file - C:\\Gateway\\nzentris.exe\n");
  EXPECT_EQ(Attrib({"-S", "-H", "-R", "C:\\Gateway\\nzentris.exe"}).exitCode, 0);
  EXPECT_EQ(platform::GetFileAttributes(u"C:\\Gateway\\nzentris.exe"), 0x20u);
}

TEST_F(AttribCommand, ErrorsAsAttribPrintsThem) {
  auto missing = Attrib({"C:\\nothere.txt"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "File not found - C:\\nothere.txt\n");
  auto bad = Attrib({"+X", "C:\\x"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out, "Parameter format not correct - +X\n");
}

}  // namespace
