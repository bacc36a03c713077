// A machine directory that is not there: commands that only read refuse it
// and leave it unmade; commands that change the machine make it and say so.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

TEST(MissingMachine, ReadsRefuseItChangesMakeIt) {
  TempDirectory dir;
  const std::string root = dir.Path() + "/mistyped";
  const std::string refused =
      ": there is no machine at " + root + " (zentris-machine --machine " + root + " init makes one)\n";
  const std::string made = ": making a new machine at " + root + "\n";
  const struct {
    std::vector<std::string> args;  // after PROGRAM --machine ROOT
    bool changes;
  } cases[] = {
      {{"zentris-machine", "reg", "query", "HKLM\\Software"}, false},
      {{"zentris-machine", "reg", "export", "HKLM\\Software", dir.Path() + "/x.reg"}, false},
      {{"zentris-machine", "sc", "QUERY"}, false},
      {{"zentris-machine", "attrib", "C:\\"}, false},
      {{"zentris-machine", "snapshot", "list"}, false},
      {{"zentris-machine", "drive", "list"}, false},
      {{"zentris-machine", "diff", "--machine-dir", dir.Path()}, false},
      {{"zentris-setup", "--preview", "install", "tavrix_setup"}, false},
      {{"zentris-pack", "compress", dir.Path() + "/none", dir.Path() + "/none.z"}, false},
      {{"zentris-machine", "reg", "add", "HKLM\\Software\\KELDRIM", "/f"}, true},
      {{"zentris-machine", "sc", "create", "Svc", "binPath=", "C:\\svc.exe"}, true},
      {{"zentris-machine", "attrib", "+R", "C:\\"}, true},
      {{"zentris-machine", "init"}, true},
      {{"zentris-setup", "install", "tavrix_setup", "Options=TAVRIX"}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {c.args[0], "--machine", root};
    argv.insert(argv.end(), c.args.begin() + 1, c.args.end());
    std::string shown = c.args[0] + " " + c.args[1] + " " + c.args.back();
    auto run = RunProgram(argv);
    if (c.changes) {
      EXPECT_EQ(run.err.rfind(c.args[0] + made, 0), 0u) << shown << "\n" << run.err;
      EXPECT_TRUE(std::filesystem::exists(root + "/machine.conf")) << shown;
      // Made once: the next run finds it and says nothing of it.
      auto again = RunProgram(argv);
      EXPECT_EQ(again.err.find("making a new machine"), std::string::npos) << shown << "\n" << again.err;
      RemoveTree(root);
    } else {
      EXPECT_EQ(run.exitCode, 2) << shown;
      EXPECT_EQ(run.err, c.args[0] + refused) << shown;
      EXPECT_FALSE(std::filesystem::exists(root)) << shown;
    }
  }
}

// A new machine has the folders every Windows server has, and the registry
// values that name them; a connector's own shared folder is not among them.
TEST(MissingMachine, InitMakesTheFoldersOfAWindowsServer) {
  TempDirectory dir;
  const std::string root = dir.Path() + "/new";
  auto made = RunProgram({"zentris-machine", "--machine", root, "init"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  for (const char* folder : {"windows/system32", "Program Files/Common Files", "Temp"}) {
    EXPECT_TRUE(std::filesystem::is_directory(root + "/drives/c/" + folder)) << folder;
  }
  EXPECT_FALSE(std::filesystem::exists(root + "/drives/c/Program Files/Common Files/KELDRIM"));
  auto values = RunProgram(
      {"zentris-machine", "--machine", root, "reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion"});
  EXPECT_NE(values.out.find("CommonFilesDir    REG_SZ    C:\\Program Files\\Common Files\n"), std::string::npos)
      << values.out;
  EXPECT_NE(values.out.find("ProgramFilesDir    REG_SZ    C:\\Program Files\n"), std::string::npos) << values.out;
}

TEST(MissingMachine, TheEnvironmentsChoiceIsRefusedAsWell) {
  TempDirectory dir;
  const std::string root = dir.Path() + "/absent";
  auto run = RunProgram(
      {"/usr/bin/env", "ZENTRIS_MACHINE=" + root, BinPath("zentris-machine"), "reg", "query", "HKLM\\Software"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("there is no machine at " + root), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace zentris::test
