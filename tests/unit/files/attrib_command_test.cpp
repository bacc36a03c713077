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

TEST_F(AttribCommand, SubdirectoriesDirectoriesAndTheArchiveBit) {
  for (const char16_t* file : {u"C:\\At\\a.txt", u"C:\\At\\b.log", u"C:\\At\\Sub\\c.txt", u"C:\\At\\Sub\\Deep\\d.txt"}) {
    TempMachine::WriteFile(machine_.Host(file), "x");
  }
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"/S", "C:\\At\\*.txt"},
       "A          C:\\At\\a.txt\nA          C:\\At\\Sub\\c.txt\nA          C:\\At\\Sub\\Deep\\d.txt\n"},
      // Without wildcards /S finds the name in every directory below.
      {{"C:\\at\\c.txt", "/s"}, "A          C:\\at\\Sub\\c.txt\n"},
      {{"/D", "C:\\At\\*"}, "A          C:\\At\\a.txt\nA          C:\\At\\b.log\n           C:\\At\\Sub\n"},
      {{"/S", "/D", "C:\\At\\S*"}, "           C:\\At\\Sub\n"},
      {{"/S", "/D", "C:\\At\\*"},
       "A          C:\\At\\a.txt\nA          C:\\At\\b.log\n           C:\\At\\Sub\nA          C:\\At\\Sub\\c.txt\n"
       "           C:\\At\\Sub\\Deep\nA          C:\\At\\Sub\\Deep\\d.txt\n"},
  };
  for (const auto& c : cases) {
    auto shown = Attrib(c.args);
    EXPECT_EQ(shown.exitCode, 0) << c.args.back();
    EXPECT_EQ(shown.out, c.out) << c.args.back();
  }

  // A change reaches every match; the archive bit stays, as the machine keeps no backup state.
  EXPECT_EQ(Attrib({"+R", "-A", "/S", "C:\\At\\*.txt"}).exitCode, 0);
  EXPECT_EQ(Attrib({"+A", "/S", "/D", "C:\\At\\Deep"}).exitCode, 0);
  for (const char16_t* file : {u"C:\\At\\a.txt", u"C:\\At\\Sub\\c.txt", u"C:\\At\\Sub\\Deep\\d.txt"}) {
    EXPECT_EQ(platform::GetFileAttributes(file), platform::kFileAttributeReadonly | platform::kFileAttributeArchive);
  }
  EXPECT_EQ(platform::GetFileAttributes(u"C:\\At\\b.log"), platform::kFileAttributeArchive);
  auto missing = Attrib({"/S", "C:\\At\\*.dll"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "File not found - C:\\At\\*.dll\n");
  EXPECT_EQ(Attrib({"/X", "C:\\At"}).out, "Parameter format not correct - /X\n");
}

}  // namespace
