// scripts/demo on the programs of this build: it runs on a machine of its
// own, says where, and leaves every machine of the user as it was; and the
// progress it shows while it builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace zentris::test {
namespace {

namespace fs = std::filesystem;

// Every file and directory below `root`, a file with its size and a hash of
// its bytes.
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string text = "directory";
    if (entry.is_regular_file()) {
      std::string bytes = TempMachine::ReadFile(entry.path().string());
      text = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
    }
    found[entry.path().string()] = text;
  }
  return found;
}

// A machine the user made, with a file of the user's on it.
void UserMachine(const std::string& root) {
  ASSERT_EQ(RunProgram({"zentris-machine", "--machine", root, "init"}).exitCode, 0);
  TempMachine::WriteFile(root + "/drives/c/Users/notes.txt", "the user's own notes\n");
}

struct Setting {
  const char* name;
  bool zentrisMachineSet;
};

void PrintTo(const Setting& setting, std::ostream* out) { *out << setting.name; }

class DemoTest : public ::testing::TestWithParam<Setting> {};

TEST_P(DemoTest, RunsOnAMachineOfItsOwnAndLeavesTheUsersMachinesAlone) {
  TempDirectory dir;
  const std::string home = dir.Path() + "/home", xdg = dir.Path() + "/xdg", named = dir.Path() + "/named";
  const std::string tmp = dir.Path() + "/tmp";
  fs::create_directories(tmp);
  UserMachine(home + "/.local/share/zentris/machine");
  UserMachine(xdg + "/zentris/machine");
  UserMachine(named);
  const auto before = Contents(home), beforeXdg = Contents(xdg), beforeNamed = Contents(named);

  std::vector<std::string> argv = {"/usr/bin/env", "-u", "ZENTRIS_MACHINE", "-u", "XDG_DATA_HOME", "HOME=" + home,
                                   "TMPDIR=" + tmp};
  if (GetParam().zentrisMachineSet) argv.insert(argv.end(), {"XDG_DATA_HOME=" + xdg, "ZENTRIS_MACHINE=" + named});
  argv.insert(argv.end(), {std::string(ZENTRIS_SOURCE_DIR) + "/scripts/demo", ZENTRIS_BIN_DIR});
  auto run = RunProgram(argv);
  EXPECT_EQ(Contents(home), before);
  EXPECT_EQ(Contents(xdg), beforeXdg);
  EXPECT_EQ(Contents(named), beforeNamed);

  // The demo's machine is the one new directory under TMPDIR, named at the start and at the end.
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(tmp)) made.push_back(entry.path().string());
  for (const auto& machine : made) EndMachineProcesses(machine);
  ASSERT_EQ(made.size(), 1u) << run.out;
  const std::string& machine = made[0];
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("The demo's own machine, new at " + machine), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Done: the demo's machine stays at " + machine), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\033'), std::string::npos) << "colour codes in output that is no terminal";
  // The demo ran to its end there: the removal is in the setup log.
  EXPECT_NE(TempMachine::ReadFile(machine + "/drives/c/Temp/quillex-setup.log").find("Removing service 'KELDRIM.Quillex'"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(UserMachines, DemoTest,
                         ::testing::Values(Setting{"HomeOnly", false}, Setting{"AllThreeSet", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The build's output as the demo shows it: a line every 5% of the steps
// rather than one a step, and every compiler message.
TEST(DemoBuild, ShowsProgressInAFewLinesAndEveryMessage) {
  std::string ninja = "[0/2] Re-checking globbed directories...\n";
  for (int step = 1; step <= 200; ++step) {
    ninja += "[" + std::to_string(step) + "/200] Building CXX object step" + std::to_string(step) + ".o\n";
    if (step == 150) ninja += "warning: something to read\nFAILED: step150.o\n";
  }
  auto run = RunProgram({"/bin/bash", "-c", "source \"$0\"/scripts/lib.sh && build_progress", ZENTRIS_SOURCE_DIR}, ninja);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 23u) << run.out;  // 0%, 5%, ..., 100%, and the two messages
  EXPECT_EQ(lines.front().substr(0, 28), "     0%  1 of 200 steps, 0s:");
  EXPECT_EQ(lines[1].substr(0, 9), "     5%  ");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "FAILED: step150.o"), lines.end());
  EXPECT_EQ(lines.back().substr(0, 20), "   100%  200 of 200 ");
  EXPECT_EQ(RunProgram({"/bin/bash", "-c", "source \"$0\"/scripts/lib.sh && build_progress", ZENTRIS_SOURCE_DIR},
                       "ninja: no work to do.\n")
                .out,
            "   up to date\n");
}

}  // namespace
}  // namespace zentris::test
