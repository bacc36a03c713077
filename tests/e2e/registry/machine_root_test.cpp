// The tools on a machine they cannot use: a machine.conf line that no path
// could be resolved against, a machine directory that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "machine_tool.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace {

using zentris::test::BinPath;
using zentris::test::ProgramResult;
using zentris::test::RunProgram;
using zentris::test::TempDirectory;
using zentris::test::TempMachine;
using zentris::test::Tool;

TEST(MachineRoot, ARelativeCurrentDirectoryIsABadLineForEveryTool) {
  TempMachine machine;
  const std::string conf = machine.Root() + "/machine.conf";
  for (const char* current : {"Temp", "", "C:", "\\Temp"}) {
    machine.SetSetting("current", current);
    const std::string line = conf + " line 6: current= must be a full path on a drive, such as C:\\Temp, not '" +
                             current + "'";
    auto hostpath = Tool(machine.Root(), {"hostpath", "x.txt"});
    EXPECT_EQ(hostpath.exitCode, 2) << current;
    EXPECT_EQ(hostpath.err, "zentris-machine: cannot use the machine " + machine.Root() + ": " + line + "\n");
    // A relative log path is the first thing the host resolves.
    auto setup = RunProgram({"zentris-setup", "--machine", machine.Root(), "install", BinPath("probe_setup.so"),
                             "Options=PROBE", "LogPath=setup.log"});
    EXPECT_EQ(setup.exitCode, 2) << current;
    EXPECT_NE(setup.err.find(line), std::string::npos) << setup.err;
  }
}

std::set<std::string> Entries(const std::string& root) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) names.insert(entry.path().string());
  return names;
}

// Root overrides file modes: there the tool runs without the capabilities
// that do so. Empty when that cannot be arranged.
std::vector<std::string> AsOwnerWithoutOverride() {
  if (geteuid() != 0) return {BinPath("zentris-machine")};
  const char* setpriv = "/usr/bin/setpriv";
  if (access(setpriv, X_OK) != 0 ||
      RunProgram({setpriv, "--bounding-set=-dac_override,-dac_read_search", "/bin/true"}).exitCode != 0) {
    return {};
  }
  return {setpriv, "--bounding-set=-dac_override,-dac_read_search", BinPath("zentris-machine")};
}

TEST(MachineRoot, AnUnreadableMachineIsReportedAsSuchAndLeftAlone) {
  std::vector<std::string> tool = AsOwnerWithoutOverride();
  if (tool.empty()) GTEST_SKIP() << "running as root, and setpriv cannot drop CAP_DAC_OVERRIDE here";
  TempDirectory dir;
  const std::string root = dir.Path() + "/machine";
  ASSERT_EQ(Tool(root, {"init"}).exitCode, 0);
  const auto before = Entries(root);
  for (const std::string& denied : {root, root + "/machine.conf"}) {
    ASSERT_EQ(chmod(denied.c_str(), 0), 0);
    std::vector<std::string> argv = tool;
    argv.insert(argv.end(), {"--machine", root, "hostpath", "x.txt"});
    ProgramResult run = RunProgram(argv);
    chmod(denied.c_str(), denied == root ? 0755 : 0644);
    EXPECT_EQ(run.exitCode, 2) << denied;
    EXPECT_EQ(run.err, "zentris-machine: cannot use the machine " + root + ": the machine at " + root +
                           " cannot be read (permission denied)\n");
    EXPECT_EQ(Entries(root), before) << "the machine was changed";
  }
}

}  // namespace
