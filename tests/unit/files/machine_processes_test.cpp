// Processes of the emulated machine: finding the program as CreateProcess
// does, what the child receives, waiting and exit codes, and share modes
// that hold between processes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/unique_handle.h"
#include "support/probe_child.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
using zentris::test::InstallProbeChild;
using zentris::test::Lines;
using zentris::test::TempMachine;

constexpr char16_t kChild[] = u"C:\\Program Files\\Probe Dir\\child.exe";

// A started child's handles are owned, so a failed ASSERT closes them too.
struct Started {
  bool ok = false;
  Status status = 0;
  UniqueObjectHandle process;
  UniqueObjectHandle thread;
};

Started Start(std::u16string commandLine, std::uint32_t flags = kDetachedProcess) {
  Started s;
  StartupInfo startup;
  startup.size = 68;
  ProcessInformation info;
  s.ok = CreateProcess(std::nullopt, commandLine, true, flags, std::nullopt, startup, &info);
  s.status = s.ok ? 0 : GetLastError();
  if (s.ok) {
    s.process.Reset(info.process);
    s.thread.Reset(info.thread);
  }
  return s;
}

// The exit code of a command line run to its end, or the start's status.
std::uint32_t RunToEnd(const std::u16string& commandLine) {
  Started s = Start(commandLine);
  if (!s.ok) return s.status;
  EXPECT_EQ(WaitForSingleObject(s.process.Get(), kInfinite), kWaitObject0);
  std::uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeProcess(s.process.Get(), &code));
  return code;
}

class MachineProcesses : public ::testing::Test {
 protected:
  MachineProcesses() { InstallProbeChild(kChild); }
  TempMachine machine_;
};

TEST_F(MachineProcesses, FindsTheProgramAsWindowsDoes) {
  EXPECT_EQ(RunToEnd(u"C:\\Program Files\\Probe Dir\\child.exe -exit 3"), 3u);
  EXPECT_EQ(RunToEnd(u"\"C:\\Program Files\\Probe Dir\\child.exe\" -exit 5"), 5u);
  EXPECT_EQ(RunToEnd(u"C:\\Program Files\\Probe Dir\\child -exit 6"), 6u);
  EXPECT_EQ(RunToEnd(u"c:\\PROGRAM FILES\\probe dir\\CHILD.EXE -exit 0"), 0u);
  EXPECT_EQ(RunToEnd(u"C:\\missing.exe"), kFileNotFound);
  EXPECT_EQ(RunToEnd(u"C:\\Program Files\\Probe Dir\\absent.exe -exit 1"), kFileNotFound);

  // The unquoted-path hazard: the shortest prefix that names a program wins.
  TempMachine::WriteFile(machine_.Host(u"C:\\Program.exe"), "#!/bin/sh\nexit 42\n");
  chmod(machine_.Host(u"C:\\Program.exe").c_str(), 0755);
  EXPECT_EQ(RunToEnd(u"C:\\Program Files\\Probe Dir\\child.exe -exit 3"), 42u);
  EXPECT_EQ(RunToEnd(u"\"C:\\Program Files\\Probe Dir\\child.exe\" -exit 5"), 5u);
}

TEST_F(MachineProcesses, ProgramsThatAreNotHostExecutablesFailWith193) {
  TempMachine::WriteFile(machine_.Host(u"C:\\notes.txt"), "just text\n");
  chmod(machine_.Host(u"C:\\notes.txt").c_str(), 0755);
  EXPECT_EQ(RunToEnd(u"C:\\notes.txt"), kBadExeFormat);
  // A program copied without an execute bit still runs, as any image would on Windows.
  TempMachine::WriteFile(machine_.Host(u"C:\\script.exe"), "#!/bin/sh\nexit 4\n");
  EXPECT_EQ(RunToEnd(u"C:\\script.exe"), 4u);
  CreateDirectory(u"C:\\folder.exe");
  EXPECT_EQ(RunToEnd(u"C:\\folder.exe"), kAccessDenied);
}

TEST_F(MachineProcesses, ChildGetsItsCommandLineAndTheMachine) {
  std::u16string line = u"C:\\Program Files\\Probe Dir\\child -record C:\\record.txt -- \"two words\" a\\\\\\\"b";
  ASSERT_EQ(RunToEnd(line), 0u);
  auto lines = Lines(TempMachine::ReadFile(machine_.Host(u"C:\\record.txt")));
  std::vector<std::string> expected = {
      "command-line=C:\\Program Files\\Probe Dir\\child -record C:\\record.txt -- \"two words\" a\\\\\\\"b",
      "module=C:\\Program Files\\Probe Dir\\child.exe",
      "machine=" + machine_.Root(),
      "argc=6",
      "argv1=-record",
      "argv2=C:\\record.txt",
      "argv3=--",
      "argv4=two words",
      "argv5=a\\\"b",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(MachineProcesses, BareNamesAreSearchedAlongThePath) {
  InstallProbeChild(u"C:\\windows\\system32\\probe.exe");
  EXPECT_EQ(RunToEnd(u"probe -exit 7"), 7u);
  EXPECT_EQ(RunToEnd(u"PROBE.EXE -exit 8"), 8u);
  EXPECT_EQ(RunToEnd(u"nowhere -exit 8"), kFileNotFound);
}

TEST_F(MachineProcesses, TheProgramsDirectoryComesFirstInItsSearchPath) {
  TempMachine::WriteFile(machine_.Host(u"C:\\Program Files\\Probe Dir\\helper.dll"), "x");
  TempMachine::WriteFile(machine_.Host(u"C:\\windows\\helper.dll"), "x");
  ASSERT_EQ(RunToEnd(std::u16string(kChild) + u" -search helper.dll C:\\found.txt"), 0u);
  EXPECT_EQ(TempMachine::ReadFile(machine_.Host(u"C:\\found.txt")), "C:\\Program Files\\Probe Dir\\helper.dll");
  // This test program lies outside the machine: it has no such directory.
  EXPECT_EQ(SearchPath(u"", u"helper.dll", u"").value_or(u""), u"C:\\windows\\helper.dll");
}

TEST_F(MachineProcesses, WaitWithTimeoutAndTerminate) {
  Started s = Start(std::u16string(u"\"") + kChild + u"\" -sleep 20000");
  ASSERT_TRUE(s.ok) << s.status;
  EXPECT_EQ(WaitForSingleObject(s.process.Get(), 20), kWaitTimeout);
  std::uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeProcess(s.process.Get(), &code));
  EXPECT_EQ(code, kStillActive);
  EXPECT_TRUE(TerminateProcess(s.process.Get(), 9));
  EXPECT_EQ(WaitForSingleObject(s.thread.Get(), kInfinite), kWaitObject0);
  EXPECT_TRUE(GetExitCodeProcess(s.process.Get(), &code));
  EXPECT_EQ(code, 9u);
  EXPECT_FALSE(TerminateProcess(s.process.Get(), 1));
  EXPECT_FALSE(GetExitCodeProcess(s.thread.Get(), &code));  // a thread handle is no process handle
  EXPECT_TRUE(CloseHandle(s.thread.Release()));
  EXPECT_TRUE(CloseHandle(s.process.Release()));
}

TEST_F(MachineProcesses, ShareModesHoldAcrossProcesses) {
  TempMachine::WriteFile(machine_.Host(u"C:\\shared.txt"), "bytes");
  Started holder = Start(std::u16string(u"\"") + kChild + u"\" -hold C:\\shared.txt 0 20000");
  ASSERT_TRUE(holder.ok);
  std::string ready = machine_.Host(u"C:\\shared.txt.ready");
  for (int i = 0; i < 2000 && TempMachine::ReadFile(ready).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(TempMachine::ReadFile(ready).empty());
  EXPECT_EQ(CreateFile(u"C:\\shared.txt", kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting, 0),
            kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kSharingViolation);
  EXPECT_FALSE(DeleteFile(u"C:\\SHARED.TXT"));
  EXPECT_EQ(GetLastError(), kSharingViolation);
  // A second child cannot have it either: it ends with the status.
  EXPECT_EQ(RunToEnd(std::u16string(u"\"") + kChild + u"\" -hold C:\\shared.txt 7 0"), kSharingViolation);

  // The locks go with the process.
  TerminateProcess(holder.process.Get(), 1);
  WaitForSingleObject(holder.process.Get(), kInfinite);
  holder.thread.Reset();
  holder.process.Reset();
  UniqueFileHandle file(CreateFile(u"C:\\shared.txt", kGenericRead, 0, kOpenExisting, 0));
  EXPECT_TRUE(file);
}

TEST(CommandLineToArgv, WindowsSplittingRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> argv;
  } cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\x.exe\" -exit 5", {u"C:\\Program Files\\x.exe", u"-exit", u"5"}},
      {u"C:\\dir\\ \"a b\"", {u"C:\\dir\\", u"a b"}},                  // the program name keeps its backslash
      {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},                          // 2n backslashes, quote groups
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},                            // 2n+1 backslashes, literal quote
      {u"p a\\b\\\\c", {u"p", u"a\\b\\\\c"}},                          // backslashes without a quote
      {u"p   \"\"  x", {u"p", u"", u"x"}},
      {u"p\t\"unterminated arg", {u"p", u"unterminated arg"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineToArgv(c.line), c.argv);
}

}  // namespace
