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

// A manifest's SOURCE follows the same convention, a host name taken from
// the manifest's directory rather than the shell's.
TEST(FileArgument, AManifestsSourcesFollowTheConvention) {
  TempMachine machine;
  TempDirectory shell;
  const std::string& m = machine.Root();
  std::filesystem::create_directories(shell.Path() + "/build");
  std::filesystem::create_directories(machine.Host(u"C:\\Build"));
  TempMachine::WriteFile(machine.Host(u"C:\\Build\\kzlib.dll"), "on the machine");
  TempMachine::WriteFile(shell.Path() + "/build/readme.txt", "beside the manifest");
  TempMachine::WriteFile(
      shell.Path() + "/build/manifest.txt",
      "COMMON C:\\Build\\kzlib.dll kzlib.dll store=plain\nCOMMON readme.txt readme.txt store=plain\n");
  auto built = RunIn(shell.Path(), {"zentris-pack", "--machine", m, "build", "build/manifest.txt", "-o", "q.pkg"});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  auto listed = RunIn(shell.Path(), {"zentris-pack", "list", "q.pkg", "--fields"});
  EXPECT_NE(listed.out.find("fileName=\"kzlib.dll\" version=\"\" kind=0 size=14 "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("fileName=\"readme.txt\" version=\"\" kind=0 size=19 "), std::string::npos) << listed.out;

  TempMachine::WriteFile(shell.Path() + "/build/nowhere.txt", "COMMON - x kind=1\nCOMMON Q:\\x.dll x.dll\n");
  auto nowhere = RunIn(shell.Path(), {"zentris-pack", "--machine", m, "build", "build/nowhere.txt", "-o", "n.pkg"});
  EXPECT_EQ(nowhere.exitCode, 1);
  EXPECT_EQ(nowhere.err, "zentris-pack: build/nowhere.txt:2: Q:\\x.dll is on no drive of the machine\n");
  EXPECT_FALSE(std::filesystem::exists(shell.Path() + "/n.pkg"));
}

}  // namespace
}  // namespace zentris::test
