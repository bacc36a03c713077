// One convention for every argument that names a file: C:\... is on the
// machine, anything else a host path from the shell's directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

// Runs a program of the build in `directory`.
ProgramResult RunIn(const std::string& directory, std::vector<std::string> argv) {
  std::string command = "cd \"$1\" && shift && exec \"$@\"";
  argv[0] = BinPath(argv[0]);
  argv.insert(argv.begin(), {"/bin/sh", "-c", command, "sh", directory});
  return RunProgram(argv);
}

TEST(FileArgument, DriveLetterMeansTheMachineAnythingElseTheShellsDirectory) {
  TempMachine machine;
  TempDirectory shell;
  const std::string& m = machine.Root();
  std::filesystem::create_directories(machine.Host(u"C:\\Transfer"));
  TempMachine::WriteFile(shell.Path() + "/a.txt", "data");
  TempMachine::WriteFile(shell.Path() + "/manifest.txt", "COMMON a.txt a.txt\n");
  TempMachine::WriteFile(machine.Host(u"C:\\p.params"), "Options=PROBE\nLogPath=C:\\from-params.log\n");
  ASSERT_EQ(RunIn(shell.Path(), {"zentris-machine", "--machine", m, "reg", "add", "HKLM\\Software\\KELDRIM", "/v", "x",
                                 "/d", "1", "/f"})
                .exitCode,
            0);

  const struct {
    std::vector<std::string> argv;
    std::string hostFile;  // made by the command
  } cases[] = {
      {{"zentris-machine", "--machine", m, "reg", "export", "HKLM\\Software\\KELDRIM", "./k.reg"},
       shell.Path() + "/k.reg"},
      {{"zentris-machine", "--machine", m, "reg", "export", "HKLM\\Software\\KELDRIM", "k2.reg"},
       shell.Path() + "/k2.reg"},
      {{"zentris-machine", "--machine", m, "reg", "export", "HKLM\\Software\\KELDRIM", "C:\\k.reg"},
       machine.Host(u"C:\\k.reg")},
      {{"zentris-machine", "--machine", m, "reg", "save", "HKLM\\Software\\KELDRIM", "k.hiv"}, shell.Path() + "/k.hiv"},
      {{"zentris-pack", "--machine", m, "build", "manifest.txt", "-o", "C:\\Transfer\\q2.pkg"},
       machine.Host(u"C:\\Transfer\\q2.pkg")},
      {{"zentris-pack", "--machine", m, "build", "manifest.txt", "-o", "q3.pkg"}, shell.Path() + "/q3.pkg"},
      {{"zentris-setup", "--machine", m, "install", BinPath("probe_setup.so"), "--params", "C:\\p.params"},
       machine.Host(u"C:\\from-params.log")},
  };
  for (const auto& c : cases) {
    auto run = RunIn(shell.Path(), c.argv);
    EXPECT_EQ(run.exitCode, 0) << c.argv.back() << "\n" << run.err;
    EXPECT_TRUE(std::filesystem::exists(c.hostFile)) << c.argv.back();
  }
  // Nothing landed under the other reading of the names.
  EXPECT_FALSE(std::filesystem::exists(machine.Host(u"C:\\k2.reg")));
  EXPECT_FALSE(std::filesystem::exists(shell.Path() + "/C:\\Transfer\\q2.pkg"));

  // The files read back through the same convention.
  EXPECT_EQ(RunIn(shell.Path(), {"zentris-pack", "--machine", m, "list", "C:\\Transfer\\q2.pkg", "--json"}).exitCode,
            0);
  EXPECT_EQ(RunIn(shell.Path(), {"zentris-machine", "--machine", m, "reg", "import", "k.reg"}).exitCode, 0);

  auto nowhere = RunIn(shell.Path(), {"zentris-pack", "--machine", m, "build", "manifest.txt", "-o", "Q:\\x.pkg"});
  EXPECT_EQ(nowhere.exitCode, 1);
  EXPECT_EQ(nowhere.err, "zentris-pack: Q:\\x.pkg is on no drive of the machine\n");
}

}  // namespace
}  // namespace zentris::test
