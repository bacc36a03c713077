#include "toolkit/files/run_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/captured_messages.h"
#include "support/probe_child.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace files {
namespace {

using zentris::test::CapturedMessages;
using zentris::test::TempMachine;

class RunProcessTest : public ::testing::Test {
 protected:
  RunProcessTest() { zentris::test::InstallProbeChild(u"C:\\Program Files\\Probe Dir\\child.exe"); }
  TempMachine machine_;
  CapturedMessages messages_;
};

TEST_F(RunProcessTest, MissingProgramGivesTheStatus) {
  EXPECT_EQ(RunProcess(u"C:\\Gateway\\nzentris.exe -install KELDRIM.Quillex", 1), 2);
  auto all = messages_.All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, "Executing C:\\Gateway\\nzentris.exe -install KELDRIM.Quillex");
  EXPECT_EQ(all[1].text, "Unable to execute C:\\Gateway\\nzentris.exe -install KELDRIM.Quillex - 2");
  EXPECT_EQ(all[1].level, 5);
}

TEST_F(RunProcessTest, ExitCodesComeBack) {
  // The command line is not quoted: the blanks in the path are split by the
  // platform's prefix rule.
  EXPECT_EQ(RunProcess(u"C:\\Program Files\\Probe Dir\\child.exe -exit 3", 1), 3);
  EXPECT_EQ(RunProcess(u"C:\\Program Files\\Probe Dir\\child.exe -exit 0", 1), 0);
  EXPECT_EQ(messages_.Texts(), (std::vector<std::string>{
                                   "Executing C:\\Program Files\\Probe Dir\\child.exe -exit 3",
                                   "Process returns: 3",
                                   "Executing C:\\Program Files\\Probe Dir\\child.exe -exit 0",
                                   "Process returns: 0",
                               }));
}

TEST_F(RunProcessTest, UnquotedPathWithBlanksRunsTheFirstPrefixThatIsAProgram) {
  TempMachine::WriteFile(machine_.Host(u"C:\\Program.exe"), "#!/bin/sh\nexit 17\n");
  chmod(machine_.Host(u"C:\\Program.exe").c_str(), 0755);
  EXPECT_EQ(RunProcess(u"C:\\Program Files\\Probe Dir\\child.exe -exit 3", 1), 17);
}

TEST_F(RunProcessTest, WithoutWaitingTheResultIsZeroAtOnce) {
  EXPECT_EQ(RunProcess(u"C:\\Program Files\\Probe Dir\\child.exe -sleep 300 -exit 4", 0), 0);
  auto all = messages_.All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].text, "Process started okay");
  EXPECT_EQ(all[1].level, 0);
}

}  // namespace
}  // namespace files
